/*
 * Condenses a list of company records into one summary row per numeric column, and turns rows of
 * cell text into the bytes of an export file. ComputeStatistics collects a column's usable
 * numbers, derives the figures from them and stores each twice, as rounded text in `cells` and
 * exact in `figures` at the same index. StatisticsExportText sees text only, so it takes any rows
 * of cells, and neither function keeps state between calls.
 */
#include "companydb/core/ListStatistics.h"

#include "companydb/core/CellFormat.h"
#include "platform/core/Rounding.h"
#include "platform/core/Text1252.h"

#include <algorithm>
#include <cmath>

namespace {

// By the program's one rounding: a price of 2 5/8 is 2.63, as everywhere else.
QString Fixed2(double v)
{
    return rounding::Fixed(v, 2);
}

} // namespace

QStringList StatisticsHeadings()
{
    return {QStringLiteral("Variable Name"), QStringLiteral("High"),    QStringLiteral("Low"),
            QStringLiteral("Sample"),        QStringLiteral("Median"),  QStringLiteral("Average"),
            QStringLiteral("Std. Dev.")};
}

bool HasStatisticsRow(ColumnId c)
{
    if (!IsValidColumn(c))
        return false;
    return !((c >= 0 && c <= 3) || c == 19 || c == 94 || c == 179 || c == 198 || (c >= 201 && c <= 210) ||
             (c >= 272 && c <= 276) || c == 287);
}

std::vector<StatisticsRow> ComputeStatistics(const std::vector<const CompanyRecord*>& records,
                                             const std::vector<ColumnId>& columns, const QStringList& headings)
{
    std::vector<StatisticsRow> rows;
    std::vector<double> values;
    values.reserve(records.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnId column = columns[i];
        if (!HasStatisticsRow(column))
            continue;
        values.clear();
        double sum = 0;
        double high = -9999999999.0, low = 9999999999.0;
        for (const CompanyRecord* r : records) {
            if (!r || r->passing != 1 || r->included != 1)
                continue;
            double v = 0;
            // A NaN must not get in: it would spoil the sum and break the ordering std::sort
            // relies on.
            if (!DisplayedNumber(*r, column, v) || std::isnan(v))
                continue;
            values.push_back(v);
            sum += v;
            high = std::max(high, v);
            low = std::min(low, v);
        }
        StatisticsRow row;
        row.column = column;
        // Captions are looked up by the position in `columns`, not by the output row, so skipped
        // columns do not shift them.
        row.cells << (int(i) < headings.size() ? headings[int(i)] : ColumnCaption(column));
        const double none = std::nan("");
        const size_t n = values.size();
        if (n == 0) {
            const QString na = QStringLiteral("NA");
            row.cells << na << na << QStringLiteral("0") << na << na << na;
            row.figures = {none, none, none, double(n), none, none, none};
        } else {
            const double mean = sum / double(n);
            // The deviation needs the mean first, hence a second pass. It divides by n, not n - 1:
            // 2, 4 and 6 give 8 / 3 and a deviation of 1.63.
            double squares = 0;
            for (double v : values)
                squares += (v - mean) * (v - mean);
            std::sort(values.begin(), values.end());
            // Relies on the sort above: 1, 3, 8, 10 takes indexes 1 and 2 and gives 5.5.
            const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
            const double variance = squares / double(n);
            const double deviation = variance >= 0 && !std::isnan(variance) ? std::sqrt(variance) : none;
            row.cells << Fixed2(high) << Fixed2(low) << QString::number(n) << Fixed2(median) << Fixed2(mean)
                      << (std::isnan(deviation) ? QStringLiteral("NA") : Fixed2(deviation));
            // The leading NaN stands for the caption cell and keeps both lists aligned.
            row.figures = {none, high, low, double(n), median, mean, deviation};
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

QByteArray StatisticsExportText(const QStringList& headings, const std::vector<QStringList>& rows,
                                const QString& separator, bool withHeadings)
{
    QString text;
    auto line = [&](const QStringList& cells) {
        QStringList fields;
        for (QString cell : cells) {
            while (!cell.isEmpty() && cell.back().isSpace())
                cell.chop(1);
            // The match is on any part of the cell, so "-9999.00" is emptied too; the empty field
            // stays, which keeps later fields in their columns.
            fields << (cell.contains(QStringLiteral("-9999")) ? QString() : cell);
        }
        text += fields.join(separator) + QStringLiteral("\r\n");
    };
    if (withHeadings)
        line(headings);
    for (const QStringList& row : rows)
        line(row);
    return text1252::Encode(text);
}

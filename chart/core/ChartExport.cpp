/*
 * Formats a chart's bars as text lines and switches its price groups between adjusted and
 * unadjusted values. The export builds the whole text in memory and hands it to the file writer
 * once. The toggle alternates between two states: one call saves groups 0-3 and multiplies them,
 * the next writes the saved values back, so a reload of the prices in between needs Reset first.
 */
#include "chart/core/ChartExport.h"
#include "platform/core/Text1252.h"

#include "chart/core/CTechDoc.h"
#include "companydb/core/TradingCalendar.h"
#include "platform/core/ChartGraph.h"
#include "platform/core/Missing.h"
#include "platform/core/SafeSave.h"

#include <QDateTime>
#include <cmath>

namespace chartexport {

namespace {

QString Price(const std::vector<double>& series, size_t i)
{
    // A series shorter than the closes prints the same as a missing value.
    if (i >= series.size() || IsMissing(series[i]))
        return QStringLiteral("0.0000");
    return QString::asprintf("%.4f", series[i]);
}

QString DateText(int64_t time)
{
    const DayNumber day = TradingCalendar::FromTime(time);
    // A day number below 1 has no calendar date here, so Qt converts the time instead, in local
    // time.
    if (day >= 1) {
        const TradingCalendar::Date d = TradingCalendar::ToDate(day);
        return QString::asprintf("%04d%02d%02d", d.year, d.month, d.day);
    }
    return QDateTime::fromSecsSinceEpoch(time).date().toString(QStringLiteral("yyyyMMdd"));
}

} // namespace

static QByteArray Text(const CTechDoc& doc, const std::function<void(int)>& progress)
{
    const QString ticker = text1252::TrimRight(doc.m_pSecurity.ticker);
    // The closes set the number of lines; each other series is checked against its own length.
    const size_t bars = doc.m_pClose.size();
    QByteArray out;
    for (size_t i = 0; i < bars; ++i) {
        QString volume = QStringLiteral("0.0000");
        // Truncation goes towards zero, so 1234.9 prints as 1234, without decimals, while a
        // missing volume keeps them.
        if (i < doc.m_pVolume.size() && !IsMissing(doc.m_pVolume[i]))
            volume = QString::number(static_cast<long long>(std::trunc(doc.m_pVolume[i])));
        const QString line = ticker + QStringLiteral(",D,") + (i < doc.m_pDates.size() ? DateText(doc.m_pDates[i]) : QString()) +
                             QLatin1Char(',') + Price(doc.m_pOpen, i) + QLatin1Char(',') + Price(doc.m_pHigh, i) +
                             QLatin1Char(',') + Price(doc.m_pLow, i) + QLatin1Char(',') + Price(doc.m_pClose, i) +
                             QLatin1Char(',') + volume + QStringLiteral(",0\r\n");
        out += line.toLatin1();
        if (progress)
            progress(int(double(i) / double(bars) * 100.0));
    }
    return out;
}

Result ExportMetaStock(const QString& path, const CTechDoc& doc, const std::function<void(int)>& progress)
{
    return safesave::WriteFile(path, Text(doc, progress));
}

} // namespace chartexport

bool UnadjustedPrices::Toggle(chart::Graph& graph, const std::vector<double>& split)
{
    if (!m_on) {
        m_saved.clear();
        for (int g = 0; g < 4; ++g) {
            chart::DataGroup& group = graph.Group(g);
            // The originals are kept because dividing by the factor again could differ in the last
            // digits. Null flags are kept apart from the values so that an empty bar comes back
            // empty.
            Saved saved;
            for (int i = 0; i < group.Count(); ++i) {
                saved.values.push_back(group.Value(i));
                saved.nulls.push_back(group.IsNull(i) ? 1 : 0);
            }
            m_saved.push_back(std::move(saved));
            for (int i = 0; i < group.Count(); ++i) {
                // A bar without a usable factor (a daily-price download carries none) had
                // no split since: its price stands as it is.
                double f = size_t(i) < split.size() ? split[size_t(i)] : MISSING_DOUBLE;
                if (IsMissing(f) || !(f > 0.0) || !std::isfinite(f))
                    f = 1.0;
                // A price of 50 with factor 2 shows as 100; with factor 0 it stays 50.
                if (!group.IsNull(i))
                    group.SetValue(i, group.Value(i) * f);
            }
        }
        m_on = true;
        return true;
    }
    for (int g = 0; g < 4 && size_t(g) < m_saved.size(); ++g) {
        chart::DataGroup& group = graph.Group(g);
        const Saved& saved = m_saved[size_t(g)];
        // The loop runs over the saved length and overwrites whatever the group holds now.
        for (size_t i = 0; i < saved.values.size(); ++i) {
            if (saved.nulls[i])
                group.SetNull(int(i));
            else
                group.SetValue(int(i), saved.values[i]);
        }
    }
    m_saved.clear();
    m_on = false;
    return false;
}

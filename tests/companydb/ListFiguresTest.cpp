// The figures of the company list kept in whole hundredths and tenths, and the statistics of
// them: each is its whole number over 100 or 10, shown wide, narrowed on the screen and on
// paper, and summed up as that decimal.
#include "companydb/core/ListStatistics.h"
#include "companydb/ui/CStatisticsDlg.h"
#include "platform/core/Missing.h"
#include "platform/core/Rounding.h"
#include "platform/ui/GridControl.h"
#include "tests/common/GridTexts.h"
#include "tests/common/SampleData.h"
#include "tests/common/TestUtil.h"
#include "tests/companydb/ListFixture.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QTest>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

namespace list_figures_test {

using namespace listtest;

namespace {

int16_t Stored16(const CompanyRecord& record, ColumnId column)
{
    int16_t value = 0;
    std::memcpy(&value, testutil::FieldAddress(const_cast<CompanyRecord&>(record), column), sizeof value);
    return value;
}

void Store(CompanyRecord& record, ColumnId column, const void* value, size_t size)
{
    std::memcpy(testutil::FieldAddress(record, column), value, size);
}

// Four companies whose middle two figures of each column make a median at a half cent, and
// whose average is another figure.
struct HalfCentColumn {
    ColumnId column;
    int16_t values[4];
    const char* cells[5];  // High, Low, Sample, Median, Average
    double median, average;
    const char* medianNarrowed;
    const char* averageNarrowed;
};
constexpr HalfCentColumn kHalfCents[] = {
    {68, {1300, 1151, 1100, 1152}, {"13.00", "11.00", "4", "11.52", "11.76"}, 11.515, 11.7575, "11.5", "11.8"},
    {70, {917, 800, 1000, 918}, {"10.00", "8.00", "4", "9.18", "9.09"}, 9.175, 9.0875, "9.2", "9.1"},
    {56, {242, 300, 243, 200}, {"3.00", "2.00", "4", "2.43", "2.46"}, 2.425, 2.4625, "2.4", "2.5"},
    {83, {700, 625, 500, 626}, {"7.00", "5.00", "4", "6.26", "6.13"}, 6.255, 6.1275, "6.3", "6.1"},
};

std::vector<CompanyRecord> HalfCentCompanies()
{
    std::vector<CompanyRecord> records;
    for (int i = 0; i < 4; ++i) {
        records.push_back(Record(i + 1, QStringLiteral("Company %1").arg(i + 1).toLatin1().constData(), 10.0f + float(i)));
        for (const HalfCentColumn& c : kHalfCents)
            Store(records.back(), c.column, &c.values[i], sizeof c.values[i]);
    }
    return records;
}

// The shortest decimal of a float by the standard library's text, at two decimals.
QString TwoDecimalsOfFloat(float value)
{
    char text[48];
    *std::to_chars(text, text + sizeof text - 1, value, std::chars_format::scientific).ptr = '\0';
    return rounding::Fixed(std::strtod(text, nullptr), 2);
}

} // namespace

// The medians of Return on Shareholders Equity 11.515, Return on Total Capital 9.175, Price To
// Book Value 2.425 and % EPS 12-Month Chg Latest Qtr 6.255 are 11.52, 9.18, 2.43 and 6.26;
// each statistic keeps its own figure, the median's and the average's apart. A Short Interest
// of 93666549760f is the 93,666,550,000 it stands for.
TEST(ListStatistics, MediansOfHundredthsAreTheMiddleOfTheirDecimals)
{
    std::vector<CompanyRecord> records = HalfCentCompanies();
    const float shortInterest[] = {93666549760.0f, 5e6f, 3e6f, MISSING_VALUE};
    for (int i = 0; i < 4; ++i)
        Store(records[size_t(i)], 163, &shortInterest[i], sizeof(float));
    std::vector<const CompanyRecord*> pointers;
    for (const CompanyRecord& r : records)
        pointers.push_back(&r);
    std::vector<ColumnId> columns;
    for (const HalfCentColumn& c : kHalfCents)
        columns.push_back(c.column);
    columns.push_back(163);
    const std::vector<StatisticsRow> rows = ComputeStatistics(pointers, columns, {});
    ASSERT_EQ(rows.size(), columns.size());
    for (size_t i = 0; i < std::size(kHalfCents); ++i) {
        const HalfCentColumn& c = kHalfCents[i];
        SCOPED_TRACE(c.column);
        EXPECT_EQ(rows[i].cells.mid(1, 5), (QStringList{c.cells[0], c.cells[1], c.cells[2], c.cells[3], c.cells[4]}));
        ASSERT_EQ(rows[i].figures.size(), 7);
        EXPECT_NEAR(rows[i].figures[4], c.median, 1e-12);
        EXPECT_NEAR(rows[i].figures[5], c.average, 1e-12);
    }
    EXPECT_EQ(rows.back().cells.mid(1, 3), (QStringList{"93666550000.00", "3000000.00", "3"}));
    EXPECT_EQ(rows.back().figures[1], 93666550000.0);
}

// Through List > Statistics: the medians at a half cent, and each of Median and Average
// narrowed to one decimal rounds its own figure.
TEST_F(ListWindowTest, StatisticsOfHundredthsThroughTheCommand)
{
    WriteStatic(HalfCentCompanies());
    CQLView* view = OpenMaximized();
    ASSERT_NE(view, nullptr);
    ShowColumns(*view, {1, 68, 70, 56, 83});
    int checked = 0;
    testutil::DriveDialog<CStatisticsDlg>("Statistics", [&](CStatisticsDlg* dialog) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        CStatisticsCtrl& table = dialog->Grid();
        const int median = 5, average = 6;
        ASSERT_EQ(table.ComposeStyle(0, median).GetValue(), "Median");
        ASSERT_EQ(table.ComposeStyle(0, average).GetValue(), "Average");
        ASSERT_EQ(table.GetRowCount(), int(std::size(kHalfCents)));
        for (int row = 1; row <= table.GetRowCount(); ++row) {
            const ColumnId column = table.Rows()[size_t(row - 1)].column;
            const auto c = std::find_if(std::begin(kHalfCents), std::end(kHalfCents),
                                        [&](const HalfCentColumn& h) { return h.column == column; });
            ASSERT_NE(c, std::end(kHalfCents));
            SCOPED_TRACE(column);
            EXPECT_EQ(table.ComposeStyle(row, median).GetValue(), c->cells[3]);
            EXPECT_EQ(table.ComposeStyle(row, average).GetValue(), c->cells[4]);
            NarrowFor(table, row, median, c->medianNarrowed);
            EXPECT_EQ(testutil::ShownCellText(table, row, median), c->medianNarrowed);
            NarrowFor(table, row, average, c->averageNarrowed);
            EXPECT_EQ(testutil::ShownCellText(table, row, average), c->averageNarrowed);
            ++checked;
        }
        dialog->reject();
    });
    ASSERT_TRUE(view->OnCmdMsg(CStatisticsDlg::kCommand));
    EXPECT_EQ(checked, int(std::size(kHalfCents)));
}

// Return on Shareholders Equity of 18.95, 13.85, 29.95, 16.05 and 12.15 narrowed to one decimal
// shows 19.0, 13.9, 30.0, 16.1 and 12.2, on the screen and on paper; tenths narrowed to none
// alike.
TEST_F(ListWindowTest, NarrowedHundredthsAndTenthsShowTheDigitOfTheirDecimal)
{
    const struct {
        int16_t hundredths, tenths;
        const char* wideHundredths;
        const char* narrowedHundredths;
        const char* wideTenths;
        const char* narrowedTenths;
    } rows[] = {
        {1895, 455, "18.95", "19.0", "45.5", "46"}, {1385, 125, "13.85", "13.9", "12.5", "13"},
        {2995, 995, "29.95", "30.0", "99.5", "100"}, {1605, 105, "16.05", "16.1", "10.5", "11"},
        {1215, 335, "12.15", "12.2", "33.5", "34"},
    };
    std::vector<CompanyRecord> records;
    for (const auto& r : rows) {
        records.push_back(Record(int(records.size()) + 1, QStringLiteral("Company %1").arg(records.size() + 1).toLatin1().constData(), 1));
        Store(records.back(), 68, &r.hundredths, sizeof r.hundredths);
        Store(records.back(), 192, &r.tenths, sizeof r.tenths);
    }
    WriteStatic(records);
    CQLView* view = OpenMaximized();
    ASSERT_NE(view, nullptr);
    ShowColumns(*view, {1, 68, 192});
    // Each column as wide as its widest narrowed text and narrower than every whole one.
    for (const int col : {2, 3}) {
        int narrowed = 0, wide = INT_MAX;
        for (int row = 1; row <= int(std::size(rows)); ++row) {
            const QFontMetrics metrics(view->FontFor(view->ComposeStyle(row, col)));
            narrowed = std::max(narrowed, metrics.horizontalAdvance(col == 2 ? rows[row - 1].narrowedHundredths : rows[row - 1].narrowedTenths));
            wide = std::min(wide, metrics.horizontalAdvance(view->ComposeStyle(row, col).GetValue()));
        }
        ASSERT_LT(narrowed, wide);
        view->SetColWidth(col, narrowed + 5);
    }
    QApplication::processEvents();
    QStringList expected, whole;
    for (int row = 1; row <= int(std::size(rows)); ++row) {
        const auto& r = rows[row - 1];
        ASSERT_EQ(view->ComposeStyle(row, 2).GetValue(), r.wideHundredths);
        ASSERT_EQ(view->ComposeStyle(row, 3).GetValue(), r.wideTenths);
        EXPECT_EQ(testutil::ShownCellText(*view, row, 2), r.narrowedHundredths);
        EXPECT_EQ(testutil::ShownCellText(*view, row, 3), r.narrowedTenths);
        expected << r.narrowedHundredths << r.narrowedTenths;
        whole << r.wideHundredths << r.wideTenths;
    }
    const QStringList printed = testutil::PrintedTexts(*view);
    for (const QString& text : expected)
        EXPECT_TRUE(printed.contains(text)) << text.toStdString();
    for (const QString& text : whole)
        EXPECT_FALSE(printed.contains(text)) << text.toStdString();
}

// A float the list shows in powers of ten (a Short Interest of 39,861,015 is 3.986102e+07)
// narrows the digits before the power, from the decimal the float stands for, on the screen
// and on paper, where it used to show only hashes.
TEST_F(ListWindowTest, NarrowedFiguresInPowersOfTenKeepTheirFirstDigits)
{
    const struct {
        float value;
        const char* wide;
        const char* narrowed;
    } rows[] = {
        {39861015.0f, "3.986102e+07", "3.9861e+07"},   // 3.9861015: the text alone would give 3.9861 too
        {12345649.0f, "1.234565e+07", "1.2346e+07"},
        {99999960.0f, "9.999996e+07", "1.0000e+08"},
        {93666549760.0f, "9.366655e+10", "9.3667e+10"},
    };
    std::vector<CompanyRecord> records;
    for (const auto& r : rows) {
        records.push_back(Record(int(records.size()) + 1, QStringLiteral("Company %1").arg(records.size() + 1).toLatin1().constData(), 1));
        Store(records.back(), 163, &r.value, sizeof r.value);
    }
    WriteStatic(records);
    CQLView* view = OpenMaximized();
    ASSERT_NE(view, nullptr);
    ShowColumns(*view, {1, 163});
    int narrowed = 0;
    for (int row = 1; row <= int(std::size(rows)); ++row) {
        ASSERT_EQ(view->ComposeStyle(row, 2).GetValue(), rows[row - 1].wide);
        const QFontMetrics metrics(view->FontFor(view->ComposeStyle(row, 2)));
        narrowed = std::max(narrowed, metrics.horizontalAdvance(rows[row - 1].narrowed));
    }
    for (const auto& r : rows) {
        const QFontMetrics metrics(view->FontFor(view->ComposeStyle(1, 2)));
        ASSERT_GT(metrics.horizontalAdvance(QString::fromLatin1(r.narrowed).replace("e", "0e")), narrowed + 5)
            << "a digit more fits: " << r.narrowed;
    }
    view->SetColWidth(2, narrowed + 5);
    QApplication::processEvents();
    QStringList expected;
    for (int row = 1; row <= int(std::size(rows)); ++row) {
        EXPECT_EQ(testutil::ShownCellText(*view, row, 2), rows[row - 1].narrowed);
        expected << rows[row - 1].narrowed;
    }
    const QStringList printed = testutil::PrintedTexts(*view);
    for (const QString& text : expected)
        EXPECT_TRUE(printed.contains(text)) << text.toStdString();
}

// Every hundredth and tenth the sample data holds, in every column that keeps them: its whole
// text, the text a cell one decimal too narrow draws on the screen and on paper, and the
// statistics of each column through List > Statistics, all held against the stored whole
// numbers worked with integers. The floats of Short Interest and the Money Flow columns,
// where a float's exact integer is no figure it stands for, have their high and low as their
// shortest decimals.
TEST_F(ListWindowTest, EverySampleHundredthAndTenthShowsItsDecimal)
{
    const QTemporaryDir* sample = testutil::SharedSampleData({"--seed", "1", "--date", "2024-06-15"});
    ASSERT_NE(sample, nullptr);
    ASSERT_TRUE(QFile::copy(sample->filePath("data/static.kwd"), Path("static.kwd")));
    CQLView* view = OpenMaximized();
    ASSERT_NE(view, nullptr);
    const int companies = view->VisibleCount();
    ASSERT_GT(companies, 1000);
    std::vector<ColumnId> columns = {1};
    std::map<ColumnId, int> places;
    for (const ColumnId c : testutil::kHundredthsColumns)
        places[c] = 2;
    for (const ColumnId c : testutil::kTenthsColumns)
        places[c] = 1;
    for (const auto& [c, p] : places)
        columns.push_back(c);
    const ColumnId floats[] = {163, 171, 172, 173};
    columns.insert(columns.end(), std::begin(floats), std::end(floats));
    ShowColumns(*view, columns);

    // What a cell draws in `width` pixels inside its borders, on the screen or on paper.
    const int dpi = view->viewport()->logicalDpiY();
    const auto drawn = [&](int row, int col, int width, bool paper) {
        testutil::TextRecorder device(QSize(600, 60), paper ? 300 : dpi);
        {
            QPainter painter(&device);
            view->DrawCell(painter, QRect(0, 0, width + 4, 30), row, col, false, false);
        }
        QString text;
        for (const testutil::TextRecorder::Text& t : device.Texts())
            text += t.text;
        return text;
    };
    int checked = 0;
    for (const bool paper : {false, true}) {
        if (paper)
            view->BeginPrinting(QSize(2000, 2000));
        for (int col = 2; col <= int(places.size()) + 1; ++col) {
            const ColumnId column = columns[size_t(col - 1)];
            const int p = places[column];
            for (int row = 1; row <= companies; ++row) {
                const int16_t stored = Stored16(*view->RecordAtRow(row), column);
                const grid::GridStyle style = view->ComposeStyle(row, col);
                if (IsMissing(stored)) {
                    ASSERT_EQ(style.GetValue().toStdString(), "") << row;
                    continue;
                }
                const QString wide = testutil::UnitsText(stored, p, true);
                ASSERT_EQ(style.GetValue().toStdString(), wide.toStdString()) << column << " row " << row;
                // The room for one decimal fewer than the whole text shows; a whole number, or
                // one that rounds up to as wide a text (9.95 to 10.0), shows whole in it.
                const int point = int(wide.indexOf(QLatin1Char('.')));
                const int decimals = point < 0 ? 0 : int(wide.size()) - point - 1;
                QString narrowed = decimals ? testutil::NarrowedUnitsText(stored, p, p - decimals + 1) : wide;
                const QFontMetrics metrics(view->FontFor(style, false));
                const int width = metrics.horizontalAdvance(narrowed);
                if (metrics.horizontalAdvance(wide) <= width)
                    narrowed = wide;
                else
                    ++checked;
                ASSERT_EQ(drawn(row, col, width, paper).toStdString(), narrowed.toStdString())
                    << column << " row " << row << (paper ? " on paper" : "");
            }
        }
        if (paper)
            view->EndPrinting();
    }
    EXPECT_GT(checked, 2 * 30000);

    int rowsChecked = 0;
    testutil::DriveDialog<CStatisticsDlg>("Statistics", [&](CStatisticsDlg* dialog) {
        for (const StatisticsRow& row : dialog->Grid().Rows()) {
            SCOPED_TRACE(row.column);
            std::vector<int64_t> values;
            std::vector<float> kept;
            for (int r = 1; r <= companies; ++r) {
                CompanyRecord& record = *view->RecordAtRow(r);
                if (places.count(row.column)) {
                    if (const int16_t v = Stored16(record, row.column); !IsMissing(v))
                        values.push_back(v);
                    continue;
                }
                float v = 0;
                std::memcpy(&v, testutil::FieldAddress(record, row.column), sizeof v);
                if (!IsMissing(v))
                    kept.push_back(v);
            }
            if (!places.count(row.column)) {
                ASSERT_FALSE(kept.empty());
                EXPECT_EQ(row.cells[1], TwoDecimalsOfFloat(*std::max_element(kept.begin(), kept.end())));
                EXPECT_EQ(row.cells[2], TwoDecimalsOfFloat(*std::min_element(kept.begin(), kept.end())));
                ++rowsChecked;
                continue;
            }
            ASSERT_FALSE(values.empty());
            const int64_t toHundredths = places[row.column] == 2 ? 1 : 10;
            std::sort(values.begin(), values.end());
            const int64_t n = int64_t(values.size());
            // The median in thousandths: the middle figure, or half the two middle ones.
            const int64_t median = n % 2 ? values[size_t(n / 2)] * toHundredths * 10
                                         : (values[size_t(n / 2 - 1)] + values[size_t(n / 2)]) * toHundredths * 5;
            // The average in hundredths, half away from zero, from the exact sum.
            int64_t sum = 0;
            for (const int64_t v : values)
                sum += v * toHundredths;
            const int64_t average = ((sum < 0 ? -sum : sum) * 2 + n) / (2 * n);
            EXPECT_EQ(row.cells.mid(1, 5),
                      (QStringList{testutil::UnitsText(values.back() * toHundredths, 2, false),
                                   testutil::UnitsText(values.front() * toHundredths, 2, false), QString::number(n),
                                   testutil::NarrowedUnitsText(median, 3, 1),
                                   testutil::UnitsText(sum < 0 ? -average : average, 2, false)}))
                << row.cells.join(" | ").toStdString();
            ++rowsChecked;
        }
        dialog->reject();
    });
    ASSERT_TRUE(view->OnCmdMsg(CStatisticsDlg::kCommand));
    EXPECT_EQ(rowsChecked, int(places.size() + std::size(floats)));
}

} // namespace list_figures_test

// The dates and the time of the company list in columns narrower than they are: each shows
// whole or as hashes, never cut to another day or minute, on the screen and on paper.
#include "tests/common/GridTexts.h"
#include "tests/companydb/ListFixture.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>

namespace list_dates_test {

using namespace listtest;

namespace {

int32_t LocalTime(QDate day, QTime time) { return int32_t(QDateTime(day, time).toSecsSinceEpoch()); }

bool AllHashes(const QString& text) { return !text.isEmpty() && text == QString(text.size(), QLatin1Char('#')); }

} // namespace

// Narrowed to leave out the last character, "12/31/2025" would show "12/31/202" and "15:35"
// "15:3": each shows hashes instead, and prints so. Wide enough, each shows and prints whole.
TEST_F(ListWindowTest, ADateOrTimeTooWideForItsColumnShowsHashesOnScreenAndOnPaper)
{
    CompanyRecord acme = Record(1, "Acme", 10);
    acme.fiscalYearEndDate = LocalTime(QDate(2025, 12, 31), QTime(12, 0));
    acme.quarterEndDate = LocalTime(QDate(2025, 9, 30), QTime(12, 0));
    acme.epsLatestQtrEndDate = LocalTime(QDate(2025, 11, 14), QTime(12, 0));
    acme.expectedReportDate = LocalTime(QDate(2026, 2, 12), QTime(12, 0));
    acme.lastTradeTime = LocalTime(QDate(2025, 12, 31), QTime(15, 35));
    WriteStatic({acme});
    CQLView* view = OpenMaximized();
    ASSERT_NE(view, nullptr);
    ShowColumns(*view, {1, 19, 94, 210, 275, 287});
    const QStringList texts = {"12/31/2025", "09/30/2025", "11/14/2025", "02/12/2026", "15:35"};
    const auto room = [&](int col, const QString& text) {
        return QFontMetrics(view->FontFor(view->ComposeStyle(1, col))).horizontalAdvance(text) + 5;
    };
    for (int col = 2; col <= 6; ++col) {
        ASSERT_EQ(view->ComposeStyle(1, col).GetValue(), texts[col - 2]);
        view->SetColWidth(col, room(col, texts[col - 2]));
    }
    QApplication::processEvents();
    for (int col = 2; col <= 6; ++col)
        EXPECT_EQ(testutil::ShownCellText(*view, 1, col), texts[col - 2]);
    QStringList printed = testutil::PrintedTexts(*view);
    for (const QString& text : texts)
        EXPECT_TRUE(printed.contains(text)) << text.toStdString();

    for (int col = 2; col <= 6; ++col)
        view->SetColWidth(col, room(col, texts[col - 2].chopped(1)));
    QApplication::processEvents();
    for (int col = 2; col <= 6; ++col) {
        const QString shown = testutil::ShownCellText(*view, 1, col);
        EXPECT_TRUE(AllHashes(shown)) << texts[col - 2].toStdString() << " shows " << shown.toStdString();
    }
    printed = testutil::PrintedTexts(*view);
    for (const QString& text : texts)
        EXPECT_FALSE(printed.contains(text)) << text.toStdString();
    EXPECT_EQ(std::count_if(printed.begin(), printed.end(), AllHashes), texts.size()) << printed.join(" | ").toStdString();
}

} // namespace list_dates_test

#include "companydb/core/CellFormat.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace cell_format_test {

namespace {

CompanyRecord Blank()
{
    CompanyRecord r;
    std::memset(&r, 0, sizeof r);
    return r;
}

int32_t Local(int y, int m, int d, int h = 0, int min = 0)
{
    return static_cast<int32_t>(QDateTime(QDate(y, m, d), QTime(h, min)).toSecsSinceEpoch());
}

constexpr CellColor kGreen{0, 128, 0};
constexpr CellColor kRed{255, 0, 0};
constexpr CellColor kBlack{0, 0, 0};

struct Case {
    const char* what;
    ColumnId column;
    std::function<void(CompanyRecord&)> set;
    QString text;
    CellValueKind kind;
    bool hasColor = false;
    CellColor color{};
};

} // namespace

TEST(CellForColumn, TextsAndColoursByRule)
{
    const Case cases[] = {
        {"scaled x100", 56, [](CompanyRecord& r) { r.priceToBookValue = 1234; }, "12.34", CellValueKind::Number},
        {"scaled x100 missing", 56, [](CompanyRecord& r) { r.priceToBookValue = -9999; }, "", CellValueKind::Untouched},
        {"scaled x10", 192, [](CompanyRecord& r) { r.projPriceChange = 455; }, "45.5", CellValueKind::Number},
        {"fraction shown x100", 80, [](CompanyRecord& r) { r.pctCommonEquityToCapital = 0.625f; }, "62.5", CellValueKind::Number},
        {"float missing", 9, [](CompanyRecord& r) { r.beta = -9999.0f; }, "", CellValueKind::Untouched},
        {"float next to missing", 9, [](CompanyRecord& r) { r.beta = -9998.5f; }, "-9998.5", CellValueKind::Number},
        {"user field negative zero", 252, [](CompanyRecord& r) { r.userValues[0] = -0.0f; }, "0", CellValueKind::Number},
        {"user field small negative", 253, [](CompanyRecord& r) { r.userValues[1] = -0.25f; }, "-0.25", CellValueKind::Number},
        {"seven digits", 13, [](CompanyRecord& r) { r.marketCap = 1234.56789f; }, "1234.568", CellValueKind::Number},
        {"rank", 4, [](CompanyRecord& r) { r.tevrantRank = 2; }, "2", CellValueKind::Number},
        {"count with commas", 288, [](CompanyRecord& r) { r.lastVolume = 12345678; }, "12,345,678", CellValueKind::Number},
        {"small count", 284, [](CompanyRecord& r) { r.volumeLastTradingDay = 1234; }, "1,234", CellValueKind::Number},
        {"count missing", 278, [](CompanyRecord& r) { r.avgTradingVolumeLast2Weeks = -9999; }, "", CellValueKind::Untouched},
        {"% change up", 285, [](CompanyRecord& r) { r.lastChangePercent = 1.24f; }, "1.2%", CellValueKind::Text, true, kGreen},
        {"% change down", 285, [](CompanyRecord& r) { r.lastChangePercent = -0.5f; }, "-0.5%", CellValueKind::Text, true, kRed},
        {"% change none", 285, [](CompanyRecord& r) { r.lastChangePercent = 0.0f; }, "0.0", CellValueKind::Text, true, kBlack},
        {"% change missing", 285, [](CompanyRecord& r) { r.lastChangePercent = -9999.0f; }, "", CellValueKind::Untouched},
        {"change up", 286, [](CompanyRecord& r) { r.lastChange = 0.125f; }, "0.125", CellValueKind::Text, true, kGreen},
        // Halves by the program's one rounding: away from zero, never to the even digit.
        {"change of a sixteenth", 286, [](CompanyRecord& r) { r.lastChange = -0.0625f; }, "-0.063", CellValueKind::Text, true, kRed},
        {"% change at a half", 285, [](CompanyRecord& r) { r.lastChangePercent = 2.25f; }, "2.3%", CellValueKind::Text, true, kGreen},
        // A float just under its half is the decimal it stands for, as narrowed columns read it.
        {"% change kept just under a half", 285, [](CompanyRecord& r) { r.lastChangePercent = 0.35f; }, "0.4%", CellValueKind::Text, true, kGreen},
        {"change kept just under a half", 286, [](CompanyRecord& r) { r.lastChange = -1.0005f; }, "-1.001", CellValueKind::Text, true, kRed},
        {"change that rounds to nothing", 286, [](CompanyRecord& r) { r.lastChange = -0.0004f; }, "0.000", CellValueKind::Text, true, kRed},
        {"date", 19, [](CompanyRecord& r) { r.fiscalYearEndDate = Local(2023, 12, 31); }, "12/31/2023", CellValueKind::Text},
        {"no date", 94, [](CompanyRecord& r) { r.quarterEndDate = 0; }, "", CellValueKind::Text},
        {"date in 1970", 210, [](CompanyRecord& r) { r.epsLatestQtrEndDate = Local(1970, 3, 1); }, "", CellValueKind::Text},
        {"time of sale", 287, [](CompanyRecord& r) { r.lastTradeTime = Local(2024, 6, 14, 15, 59); }, "15:59", CellValueKind::Text},
        {"time of sale on no date", 287, [](CompanyRecord& r) { r.lastTradeTime = Local(1970, 1, 1, 10, 0); }, "", CellValueKind::Text},
        {"grade", 179, [](CompanyRecord& r) { std::strcpy(r.financialStrength, "A++  "); }, "A++  ", CellValueKind::Text},
        {"name in Windows-1252", 1, [](CompanyRecord& r) { std::strcpy(r.name, "Caf\xE9 Co"); }, QString::fromUtf8("Café Co"), CellValueKind::Text},
        {"ticker trimmed", 2, [](CompanyRecord& r) { std::strcpy(r.ticker, "ABC  "); }, "ABC", CellValueKind::Text, true, CellColor{0, 0, 255}},
        {"empty exchange", 204, [](CompanyRecord& r) { std::strcpy(r.exchangeCode, ""); }, "BB ", CellValueKind::Text},
        {"OTC exchange", 204, [](CompanyRecord& r) { std::strcpy(r.exchangeCode, "otc "); }, "NDS ", CellValueKind::Text},
        {"fixed ticker", 204, [](CompanyRecord& r) { std::strcpy(r.exchangeCode, "NYS"); std::strcpy(r.ticker, "anvb"); }, "BB ", CellValueKind::Text},
        {"delisted ticker", 204, [](CompanyRecord& r) { std::strcpy(r.exchangeCode, "NDQ"); std::strcpy(r.ticker, "TSIXQ"); }, "OTC ", CellValueKind::Text},
        {"plain exchange", 204, [](CompanyRecord& r) { std::strcpy(r.exchangeCode, "NYS"); }, "NYS", CellValueKind::Text},
        {"news", 0, [](CompanyRecord& r) { r.newsFlag = '1'; }, "#ICO(377)", CellValueKind::Text},
        {"no news", 0, [](CompanyRecord& r) { r.newsFlag = '0'; }, "", CellValueKind::Text},
        {"new commentary", 272, [](CompanyRecord& r) { r.commentaryFlag = '3'; }, "#ICO(388)", CellValueKind::Text},
        {"rank up", 273, [](CompanyRecord& r) { r.rankChange1 = '2'; }, "#ICO(380)", CellValueKind::Text},
        {"rank suspended", 274, [](CompanyRecord& r) { r.rankChange2 = '3'; }, "#ICO(416)", CellValueKind::Text},
        {"second estimate source", 276, [](CompanyRecord& r) { r.estimateByFlag = '2'; }, "#ICO(391)", CellValueKind::Text},
    };
    for (const Case& c : cases) {
        CompanyRecord r = Blank();
        c.set(r);
        const CompanyRecord before = r;
        const CellContent cell = CellForColumn(r, c.column);
        EXPECT_TRUE(cell.applies) << c.what;
        EXPECT_EQ(cell.text, c.text) << c.what;
        EXPECT_EQ(cell.valueKind, c.kind) << c.what;
        EXPECT_EQ(cell.hasColor, c.hasColor) << c.what;
        if (c.hasColor) {
            EXPECT_EQ(cell.color, c.color) << c.what;
        }
        // Showing a cell never changes the record.
        EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << c.what;
    }
}

TEST(CellForColumn, CellTypesAndColumnsOutsideTheCatalog)
{
    CompanyRecord r = Blank();
    r.lastVolume = 5;
    r.newsFlag = '1';
    std::strcpy(r.ticker, "XYZ");
    EXPECT_EQ(CellForColumn(r, 288).cellKind, CellKind::StaticText);
    EXPECT_TRUE(CellForColumn(r, 288).commaFormat);
    EXPECT_EQ(CellForColumn(r, 0).cellKind, CellKind::Icon);
    EXPECT_FALSE(CellForColumn(r, 0, /*styleHasCellType=*/true).applies);
    const CellContent ticker = CellForColumn(r, 2);
    EXPECT_TRUE(ticker.bold && ticker.underline);
    for (ColumnId outside : {-1, 289, 1000})
        EXPECT_FALSE(CellForColumn(r, outside).applies) << outside;
    // Every catalog column has a rule.
    for (ColumnId id = 0; id < kColumnCount; ++id)
        EXPECT_TRUE(CellForColumn(r, id).applies) << id;
}

} // namespace cell_format_test

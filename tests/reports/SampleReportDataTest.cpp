// The sample data carries every table the first report pages read, so a newcomer sees
// full pages, and the "not available" cases occur too.
#include "reports/core/BalanceSheetPage.h"
#include "reports/core/GeneralPage.h"

#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"
#include "companydb/core/CellFormat.h"
#include "companydb/core/CompanyTable.h"
#include "tests/common/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <charconv>

namespace sample_report_data_test {

// The sample market's company and report tables, written once for the suite.
class SampleReportData : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const SampleMarket market(7, QDate(2024, 6, 14));
        SampleOutput out(s_dir->path());
        WriteCompanyTables(market, out);
        WriteReportTables(market, out);
        s_errors = out.Errors();
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_dir->isValid());
        ASSERT_TRUE(s_errors.isEmpty()) << s_errors.join('\n').toStdString();
        ASSERT_GT(table.LoadStaticFile(dir.path()).count, 100);
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline QStringList s_errors;
    const QTemporaryDir& dir = *s_dir;
    prompts::ScriptedPrompts prompts;
    CompanyTable table;
};

TEST_F(SampleReportData, FirstPagesAreFullForMostCompanies)
{
    int companies = 0, projections = 0, moves = 0, described = 0, fallback = 0, balances = 0, limited = 0;
    for (int i = 0; i < table.RecordCount(); ++i) {
        const CompanyRecord& r = table.Record(i);
        if (CompanyRecord::Text(r.domicileCode).startsWith('I'))
            continue;
        ++companies;
        generalpage::Input in;
        in.record = &r;
        in.dataFolder = dir.path();
        in.today = QDate(2024, 6, 14);
        const PageOutcome page = generalpage::Build(in);
        ASSERT_TRUE(page.messages.isEmpty());
        const QString html = page.page.Str();
        projections += html.contains("2027 - 29 PROJECTIONS");
        moves += html.contains(">Raised ") || html.contains(">Lowered ");
        described += html.contains("BUSINESS: ") && !html.contains(QStringLiteral("%1 BUSINESS").arg(r.id));
        fallback += html.contains(QStringLiteral("%1 BUSINESS").arg(r.id));
        limited += html.contains("<td>Performance</td>");
        balances += !balancepage::Build(r, dir.path()).page.Str().contains("BALANCE data is not available.");
    }
    ASSERT_GT(companies, 100);
    EXPECT_GT(projections, companies * 7 / 10);
    EXPECT_LT(projections, companies);
    EXPECT_GT(moves, companies / 2);
    EXPECT_GT(described, companies * 9 / 10);
    EXPECT_GT(fallback, 0);
    EXPECT_GT(limited, 0);
    EXPECT_GT(balances, companies * 9 / 10);
    EXPECT_LT(balances, companies);
}

namespace {

// A decimal ("92.85", "-0.045", "12") rounded half away from zero at `places`, on its digits
// alone.
QString RoundedOnItsDigits(QString text, int places)
{
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? text : text.left(point);
    QString fraction = point < 0 ? QString() : text.mid(point + 1);
    const bool up = fraction.size() > places && fraction[places] >= QLatin1Char('5');
    fraction = fraction.left(places).leftJustified(places, QLatin1Char('0'));
    QString digits = whole + fraction;
    for (qsizetype at = digits.size() - 1; up; --at) {
        if (at < 0) {
            digits.prepend(QLatin1Char('1'));
            break;
        }
        const bool carry = digits[at] == QLatin1Char('9');
        digits[at] = carry ? QLatin1Char('0') : QChar(digits[at].unicode() + 1);
        if (!carry)
            break;
    }
    QString out = places > 0 ? digits.left(digits.size() - places) + QLatin1Char('.') + digits.right(places) : digits;
    const bool zero = !digits.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return negative && !zero ? QLatin1Char('-') + out : out;
}

} // namespace

// Every figure of the pricing table of the General page is the company list's figure of the
// same field, rounded at the page's places: a recent price of 92.85 shows 92.9, as the list's
// Stock Price does narrowed to one decimal.
TEST_F(SampleReportData, GeneralPageFiguresAreTheCompanyListsFigures)
{
    // A row of the page, its places, and the list's column of the same value (the list's Stock
    // Price is the page's recent price in the sample data).
    const struct {
        const char* row;
        int places;
        ColumnId column;
    } figures[] = {
        {"RECENT PRICE", 1, 6}, {"P/E RATIO", 1, 176}, {"Trailing:", 1, 7}, {"Median:", 1, 215},
        {"REL. P/E RATIO", 1, 8}, {"1 yr.", 1, 145}, {"BETA", 2, 9},
    };
    int shown = 0, halves = 0;
    for (int i = 0; i < table.RecordCount(); ++i) {
        const CompanyRecord& r = table.Record(i);
        generalpage::Input in;
        in.record = &r;
        in.dataFolder = dir.path();
        in.today = QDate(2024, 6, 14);
        const QString html = generalpage::Build(in).page.Str();
        const std::string ticker = CompanyRecord::Text(r.ticker).toStdString();
        ASSERT_EQ(r.storedPrice, r.lastPrice) << ticker;
        for (const auto& f : figures) {
            const CellContent cell = CellForColumn(r, f.column);
            double figure = 0;
            if (!CellFigure(cell, figure))
                continue;
            // The decimal the list's cell stands for, in all its digits (its text keeps seven).
            char digits[64];
            const QString decimal = QString::fromLatin1(digits, std::to_chars(digits, digits + sizeof digits, figure, std::chars_format::fixed).ptr - digits);
            if (f.column == 6) {
                EXPECT_EQ(cell.text.toStdString(), decimal.toStdString()) << ticker << ": the list shows the whole price";
            }
            const QRegularExpression row(QStringLiteral("<tr><td>%1</td><td align=\"RIGHT\" valign=\"TOP\">([^<]*)</td>")
                                             .arg(QRegularExpression::escape(QLatin1String(f.row))));
            const QRegularExpressionMatch m = row.match(html);
            ASSERT_TRUE(m.hasMatch()) << f.row;
            EXPECT_EQ(m.captured(1).toStdString(), RoundedOnItsDigits(decimal, f.places).rightJustified(10).toStdString())
                << ticker << " " << f.row << ": the list's figure is " << decimal.toStdString();
            ++shown;
            const qsizetype point = decimal.indexOf(QLatin1Char('.'));
            halves += point >= 0 && decimal.size() - point - 1 == f.places + 1 && decimal.endsWith(QLatin1Char('5'));
        }
    }
    EXPECT_GT(shown, 1000);
    // Figures on a half at the page's places, where a widened float goes either way.
    EXPECT_GT(halves, 100);
}

} // namespace sample_report_data_test

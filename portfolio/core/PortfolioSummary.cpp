/*
 * Builds a summary of the model's accounts as one HTML page and writes it with its pictures into a
 * folder. Holdings are summed into a Distribution, a row of value slots with a total, from which
 * percentages are worked out; the slot order has to match the label lists that the rows are
 * printed from. WriteSummaryReport saves the page first and the pictures after it. Page and
 * pictures meet only through SummaryPictureName, so both sides must number kinds and accounts
 * alike.
 */
#include "portfolio/core/PortfolioSummary.h"

#include "platform/core/PrintDate.h"
#include "platform/core/SafeSave.h"
#include "portfolio/core/MoneyText.h"
#include "portfolio/core/PortfolioModel.h"
#include "reports/core/CFundamentalChart.h"
#include "reports/core/HtmlPage.h"
#include "reports/core/PageFiles.h"

#include <QDir>
#include <algorithm>
#include <QLocale>
#include <cstring>

namespace portfolio {

namespace {

// Gives the slot in Distribution::values, which is also the index into AssetCategoryLabels. Slot 7
// is shared by money market holdings, cash-class holdings and, in SumAssetAllocation, the
// account's cash balance.
int CategoryOf(int32_t assetClass)
{
    switch (assetClass) {
    case kEmployeeStockOption: case kStock: case kWarrant: return 0;
    case kMutualFund: return 1;
    case kCertificateOfDeposit: return 2;
    case kBond: return 3;
    case kOption: return 4;
    case kIndex: return 5;
    case kMoneyMarket: case kCashClass: return 7;
    default: return 6;  // Other, 10 and every code above 11
    }
}

// Must run once values and total are final. Values of 30 and 10 with a total of 40 give 75 and 25.
void Percentages(Distribution& d)
{
    // The percentages are sized and zeroed before the test, so Rows can index them even when the
    // total is zero or negative and no division takes place.
    d.percents.assign(d.values.size(), 0.0);
    if (d.total > 0.0)
        for (size_t i = 0; i < d.values.size(); ++i)
            d.percents[i] = d.values[i] / d.total * 100.0;
}

QString Fixed2(double v) { return rounding::Fixed(v, 2); }

// The labels set the number of rows, so values and percents must each hold at least as many
// entries: eight for the asset table, six for a rank table.
void Rows(HtmlPage& page, const Distribution& d, const std::vector<QString>& labels)
{
    for (size_t i = 0; i < labels.size(); ++i) {
        page.Markup("<tr><td>").Text(labels[i]).Markup("</td><td align=\"right\">").Text(GroupThousands(Fixed2(d.values[i])))
            .Markup("</td><td align=\"right\">").Number("%.1f", d.percents[i]).Markup("%</td></tr>\n");
    }
}

// Ends a section the caller has begun: it closes the inner table, puts the picture in a second
// cell and closes the outer table. The caller must therefore have opened an outer table, a row, a
// cell and the inner table.
void Closing(HtmlPage& page, const Distribution& d, const QString& picture)
{
    // The grey line is a one-pixel image stretched to the column's width; WriteSummaryPictures
    // puts 1x1.gif into the report's folder.
    static const char kRule[] = "<tr><td height=\"1\"></td><td align=\"right\" height=\"1\" bgcolor=\"gray\"><IMG alt=\"\" border=0 height=1 src=\"1x1.gif\" width=55></td><td align=\"right\" height=\"1\" bgcolor=\"gray\"><IMG alt=\"\" border=0 height=1 src=\"1x1.gif\" width=55></td></tr>\n";
    page.Markup(kRule);
    page.Markup("<tr><td>Total Market Value</td><td align=\"right\">").Text(GroupThousands(QStringLiteral("$") + Fixed2(d.total)))
        .Markup("</td><td align=\"right\">100.00%</td></tr>\n");
    page.Markup(kRule);
    page.Markup("</table>\n").Markup("</td><td>\n").Markup("<IMG alt=\"\" border=0 height=200 src=\"").Text(picture)
        .Markup("\" width=200>\n").Markup("</td></tr></table>\n");
}

// The account's cash counts as the grid counts it: an account that keeps cash but holds no
// cash position shows none, whatever balance its transactions left.
bool CashCounts(const PortfolioModel& model, const AccountRecord& account)
{
    // Figures run parallel to the accounts, so the index found in one serves the other. The
    // account is matched by address: a copy of a record, or an account without figures yet, falls
    // through to its own tracksCash setting.
    const auto& accounts = model.Accounts();
    const auto& figures = model.Figures();
    for (size_t i = 0; i < accounts.size() && i < figures.size(); ++i)
        if (&accounts[i] == &account)
            return figures[i].cashCounted;
    return account.tracksCash != 0;
}

} // namespace

const std::array<const char*, 8>& AssetCategoryLabels()
{
    static const std::array<const char*, 8> labels{"Equity", "Mutual Fund", "CD", "Bond", "Option", "Index", "Other", "Cash"};
    return labels;
}

// Fills eight slots in the order of AssetCategoryLabels from the holdings of one account, then
// adds the account's cash where it counts.
Distribution SumAssetAllocation(const PortfolioModel& model, const AccountRecord& account)
{
    Distribution d;
    d.values.assign(8, 0.0);
    for (const PositionRecord& p : model.Positions()) {
        if (p.accountId != account.id)
            continue;
        const int category = CategoryOf(p.assetClass);
        // Each value adds as the grid shows it, so that the rows add up to the total.
        const double value = CentsOf(p.marketValue);
        // A negative money market or cash-class value is left out altogether, whereas a negative
        // value in another category still lowers its row below.
        if (category == 7 && value < 0.0)
            continue;
        // Only positive values enter the total. A stock at 150 and another at -50 leave Equity at
        // 100 and the total at 150.
        d.values[size_t(category)] += value;
        if (value > 0.0)
            d.total += value;
    }
    // The balance is added with its sign, so an overdrawn account lowers both the Cash row and the
    // total; if the total ends at zero or less, the percentages stay at zero.
    if (CashCounts(model, account)) {
        d.values[7] += CentsOf(account.cashBalance);
        d.total += CentsOf(account.cashBalance);
    }
    Percentages(d);
    return d;
}

// The member pointer chooses which rank is read, so one routine serves all four rank tables. The
// account's cash balance is not added, so this total can differ from the asset table's.
Distribution SumRankDistribution(const PortfolioModel& model, const AccountRecord& account, int32_t PositionRecord::*rank)
{
    Distribution d;
    d.values.assign(6, 0.0);
    for (const PositionRecord& p : model.Positions()) {
        // Written as a negated comparison so that a market value that is not a number is skipped
        // along with zero and negative ones.
        if (p.accountId != account.id || !(p.marketValue > 0.0))
            continue;
        // Ranks 1 to 5 go to slots 0 to 4; anything else, such as 0 or 6, goes to slot 5, Not
        // Ranked.
        const int32_t r = p.*rank;
        d.values[size_t(r >= 1 && r <= 5 ? r - 1 : 5)] += CentsOf(p.marketValue);
        d.total += CentsOf(p.marketValue);
    }
    Percentages(d);
    return d;
}

// Puts commas into the integer part of an amount already formatted as text, leaving the decimals
// alone. Text without a point is treated as all integer.
QString GroupThousands(QString text)
{
    text.remove(QLatin1Char(' '));
    const qsizetype point = text.lastIndexOf(QLatin1Char('.'));
    const qsizetype intEnd = point < 0 ? text.size() : point;
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        // Counts the integer digits still to come. In "$1234.50" three follow the 1, which gives
        // "$1,234.50"; in "-123.00" three follow the minus, and the sign test prevents a leading
        // comma.
        const qsizetype toCome = intEnd - i - 1;
        const bool sign = text[i] == QLatin1Char('$') || text[i] == QLatin1Char('-');
        if (i < intEnd && toCome > 0 && toCome % 3 == 0 && !sign)
            out += QLatin1Char(',');
    }
    return out;
}

QByteArray SummaryReportPage(const PortfolioModel& model, const QDateTime& now)
{
    HtmlPage page;
    page.Markup("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n<html>\n<head>\n        <title>Untitled</title>\n        \n"
                "<STYLE TYPE=\"text/css\">\n<!--\nbody {  \n                \n       font-family: helvetica, sans-serif;\n    \n}\n"
                "th\n        {\n    font-size: 9pt;\n    font-family: helvetica, sans-serif;\n   \n    }\n"
                "td\n        {\n    font-size: 8pt;\n    font-family: helvetica, sans-serif;\n    font-weight: normal;\n    }\n"
                "--!>\n</STYLE>\n</head>\n<body>\n<table width=\"600\" border=\"0\" cellspacing=\"2\" cellpadding=\"2\">\n"
                "<tr><th bgcolor=\"LightGrey\">\nMARROWBY PORTFOLIO REVIEW\n</th></tr>\n");
    page.Markup("<tr><td align=\"center\">As of ")
        .Text(gridprint::PrintDateText(now))
        .Markup("</td>\n");
    // The order of ranks is tied to the headings and to the picture kinds: entry k is shown with
    // picture kind k + 1, since kind 0 is the asset allocation.
    struct RankTable {
        int32_t PositionRecord::*field;
        bool safety;
    };
    const RankTable ranks[] = {{&PositionRecord::tevrantRank, false},
                               {&PositionRecord::kolvaneRank, false},
                               {&PositionRecord::technicalRank, false},
                               {&PositionRecord::safetyRank, true}};
    const char* const headings[] = {"<tr><th colspan=\"3\">Marrowby Tevrant Ranks</th></tr>\n", "<tr><th colspan=\"3\">Marrowby Kolvane Ranks</th></tr>\n",
                                    "<tr><th colspan=\"3\">Marrowby Technical Ranks</th></tr>\n", "<tr><th colspan=\"3\">Marrowby Safety Ranks</th></tr>\n"};
    const std::vector<QString> rankLabels{"Rank 1", "Rank 2", "Rank 3", "Rank 4", "Rank 5", "Not Ranked"};
    const std::vector<QString> safetyLabels{"Rank 1 (Low Risk)", "Rank 2 (Below Average Risk)", "Rank 3 (Average Risk)",
                                            "Rank 4 (Above Average Risk)", "Rank 5 (High Risk)", "Not Ranked"};
    std::vector<QString> assetLabels;
    for (const char* l : AssetCategoryLabels())
        assetLabels.push_back(QString::fromLatin1(l));
    int accountIndex = 0;
    for (const AccountRecord& account : model.Accounts()) {
        // The account's place in the model's list, not its id, goes into the picture names, as it
        // does in WriteSummaryPictures.
        const int index = accountIndex++;
        const Distribution assets = SumAssetAllocation(model, account);
        // The name is a fixed-size field, so the length is bounded by its size in case no
        // terminating zero is found.
        page.Markup("<tr><td align=\"left\">Account: ").Text(QString::fromLatin1(account.name, qsizetype(strnlen(account.name, sizeof account.name))))
            .Markup("</td>\n").Markup("</table>\n");
        page.Markup("<table width=\"600\" border=\"0\" cellspacing=\"2\" cellpadding=\"3\">\n<tr><td>\n"
                    "<table width=\"300\" border=\"0\" cellspacing=\"5\" cellpadding=\"0\">\n<tr><th colspan=\"3\">Asset Allocation</th></tr>\n"
                    "<tr><th align=\"left\">Investment</th><th align=\"right\">Value</th><th align=\"right\">Percent</th></tr>\n");
        Rows(page, assets, assetLabels);
        Closing(page, assets, SummaryPictureName(0, index));
        for (int k = 0; k < 4; ++k) {
            page.Markup("<table width=\"600\" border=\"0\" cellspacing=\"2\" cellpadding=\"3\">\n"
                        "<tr><td height=\"2\" colspan=\"2\" bgcolor=\"LightGrey\"><IMG alt=\"\" border=0 height=1 src=\"1x1.gif\" width=1></td></tr>\n"
                        "<tr><td>\n<table width=\"300\" border=\"0\" cellspacing=\"5\" cellpadding=\"0\">\n");
            page.TrustedHtml(QString::fromLatin1(headings[k]));
            page.Markup("<tr><th align=\"left\">Rank</th><th align=\"right\">Value</th><th align=\"right\">Percent</th></tr>\n");
            const Distribution d = SumRankDistribution(model, account, ranks[k].field);
            Rows(page, d, ranks[k].safety ? safetyLabels : rankLabels);
            Closing(page, d, SummaryPictureName(k + 1, index));
        }
    }
    page.Markup("</body>\n</html>\n");
    return page.Bytes();
}

QString SummaryPictureName(int kind, int accountIndex)
{
    static const char* const kNames[] = {"asset", "time", "perf", "tech", "safety"};
    const QString base = QString::fromLatin1(kNames[std::clamp(kind, 0, 4)]);
    return accountIndex <= 0 ? base + QStringLiteral(".jpg") : base + QString::number(accountIndex + 1) + QStringLiteral(".jpg");
}

bool WriteSummaryPictures(const PortfolioModel& model, const QString& tempFolder)
{
    // The smallest transparent GIF: the page's rules stretch it.
    static const unsigned char kGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00,
                                         0x00, 0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c,
                                         0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
    bool ok = bool(pagefiles::WriteFile(tempFolder, QStringLiteral("1x1.gif"), QByteArray(reinterpret_cast<const char*>(kGif), sizeof kGif)));

    // The holdings of all accounts are gathered once; each carries its account id, and its ranks
    // are stored in the same order as the page's rank tables.
    std::vector<PieHolding> holdings;
    for (const PositionRecord& p : model.Positions()) {
        PieHolding h;
        h.accountId = p.accountId;
        h.marketValue = p.marketValue;
        h.assetClass = p.assetClass;
        h.ranks[0] = p.tevrantRank;
        h.ranks[1] = p.kolvaneRank;
        h.ranks[2] = p.technicalRank;
        h.ranks[3] = p.safetyRank;
        holdings.push_back(h);
    }
    CFundamentalChart chart;
    chart.m_bOffScreen = true;
    chart.m_strTempFolder = tempFolder;
    // The renderer writes each kind under the first account's name; later accounts are
    // drawn first and copied to their own names, so the first account's come out last.
    const auto& accounts = model.Accounts();
    // The index is signed because it counts down past zero; with no accounts it starts at -1 and
    // nothing is drawn.
    for (int a = int(accounts.size()) - 1; a >= 0; --a) {
        const AccountRecord& account = accounts[size_t(a)];
        const PieAccount pie{account.id, account.cashBalance, CashCounts(model, account)};
        for (int kind = 0; kind < 5; ++kind) {
            chart.DrawPortfolioPies(holdings, pie, kind, true);
            // The save stands before "&& ok" so that it is still attempted after an earlier
            // failure. Drawing for the first account reports nothing into ok.
            if (a > 0)
                ok = chart.SaveJpeg(200, 200, SummaryPictureName(kind, a)) && ok;
        }
    }
    return ok;
}

// Fails only when the page itself cannot be written; in that case no pictures are made and the
// caller's path is left untouched.
Result WriteSummaryReport(const PortfolioModel& model, const QString& tempFolder, const QDateTime& now, QString* path)
{
    const QString file = QDir(tempFolder).filePath(QLatin1String(kSummaryReportFile));
    if (!safesave::WriteFile(file, SummaryReportPage(model, now)))
        return Result::Fail(QStringLiteral("Cannot open file"));
    // The result is not looked at, so a picture that could not be saved still leaves the report
    // successful.
    WriteSummaryPictures(model, tempFolder);
    if (path)
        *path = file;
    return Result::Ok();
}

} // namespace portfolio

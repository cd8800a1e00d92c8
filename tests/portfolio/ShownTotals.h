#pragma once
// The portfolio window's totals checked as a user checks them by hand: each total row
// against the rows the grid shows above it, every amount read from its cell at cents.
#include "portfolio/core/MoneyText.h"
#include "portfolio/core/PortfolioGrid.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

namespace portfolio::test {

// An amount or a percentage as a cell shows it, in hundredths: "1,259.51 " is 125951,
// "(12.50)" is -1250, an empty cell 0. `ok` is cleared for a text that is no figure.
inline long long ShownHundredths(const QString& shown, bool* ok)
{
    QString text = shown.trimmed();
    const bool negative = text.startsWith(QLatin1Char('('));
    text.remove(QRegularExpression(QStringLiteral("[(),]")));
    *ok = true;
    if (text.isEmpty())
        return 0;
    const double value = text.toDouble(ok);
    return (negative ? -1 : 1) * std::llround(value * 100.0);
}

// The columns a total row adds up.
inline constexpr int kSummedColumns[] = {kColToday, kColMarketValue, kColGain, kColRealizedGain, kColCostBasis, kColCommissions};

// Every "Total Account Value" row against its account's holding rows and Cash row, and the
// "Portfolio Value" row against every holding row, Cash row and collapsed account's row
// shown (a collapsed account's row shows its totals); each % Gain against the gains and cost
// bases those rows show (a collapsed account's costs as its holdings' rows would show them,
// each taken whole: a short's cost stands beside a purchase's, not against it). The cash of
// an expanded account whose Cash row sub-totals off leaves out still counts in the Portfolio
// Value's Market Value. One line for each figure that does not add up; empty when all do.
inline QStringList TotalsNotAddingUp(CPortView& view)
{
    const PortfolioModel& model = view.Document().Model();
    const std::vector<GridRow>& rows = view.Grid().Rows();
    const std::vector<int>& columns = view.Grid().Columns();
    QStringList wrong;
    const auto shown = [&](int row, int id) -> long long {
        const auto at = std::find(columns.begin(), columns.end(), id);
        if (at == columns.end())
            return 0;
        bool ok = false;
        const QString text = view.ComposeStyle(row, int(at - columns.begin()) + 1).GetValue();
        const long long value = ShownHundredths(text, &ok);
        if (!ok)
            wrong << QStringLiteral("row %1, %2: \"%3\" is no figure").arg(row).arg(PortfolioColumnCaption(id), text);
        return value;
    };
    const auto money = [](long long hundredths) {
        return QStringLiteral("%1%2.%3").arg(hundredths < 0 ? "-" : "").arg(std::llabs(hundredths) / 100).arg(std::llabs(hundredths) % 100, 2, 10, QChar('0'));
    };
    const auto expect = [&](const QString& what, int id, long long total, long long sum) {
        if (total != sum)
            wrong << QStringLiteral("%1, %2: shows %3, its rows add up to %4").arg(what, PortfolioColumnCaption(id), money(total), money(sum));
    };
    // A % Gain is shown to 2 decimals: it may differ from the one made of the shown figures
    // by half a hundredth.
    const auto expectPercent = [&](const QString& what, long long percent, long long gain, long long absCost) {
        const double made = absCost != 0 ? double(gain) / double(absCost) * 100.0 : 0.0;
        if (std::fabs(double(percent) / 100.0 - made) > 0.005 + 1e-9)
            wrong << QStringLiteral("%1, %Gain: shows %2, its rows make %3").arg(what, money(percent), QString::number(made, 'f', 4));
    };

    std::map<int, long long> ofAccount, ofPortfolio;
    long long accountAbsCost = 0, portfolioAbsCost = 0, foldedCash = 0;
    int account = -1;
    bool cashRowShown = false;
    const auto leaveAccount = [&] {
        if (account < 0 || cashRowShown || !model.Accounts()[size_t(account)].isExpanded)
            return;
        const AccountRecord& a = model.Accounts()[size_t(account)];
        const bool hasCash = std::any_of(model.Positions().begin(), model.Positions().end(),
                                         [&](const PositionRecord& p) { return p.accountId == a.id && p.IsCash(); });
        if (a.tracksCash && hasCash)
            foldedCash += std::llround(CentsOf(a.cashBalance) * 100.0);
    };
    for (int row = 1; row <= int(rows.size()); ++row) {
        const GridRow& r = rows[size_t(row - 1)];
        switch (r.type) {
        case GridRow::Account:
            leaveAccount();
            account = r.account;
            cashRowShown = false;
            ofAccount.clear();
            accountAbsCost = 0;
            if (!model.Accounts()[size_t(account)].isExpanded) {
                for (int id : kSummedColumns)
                    ofPortfolio[id] += shown(row, id);
                // Its rows are those of its holdings with shares, and of those without while
                // Show Sold is on.
                for (const PositionRecord& p : model.Positions())
                    if (p.accountId == model.Accounts()[size_t(account)].id && !p.IsCash() && (p.quantity != 0.0 || view.Grid().showSold))
                        portfolioAbsCost += std::llabs(std::llround(CentsOf(p.costBasis) * 100.0));
            }
            break;
        case GridRow::Investment:
            for (int id : kSummedColumns) {
                const long long value = shown(row, id);
                ofAccount[id] += value;
                ofPortfolio[id] += value;
            }
            accountAbsCost += std::llabs(shown(row, kColCostBasis));
            portfolioAbsCost += std::llabs(shown(row, kColCostBasis));
            break;
        case GridRow::Cash:
            cashRowShown = true;
            ofAccount[kColMarketValue] += shown(row, kColMarketValue);
            ofPortfolio[kColMarketValue] += shown(row, kColMarketValue);
            break;
        case GridRow::AccountTotal: {
            const QString what = QStringLiteral("Total Account Value of %1").arg(model.Accounts()[size_t(r.account)].Name());
            for (int id : kSummedColumns)
                expect(what, id, shown(row, id), ofAccount[id]);
            expectPercent(what, shown(row, kColGainPercent), ofAccount[kColGain] + ofAccount[kColRealizedGain], accountAbsCost);
            break;
        }
        case GridRow::PortfolioTotal:
            leaveAccount();
            account = -1;
            for (int id : kSummedColumns)
                expect(QStringLiteral("Portfolio Value"), id, shown(row, id), ofPortfolio[id] + (id == kColMarketValue ? foldedCash : 0));
            expectPercent(QStringLiteral("Portfolio Value"), shown(row, kColGainPercent), ofPortfolio[kColGain], portfolioAbsCost);
            break;
        default:
            break;
        }
    }
    return wrong;
}

} // namespace portfolio::test

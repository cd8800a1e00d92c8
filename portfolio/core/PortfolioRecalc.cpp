// Valuation of holdings, account and portfolio totals, and annualised returns.
#include "portfolio/core/MoneyText.h"
#include "portfolio/core/PortfolioModel.h"
#include "portfolio/core/ReadSteps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <unordered_map>

namespace portfolio {

namespace {
constexpr double kYearPerDay = 1.0 / 365.25;

struct Flow {
    int day;  // 1-based: the exponent is day / 365.25 years
    double value;
};

// Net present value at rate r; `zeroPower` reports a discount factor that underflowed to 0.
double Npv(const std::vector<Flow>& flows, double r, bool& zeroPower)
{
    const double base = 1.0 + r;
    double sum = 0.0;
    zeroPower = false;
    for (const Flow& f : flows) {
        const double power = std::pow(base, f.day * kYearPerDay);
        if (power == 0.0) {
            zeroPower = true;
            continue;
        }
        sum += f.value / power;
    }
    return sum;
}

int WholeDays(double from, double to)
{
    return static_cast<int>(std::floor(to - from));
}
} // namespace

double TransactionFlow(const TransactionRecord& t)
{
    switch (t.kind) {
    case kBuy: case kMiscExp: case kCover:
        return -t.amount;
    case kSell: case kDiv: case kIntInc: case kLtCG: case kMtCG: case kStCG: case kMiscInc: case kShort:
        return t.amount;
    // A reinvested distribution is paid out and bought back on the same day: no money moves,
    // and the shares it bought are part of the holding's value at the end.
    case kReinvDiv: case kReinvInt: case kReinvLtCG: case kReinvMtCG: case kReinvStCG:
        return 0.0;
    default:
        return 0.0;
    }
}

namespace {
// The flows of the days that carry money, in day order.
double AnnualizedReturnOfFlows(const std::vector<Flow>& flows)
{
    // Nothing gained and nothing at stake (bought today at cost): no return at all.
    if (flows.empty())
        return 0.0;

    // Brent's root search between -99.9 % and +2000 % a year, run until the rate is known
    // to within kRateTolerance; the cap only guards against a function that never settles.
    constexpr double kRateTolerance = 1e-10;
    constexpr int kMaxIterations = 500;
    bool zero = false;
    double a = -0.999, b = 20.0, c = 0.0, d = 0.0, e = 0.0;
    double fa = Npv(flows, a, zero);
    double fb = Npv(flows, b, zero);
    if (fa * fb > 0.0)
        return MISSING_DOUBLE;
    double fc = fb;
    for (int iter = 0; iter < kMaxIterations; ++iter) {
        if (fb * fc > 0.0) {
            c = a;
            fc = fa;
            d = e = b - a;
        }
        if (std::fabs(fc) < std::fabs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const double tol1 = 2.0 * std::numeric_limits<double>::epsilon() * std::fabs(b) + 0.5 * kRateTolerance;
        const double xm = 0.5 * (c - b);
        if (std::fabs(xm) <= tol1 || fb == 0.0)
            return b;
        if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
            const double s = fb / fa;
            double p, q;
            if (a == c) {
                p = 2.0 * xm * s;
                q = 1.0 - s;
            } else {
                q = fa / fc;
                const double r = fb / fc;
                p = s * (2.0 * xm * q * (q - r) - (b - a) * (r - 1.0));
                q = (q - 1.0) * (r - 1.0) * (s - 1.0);
            }
            if (p > 0.0)
                q = -q;
            p = std::fabs(p);
            const double min1 = 3.0 * xm * q - std::fabs(tol1 * q);
            const double min2 = std::fabs(e * q);
            if (2.0 * p < std::min(min1, min2)) {
                e = d;
                d = p / q;
            } else {
                d = xm;
                e = d;
            }
        } else {
            d = xm;
            e = d;
        }
        a = b;
        fa = fb;
        b += std::fabs(d) > tol1 ? d : std::copysign(tol1, xm);
        fb = Npv(flows, b, zero);
        if (zero || !std::isfinite(fb))
            return MISSING_DOUBLE;
    }
    return MISSING_DOUBLE;  // never settled: no rate is better than a wrong one
}

// The flows of a holding: its transactions' flows and today's worth, each on its day counted
// from `start`, added day by day in the order given as a series of every day adds them; the
// days whose sum is 0 carry nothing. False when a flow falls outside the days 0..n-1.
bool FlowsByDay(std::vector<std::pair<int, double>>& dated, int n, std::vector<Flow>& flows)
{
    // Mostly in date order already; a stable sort would take a buffer each time.
    const auto byDay = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(dated.begin(), dated.end(), byDay))
        std::stable_sort(dated.begin(), dated.end(), byDay);
    flows.clear();
    for (size_t i = 0; i < dated.size();) {
        const int day = dated[i].first;
        if (day < 0 || day >= n)
            return false;
        double sum = 0.0;
        for (; i < dated.size() && dated[i].first == day; ++i)
            sum += dated[i].second;
        if (sum != 0.0)
            flows.push_back({day + 1, sum});
    }
    return true;
}
} // namespace

double ComputeAnnualizedReturn(const double* cf, int n)
{
    // Only the days that carry money matter to the sums; the empty days are skipped.
    std::vector<Flow> flows;
    for (int i = 0; i < n; ++i)
        if (cf[i] != 0.0)
            flows.push_back({i + 1, cf[i]});
    return AnnualizedReturnOfFlows(flows);
}

void PortfolioModel::ComputePositionReturn(int positionIndex)
{
    ComputePositionReturnOf(positionIndex, TransactionsOf(m_positions[positionIndex].positionId), OleFromDateTime(Now()));
}

void PortfolioModel::ComputePositionReturnOf(int positionIndex, std::span<const int> txs, double now)
{
    PositionRecord& p = m_positions[positionIndex];
    p.annualizedReturn = MISSING_VALUE;
    if (IsMissing(p.marketValue) || IsMissing(p.costBasis))
        return;
    const double start = p.firstTransactionDate.date;
    const int days = WholeDays(start, now);
    if (days <= -1)
        return;
    const int n = days + 1;
    // Kept from one holding to the next: no allocation per holding.
    thread_local std::vector<std::pair<int, double>> dated;
    thread_local std::vector<Flow> flows;
    dated.clear();
    for (int ti : txs) {
        const TransactionRecord& t = m_transactions[ti];
        dated.emplace_back(WholeDays(start, t.DateOle()), TransactionFlow(t));
    }
    if (p.assetClass != kEmployeeStockOption && p.quantity != 0.0) {
        if (IsMissing(p.lastPrice))
            return;  // no price: today's worth is unknown
        dated.emplace_back(n - 1, p.quantity * p.lastPrice * ContractMultiplier(p.assetClass));
    }
    if (!FlowsByDay(dated, n, flows))
        return;
    const double r = AnnualizedReturnOfFlows(flows);
    p.annualizedReturn = IsMissing(r) ? MISSING_VALUE : static_cast<float>(r);
}

void PortfolioModel::BuildCashFlowSeries(int accountIndex)
{
    AccountRecord& a = m_accounts[accountIndex];
    a.annualizedReturn = MISSING_DOUBLE;
    // A holding without a price leaves today's worth, and so the return, unknown.
    if (IsMissing(a.securitiesValue) ||
        (accountIndex < static_cast<int>(m_figures.size()) && m_figures[accountIndex].unpricedHoldings > 0))
        return;
    const double now = OleFromDateTime(Now());
    const int days = WholeDays(a.openingDate, now);
    if (days <= -1)
        return;
    const int n = days + 1;
    std::vector<double> cf(static_cast<size_t>(n), 0.0);
    std::unordered_map<int32_t, bool> ofAccount;
    for (const PositionRecord& p : m_positions)
        if (p.accountId == a.id && p.assetClass != kCashClass)
            ofAccount[p.positionId] = true;
    for (const TransactionRecord& t : m_transactions) {
        if (!ofAccount.count(t.positionId))
            continue;
        const int index = WholeDays(a.openingDate, t.DateOle());
        if (index < 0 || index >= n)
            return;
        cf[index] += TransactionFlow(t);
    }
    cf[n - 1] += a.securitiesValue;
    a.annualizedReturn = ComputeAnnualizedReturn(cf.data(), n);
}

double HoldingGain(const PositionRecord& p)
{
    if (p.assetClass == kEmployeeStockOption)
        return CentsOf((p.lastPrice - p.strikePrice) * p.quantity);
    // The amounts the user sees and adds up, so a value shown equal to its cost gains 0.00.
    return CentsOf(CentsOf(p.quantity * p.lastPrice * ContractMultiplier(p.assetClass)) - CentsOf(p.costBasis));
}

double HoldingGainPercent(const PositionRecord& row)
{
    if (IsMissing(row.lastPrice) || IsMissing(row.quantity))
        return MISSING_DOUBLE;
    const double gain = IsMissing(row.unrealizedGain) ? 0.0 : CentsOf(row.unrealizedGain);
    if (row.assetClass == kEmployeeStockOption)
        return gain != 0.0 && row.strikePrice != 0.0 && row.quantity > 0.0
                   ? (row.lastPrice - row.strikePrice) / row.strikePrice * 100.0
                   : 0.0;
    const double cost = IsMissing(row.costBasis) ? 0.0 : CentsOf(row.costBasis);
    return cost != 0.0 ? gain / std::fabs(cost) * 100.0 : 0.0;
}

bool ListsHolding(const PositionRecord& p, bool showSold)
{
    return !p.IsCash() && (p.quantity != 0.0 || showSold);
}

bool ListsAccount(const AccountRecord& a, bool viewAllAccounts)
{
    return !a.isClosed || viewAllAccounts;
}

PortfolioTotals PortfolioModel::RecalculatePortfolio()
{
    return RecalculatePortfolio(Listing{m_showSold, true});
}

PortfolioTotals PortfolioModel::RecalculatePortfolio(const Listing& listing)
{
    const ReadSteps::Within step(ReadSteps::Recalculation);
    m_figures.assign(m_accounts.size(), AccountFigures{});
    std::unordered_map<int32_t, int> accountIndex;
    for (int i = 0; i < static_cast<int>(m_accounts.size()); ++i)
        accountIndex[m_accounts[i].id] = i;  // as FindAccount: the last account of an id
    // The transactions by holding, each holding's in the order of the table: two arrays,
    // not a list per holding.
    std::vector<std::pair<int32_t, int>> byHolding(m_transactions.size());
    for (int i = 0; i < static_cast<int>(m_transactions.size()); ++i)
        byHolding[size_t(i)] = {m_transactions[size_t(i)].positionId, i};
    std::sort(byHolding.begin(), byHolding.end());
    std::vector<int32_t> holdingOf(byHolding.size());
    std::vector<int> txOf(byHolding.size());
    for (size_t i = 0; i < byHolding.size(); ++i)
        std::tie(holdingOf[i], txOf[i]) = byHolding[i];
    const double now = OleFromDateTime(Now());

    for (AccountRecord& a : m_accounts) {
        a.totalValue = a.securitiesValue = a.todaysGain = a.commissions = a.costBasis = 0.0;
        a.realizedGain = a.unrealizedGain = a.totalReturnPercent = 0.0;
    }
    // An account adds its holdings' amounts as the grid shows them, in whole cents, so that
    // its totals are exactly what a user adds up from the rows.
    struct Sums {
        CentsTotal securitiesValue, todaysGain, commissions, costBasis, realizedGain, unrealizedGain;
    };
    std::vector<Sums> sums(m_accounts.size());

    // Every holding is valued, listed or not: the summary report, the alerts, the ticker and
    // the grouped rows read its figures. The holdings its account lists add to it, whether
    // the account is folded in the grid or not.
    for (int k = 0; k < static_cast<int>(m_positions.size()); ++k) {
        PositionRecord& p = m_positions[k];
        const auto it = accountIndex.find(p.accountId);
        if (it == accountIndex.end())
            continue;
        Sums& sum = sums[it->second];
        AccountFigures& fig = m_figures[it->second];
        if (p.IsCash()) {
            fig.cashPositionIndex = k;
            continue;
        }
        const double m = ContractMultiplier(p.assetClass);
        const bool priced = !IsMissing(p.lastPrice) && !IsMissing(p.quantity);
        if (!IsMissing(p.change) && !IsMissing(p.quantity))
            p.todaysGain = p.quantity * p.change * m;
        else
            p.todaysGain = 0.0;
        if (priced)
            p.marketValue = p.assetClass == kEmployeeStockOption ? 0.0 : p.quantity * p.lastPrice * m;
        // Shares without a price keep the value they last had (0 for a holding never priced)
        // and the account adds it, so its totals always show; the holding's own cells stay
        // empty (PortfolioGrid) so the user sees which one lacks a price.
        if (p.HeldWithoutPrice())
            fig.unpricedHoldings++;
        if (priced)
            p.unrealizedGain = HoldingGain(p);
        const auto [first, last] = std::equal_range(holdingOf.begin(), holdingOf.end(), p.positionId);
        ComputePositionReturnOf(k, std::span<const int>(txOf).subspan(size_t(first - holdingOf.begin()), size_t(last - first)), now);
        if (!ListsHolding(p, listing.showSold))
            continue;
        // Percentages of cost are taken of the cost as shown, so they agree with the amounts.
        const double cost = CentsOf(p.costBasis);
        fig.sumAbsCost += std::fabs(cost);
        sum.costBasis.Add(cost);
        sum.realizedGain.Add(p.realizedGain);
        sum.commissions.Add(p.commissions);
        sum.todaysGain.Add(p.todaysGain);
        if (!IsMissing(p.marketValue))
            sum.securitiesValue.Add(p.marketValue);
        sum.unrealizedGain.Add(p.unrealizedGain);
    }

    PortfolioTotals tot;
    Sums all;
    CentsTotal allValue;
    for (size_t i = 0; i < m_accounts.size(); ++i) {
        AccountRecord& a = m_accounts[i];
        AccountFigures& fig = m_figures[i];
        a.securitiesValue = sums[i].securitiesValue.Value();
        a.todaysGain = sums[i].todaysGain.Value();
        a.commissions = sums[i].commissions.Value();
        a.costBasis = sums[i].costBasis.Value();
        a.realizedGain = sums[i].realizedGain.Value();
        a.unrealizedGain = sums[i].unrealizedGain.Value();
        if (fig.sumAbsCost != 0.0)
            a.totalReturnPercent = (a.unrealizedGain + a.realizedGain) / fig.sumAbsCost * 100.0;
        fig.cashCounted = a.tracksCash != 0 && fig.cashPositionIndex >= 0;
        // An account that keeps no cash holding shows its securities alone; its stored
        // balance stays as the replay left it.
        CentsTotal value;
        value.Add(a.securitiesValue);
        if (fig.cashCounted)
            value.Add(a.cashBalance);
        a.totalValue = value.Value();
        const double divisor = fig.cashCounted ? fig.sumAbsCost : a.unrealizedGain + fig.sumAbsCost - a.todaysGain;
        fig.todaysPercent = divisor != 0.0 ? a.todaysGain / divisor * 100.0 : 0.0;

        if (!ListsAccount(a, listing.viewAllAccounts))
            continue;  // not in the grid, so in no total
        allValue.Add(a.totalValue);
        all.securitiesValue.Add(a.securitiesValue);
        all.todaysGain.Add(a.todaysGain);
        all.commissions.Add(a.commissions);
        all.costBasis.Add(a.costBasis);
        all.realizedGain.Add(a.realizedGain);
        all.unrealizedGain.Add(a.unrealizedGain);
        tot.sumAbsCost += fig.sumAbsCost;
    }
    tot.totalValue = allValue.Value();
    tot.securitiesValue = all.securitiesValue.Value();
    tot.todaysGain = all.todaysGain.Value();
    tot.commissions = all.commissions.Value();
    tot.costBasis = all.costBasis.Value();
    tot.realizedGain = all.realizedGain.Value();
    tot.unrealizedGain = all.unrealizedGain.Value();
    if (tot.sumAbsCost != 0.0) {
        tot.totalReturnPercent = (tot.unrealizedGain + tot.realizedGain) / tot.sumAbsCost * 100.0;
        tot.todaysPercent = tot.todaysGain / tot.sumAbsCost * 100.0;
    }
    return tot;
}

} // namespace portfolio

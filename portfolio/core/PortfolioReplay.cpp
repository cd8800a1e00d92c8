// Transaction replay and lot relief: a holding's quantity, cost, realised gain, income
// and commissions, and its effect on the account's cash, are rebuilt by replaying its
// transactions in key order. Money moves by the totals the transactions list, to the cent:
// a purchase, sale, short or cover books its figures' total to the cent, the cost of its
// lot is that total and a sale's gain is reckoned from it, so the cash view of a holding
// (realizedGain + income - costBasis, costBasis alone for the "<CASH>" holding) is the sum
// of what its transactions list.
#include "portfolio/core/PortfolioModel.h"
#include "portfolio/core/TransactionEntry.h"

#include "platform/core/Prompts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace portfolio {

struct PortfolioModel::Replay {
    PositionRecord& p;
    double& cash;
    std::vector<TransactionRecord>& tx;
    const std::vector<int>& order;
    double m;
    bool shortFound = false;

    void SnapQuantity()
    {
        if (std::fabs(p.quantity) < 0.0001)
            p.quantity = 0.0;
    }

    void Reset()
    {
        p.realizedGain = p.commissions = p.quantity = p.costBasis = p.unrealizedGain = p.income = p.averageCost = 0.0;
    }

    void ApplyQuantity(TransactionRecord& t, bool add)
    {
        if (add) {
            if (t.kind != kCover) {
                t.openQuantity = t.quantity;
                t.adjustmentFactor = 1.0;
            }
            p.quantity += t.quantity;
            SnapQuantity();
            return;
        }
        t.openQuantity = t.quantity;
        t.adjustmentFactor = 1.0;
        p.quantity -= t.quantity;
        SnapQuantity();
        if (t.kind != kShort && p.quantity < 0.0 && !shortFound) {
            shortFound = true;
            t.sequence = -1;
        }
    }

    bool PricedByEntry() const
    {
        return std::strncmp(p.ticker, "<NONE>", sizeof p.ticker) == 0 || p.assetClass == kCertificateOfDeposit
            || p.assetClass == kMoneyMarket;
    }

    // The total a purchase, sale, short or cover lists and moves money by: its figures'
    // total to the cent.
    double ListedTotal(const TransactionRecord& t) const
    {
        return CentsOf(EntryTotal(t.kind, p.assetClass, t.quantity, t.price, t.commission));
    }

    double PostAmount(TransactionRecord& t, double gain, bool opening)
    {
        const double c = t.price * t.quantity * m;
        double x;
        if (opening) {
            const bool traded = t.kind == kBuy || t.kind == kShort || IsReinvestKind(t.kind);
            if (t.kind == kShort) {
                x = ListedTotal(t);
                p.costBasis -= x;
            } else {
                x = traded ? ListedTotal(t) : c + t.commission;
                p.costBasis += x;
            }
            // Holdings without quotes take their price from the purchases; income postings
            // carry no price and leave it alone.
            const bool opensLot = t.kind == kBuy || t.kind == kShort || IsReinvestKind(t.kind);
            if (opensLot && PricedByEntry())
                p.lastPrice = t.price;
            return x;
        }
        if (t.kind == kCover) {
            x = c + t.commission + gain;
            p.costBasis += x;
        } else {
            x = c - (gain + t.commission);
            p.costBasis -= x;
        }
        p.realizedGain += gain;
        return x;
    }

    void UpdateAverageCost()
    {
        p.averageCost = p.quantity != 0.0 ? p.costBasis / (p.quantity * m) : 0.0;
    }

    void Close(const TransactionRecord& t)
    {
        UpdateAverageCost();
        p.commissions += t.commission;
    }

    // Whether an earlier transaction is a lot that a transaction closing `lotKind` relieves:
    // shares bought and shares bought with a reinvested distribution are one pool.
    static bool IsLotOf(const TransactionRecord& lot, int32_t lotKind)
    {
        if (lotKind == kBuy)
            return lot.kind == kBuy || IsReinvestKind(lot.kind);
        return lot.kind == lotKind;
    }

    // What a lot cost (or, for a short, brought in) as a whole: the total it listed, or
    // for shares vested, which move no money, their figures.
    double LotValue(const TransactionRecord& lot) const
    {
        const double whole = EntryTotal(lot.kind, p.assetClass, lot.quantity, lot.price, lot.commission);
        return lot.kind == kVest ? whole : CentsOf(whole);
    }

    // Relieves earlier lots of `lotKind` first in, first out: each share relieved takes its
    // part of its lot's value (the commission included, so that it is charged once over
    // the lot's life). The gain is the sale's price for the shares relieved, less those
    // parts and the sale's commission, reversed for short lots.
    double RelieveLots(int at, int32_t lotKind, const TransactionRecord& s, double mult, double sign)
    {
        double r = s.quantity;
        double gain = 0.0;
        for (int k = 0; k < at && r > 0.0 && !shortFound; ++k) {
            TransactionRecord& lot = tx[order[k]];
            if (!IsLotOf(lot, lotKind) || lot.openQuantity == 0.0)
                continue;
            const double f = lot.openQuantity;
            const double h = lot.adjustmentFactor;
            auto part = [&](double relieved) {
                return lot.quantity != 0.0 ? LotValue(lot) * std::fabs(relieved * h / lot.quantity) : 0.0;
            };
            if (r > f) {
                gain += sign * (f * s.price * mult - part(f));
                lot.openQuantity = 0.0;
                r -= f;
            } else {
                lot.openQuantity = f - r;
                gain += sign * (r * s.price * mult - part(r)) - s.commission;
                r = 0.0;
            }
        }
        return gain;
    }

    // A sale or cover moves the cash by the total it lists; what rounding that total to the
    // cent adds or takes is part of its gain, the cost relieved stays as the lots give it.
    void BookClosing(const TransactionRecord& t, double figuresTotal, double sign)
    {
        const double listed = ListedTotal(t);
        p.realizedGain += sign * (listed - figuresTotal);
        cash += sign * listed;
    }

    void Apply(int at)
    {
        TransactionRecord& t = tx[order[at]];
        const double a = t.amount;
        switch (t.kind) {
        case kBuy: {
            ApplyQuantity(t, true);
            cash -= PostAmount(t, 0.0, true);
            Close(t);
            break;
        }
        case kSell: {
            const double g = RelieveLots(at, kBuy, t, m, 1.0);
            ApplyQuantity(t, false);
            PostAmount(t, g, false);
            BookClosing(t, t.price * t.quantity * m - t.commission, 1.0);
            p.commissions += t.commission;
            UpdateAverageCost();
            break;
        }
        case kDiv: case kIntInc: case kLtCG: case kMtCG: case kStCG: case kMiscInc:
            p.income += a;
            cash += a;
            PostAmount(t, 0.0, true);
            break;
        case kExercise: {
            const double g = RelieveLots(at, kVest, t, 1.0, 1.0);
            ApplyQuantity(t, false);
            p.realizedGain += g;
            cash += g;
            p.commissions += t.commission;
            break;
        }
        case kExpire:
            for (int k = 0; k < at; ++k) {
                TransactionRecord& lot = tx[order[k]];
                if (lot.kind == kVest && lot.openQuantity != 0.0)
                    lot.openQuantity = 0.0;
            }
            p.quantity = 0.0;
            break;
        case kGrant:
            break;
        case kMargnInt: case kWithdr:
            cash -= a;
            PostAmount(t, 0.0, false);
            break;
        case kMiscExp:
            p.income -= a;
            cash -= a;
            PostAmount(t, 0.0, false);
            break;
        case kReinvDiv: case kReinvInt: case kReinvLtCG: case kReinvMtCG: case kReinvStCG: {
            // The distribution buys shares at once: it is income and cost alike, and the
            // cash balance does not move.
            ApplyQuantity(t, true);
            p.income += PostAmount(t, 0.0, true);
            Close(t);
            break;
        }
        case kRetCap:
            p.costBasis -= a;
            cash += a;
            UpdateAverageCost();
            break;
        case kAddShrs:
            ApplyQuantity(t, true);
            UpdateAverageCost();
            break;
        case kRemShrs:
            ApplyQuantity(t, false);
            UpdateAverageCost();
            break;
        case kShort:
            ApplyQuantity(t, false);
            cash += PostAmount(t, 0.0, true);
            Close(t);
            break;
        case kCover: {
            const double g = RelieveLots(at, kShort, t, m, -1.0);
            ApplyQuantity(t, true);
            PostAmount(t, g, false);
            BookClosing(t, t.price * t.quantity * m + t.commission, -1.0);
            p.commissions += t.commission;
            UpdateAverageCost();
            break;
        }
        case kVest:
            if (t.quantity > 0.0) {
                for (int k = 0; k < at && !shortFound; ++k) {
                    const TransactionRecord& g = tx[order[k]];
                    if (g.kind == kGrant)
                        t.price = g.price;
                }
            }
            ApplyQuantity(t, true);
            break;
        case kSplit: {
            if (t.quantity > 0.0)
                t.amount = t.price / t.quantity;
            const double ratio = t.amount;
            if (ratio == 0.0 || !std::isfinite(ratio))
                break;  // refused when entered; an old file's zero ratio changes nothing
            // Every open lot follows the split: bought, reinvested and short alike.
            for (int k = 0; k < at; ++k) {
                TransactionRecord& lot = tx[order[k]];
                if ((IsLotOf(lot, kBuy) || lot.kind == kShort) && lot.openQuantity != 0.0) {
                    lot.openQuantity /= ratio;
                    lot.adjustmentFactor *= ratio;
                }
            }
            p.quantity /= ratio;
            SnapQuantity();
            UpdateAverageCost();
            break;
        }
        case kDeposit: case kMiscCsh:
            cash += a;
            PostAmount(t, 0.0, true);
            break;
        default:
            break;
        }
    }
};

double PortfolioModel::CashEffect(const PositionRecord& p)
{
    return p.IsCash() ? p.costBasis : p.realizedGain + p.income - p.costBasis;
}

double PortfolioModel::BookedCash(int positionIndex) const
{
    const PositionRecord& p = m_positions[positionIndex];
    const auto it = m_bookedCash.find(p.positionId);
    return it != m_bookedCash.end() ? it->second : CashEffect(p);
}

double PortfolioModel::BookedCashOfAccount(int32_t accountId) const
{
    double cash = 0.0;
    for (int i = 0; i < static_cast<int>(m_positions.size()); ++i)
        if (m_positions[i].accountId == accountId)
            cash += BookedCash(i);
    return cash;
}

bool PortfolioModel::ReplayOnce(int positionIndex, const std::vector<int>& txs, double& cash)
{
    PositionRecord& p = m_positions[positionIndex];
    Replay r{p, cash, m_transactions, txs, ContractMultiplier(p.assetClass)};
    r.Reset();
    for (int k = 0; k < static_cast<int>(txs.size()); ++k)
        r.Apply(k);
    return r.shortFound;
}

void PortfolioModel::RemoveFlaggedTransactions()
{
    std::erase_if(m_transactions, [](const TransactionRecord& t) { return t.sequence == -1; });
}

void PortfolioModel::ReplayPosition(int positionIndex, bool undoCash, bool bookCash, bool fromApply,
                                    const std::vector<int>* prebuilt)
{
    if (positionIndex < 0 || positionIndex >= static_cast<int>(m_positions.size()))
        return;
    const int a = FindAccount(m_positions[positionIndex].accountId);
    double unbooked = 0.0;
    double& cash = (a >= 0 && bookCash) ? m_accounts[a].cashBalance : unbooked;
    const int32_t id = m_positions[positionIndex].positionId;
    std::vector<int> own;
    if (!prebuilt) {
        SortTransactions();
        own = TransactionsOf(id);
    }
    // A holding whose account is gone keeps no figures.
    const std::vector<int> none;
    const std::vector<int>& txs = a < 0 ? none : (prebuilt ? *prebuilt : own);

    // What the holding put into the cash before is taken out as it was booked, not as its
    // figures would give it again: a replay that changes nothing moves the balance by
    // nothing, however often it runs.
    const double before = undoCash ? BookedCash(positionIndex) : 0.0;
    // The holding's effect on cash is replayed apart and booked once its transactions
    // stand: the passing figures of a refused entry (a sale of 1e15 shares) never go
    // through the balance, where taking them out again would leave a residue.
    double effect = 0.0;
    bool shortFound = ReplayOnce(positionIndex, txs, effect);
    while (shortFound) {
        if (fromApply) {
            const QString ticker = m_positions[positionIndex].Ticker().trimmed();
            prompts::Show(QStringLiteral("This transaction for %1 will result in a short position (negative share balance)\n"
                                         "at some point. Transaction will be ignored. Please review and adjust your transactions.")
                              .arg(ticker));
        } else {
            prompts::Show(QStringLiteral("This transaction will result in a short position (negative share balance)\n"
                                         "at some point. Please review and adjust your transactions."));
        }
        // One offending transaction goes per pass; the holding is replayed without it.
        RemoveFlaggedTransactions();
        own = TransactionsOf(id);
        fromApply = false;
        effect = 0.0;
        shortFound = ReplayOnce(positionIndex, own, effect);
    }
    m_bookedCash[id] = effect;
    cash += effect - before;
}

void PortfolioModel::CheckShortPosition(int positionIndex)
{
    ReplayPosition(positionIndex, true, true, false, nullptr);
}

void PortfolioModel::ApplyTransactions(int positionIndex, bool undoCash, const std::vector<int>* transactions)
{
    ReplayPosition(positionIndex, undoCash, true, true, transactions);
}

namespace {
std::unordered_map<int32_t, std::vector<int>> IndexByPosition(const std::vector<TransactionRecord>& tx)
{
    std::unordered_map<int32_t, std::vector<int>> map;
    for (int i = 0; i < static_cast<int>(tx.size()); ++i)
        map[tx[i].positionId].push_back(i);
    return map;
}
} // namespace

void PortfolioModel::RecalculateAllPositions()
{
    for (AccountRecord& a : m_accounts)
        a.cashBalance = 0.0;
    SortTransactions();
    auto map = IndexByPosition(m_transactions);
    const std::vector<int> none;
    for (int i = 0; i < static_cast<int>(m_positions.size()); ++i) {
        const size_t before = m_transactions.size();
        const auto it = map.find(m_positions[i].positionId);
        ApplyTransactions(i, false, it == map.end() ? &none : &it->second);
        if (m_transactions.size() != before)
            map = IndexByPosition(m_transactions);
    }
}

bool PortfolioModel::SettleCashBalances()
{
    const bool rebuild = std::any_of(m_accounts.begin(), m_accounts.end(),
                                     [](const AccountRecord& a) { return a.cashBalance == 0.0 && a.tracksCash == 1; });
    if (rebuild)
        RecalculateAllPositions();
    else
        ReplayHoldingFigures();
    return rebuild;
}

void PortfolioModel::ReplayHoldingFigures()
{
    SortTransactions();
    const auto map = IndexByPosition(m_transactions);
    for (int i = 0; i < static_cast<int>(m_positions.size()); ++i) {
        const auto it = map.find(m_positions[i].positionId);
        if (it == map.end() || FindAccount(m_positions[i].accountId) < 0)
            continue;  // a holding without transactions keeps the figures it was given
        // A history that goes short is left as the file has it, transactions and figures
        // alike, until the user next changes that holding and sees why.
        const PositionRecord saved = m_positions[i];
        std::vector<int32_t> sequences;
        for (int ti : it->second)
            sequences.push_back(m_transactions[ti].sequence);
        // The balance stays as saved; what the transactions put into it is noted, so
        // that the next change of the holding moves it by that change alone.
        double effect = 0.0;
        const bool goesShort = ReplayOnce(i, it->second, effect);
        m_bookedCash[m_positions[i].positionId] = effect;
        if (goesShort) {
            m_positions[i] = saved;
            for (size_t k = 0; k < sequences.size(); ++k)
                m_transactions[it->second[k]].sequence = sequences[k];
        }
    }
}

} // namespace portfolio

/*
 * Holds the portfolio's accounts, holdings and transactions in three flat tables tied by ids: a
 * transaction names its holding by positionId, a holding names its account by accountId. Limits
 * and texts are checked before a record is added, so a refused addition leaves the tables as they
 * were. Entering or changing a transaction builds its sort key, widens the stored date ranges and
 * then runs CheckShortPosition on the holding. Deletions also remove the dependent records and
 * shift the table indexes, so an index kept from before a deletion may name another record.
 */
#include "portfolio/core/PortfolioModel.h"

#include "platform/core/Prompts.h"
#include "platform/core/Text1252.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace portfolio {

namespace {
const char* const kLimitCaption = "Message";

// The text goes to the prompt before the failed Result is returned, so a caller that gets this
// failure need not show it again. The index guards further down use Result::Fail directly and show
// nothing.
Result Refuse(const QString& text, const QString& caption)
{
    prompts::Show(text, caption);
    return Result::Fail(text);
}

// A function-local static: one sound is shared by every model in the process, and it stays empty
// until SetBeep installs one.
std::function<void()>& Beep()
{
    static std::function<void()> beep;
    return beep;
}
} // namespace

// Hands back the sound that was installed before, so a caller can put it back afterwards.
std::function<void()> PortfolioModel::SetBeep(std::function<void()> beep) { return std::exchange(Beep(), std::move(beep)); }

bool PortfolioModel::BeepInstalled() { return bool(Beep()); }

Result RefuseUnencodable(const QString& text)
{
    const QString bad = text1252::Unencodable(text);
    if (bad.isEmpty())
        return Result::Ok();
    // The two-argument arg() fills both places in one pass, so a "%2" typed by the user inside the
    // text is not itself replaced.
    return Refuse(QStringLiteral("\"%1\" holds characters that cannot be saved: %2\nPlease use the letters, digits and signs "
                                 "of Western European languages only.")
                      .arg(text, bad),
                  QString::fromLatin1(kLimitCaption));
}

PortfolioModel::PortfolioModel() : m_clock([] { return QDateTime::currentDateTime(); }) {}

void PortfolioModel::Clear()
{
    m_accounts.clear();
    m_positions.clear();
    m_transactions.clear();
    m_figures.clear();
    m_bookedCash.clear();
    m_nextAccountId = 0;
    m_nextPositionId = 0;
    m_nextKeyNumber = 0;
    // NoteTransactionDate only ever lowers this date, so it must restart at the "none yet" mark;
    // with 0 no ordinary date would be earlier and the first transaction would never be noted.
    m_firstTransaction = kOleNoTransactionYet;
    m_saveRefused = false;
    m_typedOverQuotes.clear();
}

void PortfolioModel::NoteTypedOverQuote(int positionIndex)
{
    if (positionIndex >= 0 && positionIndex < static_cast<int>(m_positions.size()))
        m_typedOverQuotes.insert(m_positions[size_t(positionIndex)].positionId);
}

Result PortfolioModel::AddAccount(const QString& name)
{
    if (static_cast<int>(m_accounts.size()) >= kMaxAccounts)
        return Refuse(QStringLiteral("Maximum number of accounts per portfolio is 100"), QString::fromLatin1(kLimitCaption));
    // Checked before an id is drawn, so a refused name uses up no account id.
    if (Result r = RefuseUnencodable(name); !r)
        return r;
    AccountRecord a;
    a.id = m_nextAccountId++;
    a.SetName(name);
    m_accounts.push_back(a);
    return Result::Ok();
}

// Appends a bare record only; CreatePosition then gives it the ticker, the asset class and,
// through AssignPositionId, its id.
Result PortfolioModel::AddPosition(int32_t accountId)
{
    if (static_cast<int>(m_positions.size()) >= kMaxPositions)
        return Refuse(QStringLiteral("Maximum number of securities is 10,000"), QString::fromLatin1(kLimitCaption));
    m_positions.push_back(NewPositionRecord(accountId, OleFromDateTime(Now())));
    return Result::Ok();
}

int32_t PortfolioModel::AssignPositionId(int positionIndex)
{
    // The new record is already in the table and counted by size(). In an empty model the first
    // holding gets max(0, 1) = 1 and the next max(2, 2) = 2. After deletions the counter is the
    // larger: with 3 records and a counter of 6 the id is 6, so the id of a deleted holding is not
    // given out again.
    const int32_t id = std::max<int32_t>(m_nextPositionId, static_cast<int32_t>(m_positions.size()));
    m_positions[positionIndex].positionId = id;
    m_nextPositionId = id + 1;
    m_bookedCash.erase(id);  // a new holding has put nothing into the cash yet
    return id;
}

int PortfolioModel::CreatePosition(int32_t accountId, const QString& ticker, int32_t assetClass)
{
    // The ticker is tested first, so a refused one adds no record. Callers must test for -1 before
    // using the result as an index.
    if (!RefuseUnencodable(ticker) || !AddPosition(accountId))
        return -1;
    const int index = static_cast<int>(m_positions.size()) - 1;
    PositionRecord& p = m_positions[index];
    p.SetTicker(ticker.trimmed().toUpper());
    p.assetClass = assetClass;
    AssignPositionId(index);
    return index;
}

int PortfolioModel::FindAccount(int32_t id) const
{
    // Searches from the end, so if two accounts shared an id the later one would be found.
    for (int i = static_cast<int>(m_accounts.size()) - 1; i >= 0; --i)
        if (m_accounts[i].id == id)
            return i;
    return -1;
}

int PortfolioModel::FindPosition(int32_t positionId) const
{
    for (int i = 0; i < static_cast<int>(m_positions.size()); ++i)
        if (m_positions[i].positionId == positionId)
            return i;
    return -1;
}

// Ranges only widen here: a first date moves back, a last date moves forward. Deleting a
// transaction or moving it to a later date does not narrow them again.
void PortfolioModel::NoteTransactionDate(PositionRecord& p, double d)
{
    if (d < m_firstTransaction)
        m_firstTransaction = d;
    if (d < p.firstTransactionDate.date)
        p.firstTransactionDate = MakeOle(d);
    for (AccountRecord& a : m_accounts)
        if (a.id == p.accountId && d < a.openingDate)
            a.openingDate = d;
    if (d > p.lastTransactionDate.date)
        p.lastTransactionDate = MakeOle(d);
}

Result PortfolioModel::AddTransaction(int positionIndex, const TransactionEntry& entry)
{
    if (positionIndex < 0 || positionIndex >= static_cast<int>(m_positions.size()))
        return Result::Fail(QStringLiteral("No investment is selected."));
    PositionRecord& p = m_positions[positionIndex];

    int32_t kind = entry.kind;
    if (m_convertShorts) {
        // A Quicken history records shorts as plain sells and covers as buys.
        if (kind == kSell && !(p.quantity > 0.0))
            kind = kShort;
        else if (kind == kBuy && p.quantity < 0.0)
            kind = kCover;
    }
    if (static_cast<int>(m_transactions.size()) >= kMaxTransactions)
        return Refuse(QStringLiteral("Maximum number of transactions is 10,000"), QString::fromLatin1(kLimitCaption));
    if (kind == kSplit) {
        // With a quantity the ratio is price divided by quantity, so 3 and 2 give 1.5; without
        // one, the amount is the ratio itself. Zero, infinite and NaN ratios are refused before
        // anything is stored.
        const double ratio = entry.quantity > 0.0 ? entry.price / entry.quantity : entry.amount;
        if (ratio == 0.0 || !std::isfinite(ratio))
            return Refuse(QStringLiteral("The split ratio cannot be 0. Please enter the new shares and the old shares of the split."),
                          QString::fromLatin1(kLimitCaption));
    }

    TransactionRecord t;
    t.positionId = p.positionId;
    t.kind = kind;
    t.year = entry.date.year();
    t.month = entry.date.month();
    t.day = entry.date.day();
    t.quantity = entry.quantity;
    t.price = entry.price;
    t.commission = entry.commission;
    t.amount = entry.amount;
    t.adjustmentFactor = 1.0;
    t.importedValue = 0;
    t.importedValue2 = MISSING_INT32;
    t.sequence = MISSING_INT32;
    t.openQuantity = t.quantity;
    // The counter gives each new entry its own key number, which later key rebuilds pass on
    // unchanged.
    BuildSortKey(t, p.accountId, m_nextKeyNumber++);
    m_transactions.push_back(t);
    NoteTransactionDate(p, OleFromDate(entry.date));

    CheckShortPosition(positionIndex);
    return Result::Ok();
}

// Takes the kind as given, without the conversion of shorts that AddTransaction makes, and refuses
// a bad split before touching the record.
Result PortfolioModel::UpdateTransaction(int transactionIndex, const TransactionEntry& entry)
{
    if (transactionIndex < 0 || transactionIndex >= static_cast<int>(m_transactions.size()))
        return Result::Fail(QStringLiteral("No transaction is selected."));
    if (entry.kind == kSplit) {
        const double ratio = entry.quantity > 0.0 ? entry.price / entry.quantity : entry.amount;
        if (ratio == 0.0 || !std::isfinite(ratio))
            return Refuse(QStringLiteral("The split ratio cannot be 0. Please enter the new shares and the old shares of the split."),
                          QString::fromLatin1(kLimitCaption));
    }
    TransactionRecord& t = m_transactions[transactionIndex];
    t.kind = entry.kind;
    t.year = entry.date.year();
    t.month = entry.date.month();
    t.day = entry.date.day();
    t.quantity = entry.quantity;
    t.price = entry.price;
    t.commission = entry.commission;
    t.amount = entry.amount;
    const int p = FindPosition(t.positionId);
    // The account id and date go into the key, so it is rebuilt after the new date is set; the
    // entry keeps its key number. A transaction whose holding is not found is keyed under account
    // 0.
    BuildSortKey(t, p >= 0 ? m_positions[p].accountId : 0, t.keyNumber);
    if (p >= 0) {
        NoteTransactionDate(m_positions[p], OleFromDate(entry.date));
        CheckShortPosition(p);
    }
    return Result::Ok();
}

void PortfolioModel::DeleteTransaction(int transactionIndex)
{
    if (transactionIndex < 0 || transactionIndex >= static_cast<int>(m_transactions.size()))
        return;
    // The holding must be looked up before the erase, since afterwards this index names the next
    // transaction or none.
    const int p = FindPosition(m_transactions[transactionIndex].positionId);
    m_transactions.erase(m_transactions.begin() + transactionIndex);
    if (p >= 0)
        CheckShortPosition(p);
}

// Sorts by the keys as they stand. A key that disagrees with its date sounds the beep, if one is
// installed; RebuildSortKeys is what renews the keys.
void PortfolioModel::SortTransactions()
{
    const bool stale = !std::all_of(m_transactions.begin(), m_transactions.end(), SortKeyMatchesDate);
    // Each entry replays its holding and sorts again: mostly the table is in order already,
    // and a stable sort of it would still move every record.
    const auto before = [](const TransactionRecord& a, const TransactionRecord& b) { return CompareTransactions(a, b) < 0; };
    if (!std::is_sorted(m_transactions.begin(), m_transactions.end(), before))
        std::stable_sort(m_transactions.begin(), m_transactions.end(), before);
    if (stale && Beep())
        Beep()();
}

void PortfolioModel::RebuildSortKeys()
{
    // Mapping holding to account once spares a search of the holdings for each transaction.
    // emplace keeps the first holding of a repeated id, the same one FindPosition returns.
    std::unordered_map<int32_t, int32_t> accountOf;
    for (const PositionRecord& p : m_positions)
        accountOf.emplace(p.positionId, p.accountId);
    for (TransactionRecord& t : m_transactions) {
        const auto it = accountOf.find(t.positionId);
        BuildSortKey(t, it == accountOf.end() ? 0 : it->second, t.keyNumber);
    }
}

// Makes each account's id equal its index: after the middle one of 0, 1, 2 is deleted, account 2
// becomes 1 and its holdings follow.
void PortfolioModel::RenumberAccounts()
{
    // Map from the old ids in one pass: renumbering in place would move a holding twice
    // when one account's new id is another account's old one.
    std::vector<int32_t> oldAccount(m_positions.size());
    for (size_t k = 0; k < m_positions.size(); ++k)
        oldAccount[k] = m_positions[k].accountId;
    std::vector<bool> moved(m_positions.size(), false);
    for (size_t i = 0; i < m_accounts.size(); ++i) {
        for (size_t k = 0; k < m_positions.size(); ++k) {
            // Compares with the saved old id, not the one just written. The moved flag lets the
            // first of two accounts with the same id keep the holdings.
            if (!moved[k] && oldAccount[k] == m_accounts[i].id) {
                m_positions[k].accountId = static_cast<int32_t>(i);
                moved[k] = true;
            }
        }
        m_accounts[i].id = static_cast<int32_t>(i);
    }
    m_nextAccountId = static_cast<int32_t>(m_accounts.size());
    // Must come last, because the keys are built from the account ids just changed.
    RebuildSortKeys();
}

void PortfolioModel::DeletePosition(int positionIndex)
{
    if (positionIndex < 0 || positionIndex >= static_cast<int>(m_positions.size()))
        return;
    const PositionRecord& p = m_positions[positionIndex];
    const int a = FindAccount(p.accountId);
    if (a >= 0) {
        // The holding's whole effect on cash goes, income included.
        m_accounts[a].cashBalance -= BookedCash(positionIndex);
    }
    // Copied because p refers into the table and no longer names this holding once it is erased.
    const int32_t id = p.positionId;
    m_bookedCash.erase(id);
    std::erase_if(m_transactions, [id](const TransactionRecord& t) { return t.positionId == id; });
    m_positions.erase(m_positions.begin() + positionIndex);
}

void PortfolioModel::DeleteAccount(int accountIndex)
{
    if (accountIndex < 0 || accountIndex >= static_cast<int>(m_accounts.size()))
        return;
    const int32_t id = m_accounts[accountIndex].id;
    // Transactions carry no account id, so the holdings' ids are gathered before the holdings go.
    // No cash is taken back, as the balance goes with the account.
    std::vector<int32_t> gone;
    for (const PositionRecord& p : m_positions)
        if (p.accountId == id) {
            gone.push_back(p.positionId);
            m_bookedCash.erase(p.positionId);
        }
    std::erase_if(m_transactions, [&gone](const TransactionRecord& t) {
        return std::find(gone.begin(), gone.end(), t.positionId) != gone.end();
    });
    std::erase_if(m_positions, [id](const PositionRecord& p) { return p.accountId == id; });
    m_accounts.erase(m_accounts.begin() + accountIndex);
    RenumberAccounts();
}

std::vector<int> PortfolioModel::TransactionsOf(int32_t positionId) const
{
    std::vector<int> out;
    for (int i = 0; i < static_cast<int>(m_transactions.size()); ++i)
        if (m_transactions[i].positionId == positionId)
            out.push_back(i);
    return out;
}

// Adds a finished record as it stands: no limit check, no conversion of shorts and no
// CheckShortPosition, which are left to the caller. An index outside the holdings skips the dates
// and keys the record under account 0.
void PortfolioModel::AppendTransactionRecord(int positionIndex, const TransactionRecord& t)
{
    m_transactions.push_back(t);
    // Numbering follows the table size: the first record appended to an empty table gets 2 and
    // leaves the counter at 3, the second gets 3.
    m_nextKeyNumber = static_cast<int32_t>(m_transactions.size()) + 1;
    TransactionRecord& added = m_transactions.back();
    int32_t accountId = 0;
    if (positionIndex >= 0 && positionIndex < static_cast<int>(m_positions.size())) {
        NoteTransactionDate(m_positions[positionIndex], added.DateOle());
        accountId = m_positions[positionIndex].accountId;
    }
    BuildSortKey(added, accountId, m_nextKeyNumber++);
}

} // namespace portfolio

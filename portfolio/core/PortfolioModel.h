#pragma once
// The portfolio as data: the account, holding and transaction tables, the routines
// that add to them, the transaction replay that derives every holding's figures, the
// recalculation of values and totals, and loading and saving the portfolio file and
// the quote cache. No widgets: the portfolio window wraps one of these.
//
// Operations that the user sees fail (limits, the short-position check, a split of
// ratio 0, a failed save) show their message through the prompt service and also
// return it in their Result.
#include "platform/core/Result.h"
#include "portfolio/core/PortfolioRecords.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace portfolio {

// A text Windows-1252 cannot hold would lose characters in the files: it is refused
// with a message naming those characters. Every name, symbol and description typed
// into the portfolio passes here before it is stored.
Result RefuseUnencodable(const QString& text);

// The portfolio file writes a transaction's figures to 6 decimals: whether `figure` reads back
// from it as it is. A typed figure it would cut is refused, never stored to change on saving.
inline constexpr int kFileDecimals = 6;
bool KeptInFile(double figure);

// What a transaction dialog hands over to be recorded.
struct TransactionEntry {
    int32_t kind = kBuy;
    QDate date;
    double quantity = 0.0;
    double price = 0.0;
    double commission = 0.0;
    double amount = 0.0;  // the total; for a Split the ratio when quantity is not above 0
};

// Computed per account by the recalculation, beside the record's own totals.
struct AccountFigures {
    double sumAbsCost = 0.0;      // sum of the holdings' absolute cost bases
    double todaysPercent = 0.0;   // today's gain in percent, 0 when its divisor is 0
    int cashPositionIndex = -1;   // the account's "<CASH>" holding, -1 when none
    bool cashCounted = false;     // the cash balance is part of the account's value
    int unpricedHoldings = 0;     // holdings with shares but no price: their last value counts, the return is unknown
};

// Which holdings the grid's account grouping lists, and so which ones the totals count: an
// account totals the holdings it lists, collapsed or not (its row then shows those totals),
// and the portfolio the accounts listed. Folding an account changes no figure.
struct Listing {
    bool showSold = false;        // holdings whose quantity is 0
    bool viewAllAccounts = true;  // closed accounts
};
// A holding is a row of its account unless it is the cash, or sold out with Show Sold off.
bool ListsHolding(const PositionRecord& p, bool showSold);
bool ListsAccount(const AccountRecord& a, bool viewAllAccounts);

struct PortfolioTotals {
    double totalValue = 0.0;
    double securitiesValue = 0.0;
    double todaysGain = 0.0;
    double commissions = 0.0;
    double costBasis = 0.0;
    double realizedGain = 0.0;
    double unrealizedGain = 0.0;
    double sumAbsCost = 0.0;
    double totalReturnPercent = 0.0;
    double todaysPercent = 0.0;
};

struct LoadOutcome {
    enum Status {
        Loaded,      // at least one account was read
        NoFile,      // no portfolio yet: start with a new account
        NoAccount,   // the file holds no account: start with a new account
        Unreadable,  // the file exists but could not be read; it is never saved over
    };
    struct Message {
        QString text;
        QString caption;
    };
    // A line that did not read whole also makes the load incomplete.
    int damagedLine = 0;            // 1-based number of the first such line, 0 when none
    std::vector<Message> messages;  // what the reading has to tell, in order (Load shows them)
    Status status = Loaded;
    bool complete = true;       // false when a limit stopped the reading (saving is then refused)
    bool cashRebuilt = false;   // the cash balances were rebuilt from the transactions
    bool cacheApplied = false;  // an image of the quote cache matched a holding
    QString cacheKeptAside;     // where a quote cache that could not be read whole is kept, if one was met
    QString cacheNotice;        // what is to be said of it (kCacheKeptAside, kCacheReplaced or kCacheWrittenAgain)
    bool cacheStoodIn = false;  // such a cache, or a missing one, was read as the stand-in the reader was given
};

class PortfolioModel {
public:
    using Clock = std::function<QDateTime()>;

    static constexpr const char* kPortfolioFileName = "port2.ini";
    static constexpr const char* kBackupFileName = "port2.ini.bak";
    // A save that failed, followed by the file that could not be written and why.
    static constexpr const char* kSaveFailed =
        "Cannot Open/Create Backup File: the portfolio was not saved; port2.ini and cache2.kwp keep what they held before.\n";
    static constexpr const char* kQuoteCacheFileName = "cache2.kwp";
    // Said when the quote cache could not be read whole (%1), so none of it is used; it is
    // kept (%2: where) rather than lost with the comments and alert settings it may hold.
    static constexpr const char* kCacheKeptAside =
        "The quote cache %1 is damaged or could not be read, so none of its prices, comments or alert settings are used.\n"
        "It is kept as %2: look at what it holds, then delete it.";
    // Said instead when a window that had read or written a whole cache found it so: that
    // cache took its place, and the window keeps what it showed.
    static constexpr const char* kCacheReplaced =
        "The quote cache %1 is damaged or could not be read. It is kept as %2: look at what it holds, then delete it.\n"
        "The portfolio window keeps the prices, comments and alert settings it shows, and the quote cache it last "
        "read or wrote is in place again.";
    // Said when such a window found the cache gone from beside the port2.ini it read (%1: the
    // cache): it is written again from what the window holds.
    static constexpr const char* kCacheWrittenAgain =
        "The quote cache %1 was missing. It has been written again from what the portfolio window holds: the window "
        "keeps the prices, comments and alert settings it shows.";
    // The files of the data folder are read and written under its set lock
    // (safesave::SetLock); a save waits this long for another program's set to go in,
    // then says so after kSaveFailed with the lock's word on what holds it.
    static constexpr int kWriterWaitMs = 10000;

    PortfolioModel();

    // The current time used for returns and dates; the system clock unless set.
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    QDateTime Now() const { return m_clock(); }
    // The system beep, sounded once per sort that met a key no longer matching its
    // transaction's date; the application installs it, and until then a sort is silent.
    // Returns the beep it replaces.
    static std::function<void()> SetBeep(std::function<void()> beep);
    static bool BeepInstalled();

    std::vector<AccountRecord>& Accounts() { return m_accounts; }
    const std::vector<AccountRecord>& Accounts() const { return m_accounts; }
    std::vector<PositionRecord>& Positions() { return m_positions; }
    const std::vector<PositionRecord>& Positions() const { return m_positions; }
    std::vector<TransactionRecord>& Transactions() { return m_transactions; }
    const std::vector<TransactionRecord>& Transactions() const { return m_transactions; }

    void SetConvertShorts(bool on) { m_convertShorts = on; }
    bool ShowSold() const { return m_showSold; }
    void SetShowSold(bool on) { m_showSold = on; }

    // Empties every table (a new portfolio).
    void Clear();

    // --- adding records ------------------------------------------------------------
    Result AddAccount(const QString& name);
    // Appends a holding of the account with the creation defaults; its id is not yet set.
    Result AddPosition(int32_t accountId);
    // Gives the last added holding the next free position id and returns it.
    int32_t AssignPositionId(int positionIndex);
    // Convenience for callers and tests: a holding with ticker, class and id; -1 when refused.
    int CreatePosition(int32_t accountId, const QString& ticker, int32_t assetClass);
    // Records a transaction of the holding and replays the holding.
    Result AddTransaction(int positionIndex, const TransactionEntry& entry);

    // Appends a transaction read from a file as it stands (no replay): its key and the
    // first and last dates of its holding and account follow it.
    void AppendTransactionRecord(int positionIndex, const TransactionRecord& t);
    // Writes an edited transaction back (its key follows the new date, keeping its entry
    // number) and replays its holding.
    Result UpdateTransaction(int transactionIndex, const TransactionEntry& entry);
    // Removes a transaction and replays its holding.
    void DeleteTransaction(int transactionIndex);

    int FindAccount(int32_t id) const;          // the last account with that id, -1 when none
    int FindPosition(int32_t positionId) const; // the first holding with that id, -1 when none

    // --- deleting ----------------------------------------------------------------
    // Removes a holding with its transactions, taking its effect out of the account's cash.
    void DeletePosition(int positionIndex);
    // Removes an account with its holdings and their transactions, then renumbers the accounts.
    void DeleteAccount(int accountIndex);
    // Account i gets id i and its holdings follow; transaction keys follow their accounts.
    void RenumberAccounts();

    // --- replay --------------------------------------------------------------------
    // Replays one holding after a transaction was added, edited or deleted; its old
    // effect is taken out of the cash balance first.
    void CheckShortPosition(int positionIndex);
    // Replays one holding; with undoCash its old effect is taken out of the cash first.
    // `transactions`: the holding's transaction indexes when the caller has them at hand.
    void ApplyTransactions(int positionIndex, bool undoCash, const std::vector<int>* transactions = nullptr);
    // Sets every cash balance to 0 and replays every holding, rebuilding cash from the transactions.
    void RecalculateAllPositions();
    // Replays every holding without touching the cash balances (after a load).
    void ReplayHoldingFigures();
    // After a load or an import: when an account that tracks cash holds exactly 0 (a file
    // of a version that kept none), every account's cash is rebuilt from the transactions
    // (true); otherwise the holdings are replayed and the balances stay as they are.
    bool SettleCashBalances();
    void SortTransactions();
    // What the account's holdings have put into its cash, as their last replay booked it.
    double BookedCashOfAccount(int32_t accountId) const;
    // Rebuilds every key from its transaction's date, its holding's account and its entry number.
    void RebuildSortKeys();

    // --- recalculation and returns -----------------------------------------------
    // Values every holding, listed or not, totals the holdings of `listing` into their
    // accounts, and the accounts it lists into the portfolio. Never writes cash, prices or cost.
    PortfolioTotals RecalculatePortfolio(const Listing& listing);
    // With this model's Show Sold and every account counted, closed ones too.
    PortfolioTotals RecalculatePortfolio();
    const std::vector<AccountFigures>& Figures() const { return m_figures; }
    // Annualised return of an account since its opening, stored in the account.
    void BuildCashFlowSeries(int accountIndex);
    // Annualised return of a holding since its first transaction, stored in the holding.
    void ComputePositionReturn(int positionIndex);

    // --- files -----------------------------------------------------------------------
    // The bytes of port2.ini and the quote cache as a reading found them; none for a file
    // that was not there or could not be opened.
    struct FileBytes {
        std::optional<QByteArray> portfolio, cache;
    };
    // Reads port2.ini of the data folder, then applies the quote cache, renumbers the
    // accounts and replays the holdings. `read` gets the bytes of the files as the reading
    // leaves them. A cache that cannot be read whole is kept aside and said (kCacheKeptAside).
    // `standIn`: the files as the caller last read or wrote them, its cache whole (else it is
    // not used). That cache is read in place of a damaged one and put in its place, in one set
    // with the damaged one going aside (kCacheReplaced); and in place of a missing one while
    // port2.ini is still the one it went with (kCacheWrittenAgain): a port2.ini changed with
    // it is another portfolio, whose cache went on purpose (a restore). When it cannot be
    // written, a damaged file stays as it is (a missing one missing, unsaid) and the stand-in
    // is still read.
    LoadOutcome Load(const QString& dataFolder, FileBytes* read = nullptr, const FileBytes* standIn = nullptr);
    // The portfolio as Load reads it from files of these bytes; shows nothing and touches
    // no file (the messages are in the outcome).
    LoadOutcome LoadBytes(const FileBytes& files);
    // Reads a portfolio text into the tables (the first part of Load); shows nothing, the
    // messages are in the outcome.
    LoadOutcome ReadPortfolioText(const QByteArray& text);
    // Writes port2.ini (keeping the previous file as port2.ini.bak when that file reads
    // whole) and the quote cache, as one set: all of them, or (a failure, a stop) none.
    // Refused after a load that was not complete. SaveFiles says why a save failed;
    // WriteFiles leaves that to its caller.
    Result SaveFiles(const QString& dataFolder);
    // The bytes that went in, when WriteFiles succeeded.
    struct Written {
        QByteArray portfolio, cache;
    };
    // What the caller of a save already knows, to spare it the work: the portfolio text
    // PortfolioText() made with nothing changed since (else empty), and whether a
    // port2.ini of these bytes is known to read whole (the one last read whole or written).
    struct SaveKnown {
        QByteArray text;
        std::function<bool(const QByteArray& bytes)> readsWhole;
    };
    // With `keepOldIn` (a folder of the data folder that is not there yet), the port2.ini and
    // quote cache in place go into it in the same set, as they are: the old pair kept aside
    // and the new one in place, or (a failure, a stop) the old pair where it was.
    Result WriteFiles(const QString& dataFolder, Written* written = nullptr, const SaveKnown* known = nullptr,
                      const QString& keepOldIn = {});
    // Writes the cache alone with a given stamp (a quote update stamps it with the current
    // time); says nothing, the caller tells why it failed.
    // `written` gets the bytes, when they went in.
    Result SaveQuoteCache(const QString& dataFolder, double stamp, QByteArray* written = nullptr);
    QByteArray QuoteCacheBytes(double stamp) const;
    // Applies a quote cache of these bytes to the holdings; false when no image matched.
    // `sound` is cleared, and nothing applied, when the bytes are no whole cache or hold what
    // no cache does (a symbol with a control character, a price that is no number, a date
    // out of range).
    bool ApplyQuoteCache(const QByteArray& bytes, bool* sound = nullptr);
    QByteArray PortfolioText();  // what SaveFiles writes as port2.ini
    bool SaveRefused() const { return m_saveRefused; }
    // When the prices of the holdings were fetched: read with the quote cache, moved on by
    // each quote update, and written with the cache.
    double QuoteCacheStamp() const { return m_quoteCacheStamp; }
    void SetQuoteCacheStamp(double stamp) { m_quoteCacheStamp = stamp; }
    // A name or price the user typed over a holding's quote (the Summary page). It is the
    // user's until saved: it makes the portfolio changed, and no quote read from files (another
    // copy's, of no later time than the typing) is taken over it nor written from it; a quote
    // of the holding's own that the window fetches replaces it, as it replaces any price.
    void NoteTypedOverQuote(int positionIndex);
    bool TypedOverQuote(const PositionRecord& p) const { return m_typedOverQuotes.count(p.positionId) != 0; }
    bool HasTypedOverQuotes() const { return !m_typedOverQuotes.empty(); }
    // What was typed is in the files now.
    void TypedOverQuotesSaved() { m_typedOverQuotes.clear(); }

private:
    // Load and LoadBytes: the tables from the files' bytes. `cacheSound` is cleared when the
    // cache's bytes are no whole cache.
    LoadOutcome ReadFiles(const FileBytes& files, bool* cacheSound);
    struct Replay;
    std::vector<int> TransactionsOf(int32_t positionId) const;
    void ReplayPosition(int positionIndex, bool undoCash, bool bookCash, bool fromApply,
                        const std::vector<int>* prebuilt);
    // Replays a holding from nothing; adds its effect on cash to `cash`. True when it goes short.
    bool ReplayOnce(int positionIndex, const std::vector<int>& txs, double& cash);
    // What a holding's figures put into its account's cash.
    static double CashEffect(const PositionRecord& p);
    // What a holding's transactions put into its account's cash as the last replay booked
    // it; the figures' effect for a holding not replayed yet (one read without transactions).
    double BookedCash(int positionIndex) const;
    void RemoveFlaggedTransactions();
    void NoteTransactionDate(PositionRecord& p, double dateOle);
    // `now`: the clock read once for all the holdings (it can be slow to ask).
    void ComputePositionReturnOf(int positionIndex, std::span<const int> txs, double now);

    Clock m_clock;
    std::vector<AccountRecord> m_accounts;
    std::vector<PositionRecord> m_positions;
    std::vector<TransactionRecord> m_transactions;
    std::vector<AccountFigures> m_figures;
    std::unordered_map<int32_t, double> m_bookedCash;  // by position id
    int32_t m_nextAccountId = 0;
    int32_t m_nextPositionId = 0;
    int32_t m_nextKeyNumber = 0;
    double m_firstTransaction = kOleNoTransactionYet;
    bool m_convertShorts = false;
    bool m_showSold = false;
    bool m_saveRefused = false;
    double m_quoteCacheStamp = 0.0;
    std::unordered_set<int32_t> m_typedOverQuotes;  // position ids
};

// Money-weighted annualised return of a daily cash-flow series (index 0 = first day,
// last = today); a fraction per year, or MISSING_DOUBLE when it has no root.
double ComputeAnnualizedReturn(const double* cf, int n);
// The flow a transaction adds to a return series: money put in is negative.
double TransactionFlow(const TransactionRecord& t);
// A priced holding's gain as the grid shows it: its market value less its cost basis, each
// to the cent (an employee option: price over strike times quantity, to the cent).
double HoldingGain(const PositionRecord& p);
// The % Gain of a grid row (a holding or a group of them): the gain it shows over the cost
// basis it shows, both to the cent, so that a gain of 0.00 is 0.00% (an employee option:
// price over strike); MISSING_DOUBLE without a price.
double HoldingGainPercent(const PositionRecord& row);

} // namespace portfolio

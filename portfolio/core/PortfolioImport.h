#pragma once
// Importers of other programs' portfolios: the earlier version's port2.kws, one investment
// account of a Quicken .QIF export, a ticker list (.kwt) bought with a chosen weighting,
// and the tag files of the other investment program (.inv) and of our model portfolios.
// Each reads its whole file first into accounts and transactions, checking every count and
// id against its table; ApplyImport then adds all of them or, when anything is refused,
// none. No widgets.
#include "platform/core/Result.h"
#include "portfolio/core/PortfolioModel.h"

#include <QDate>
#include <QString>
#include <functional>
#include <vector>

class Profile;

namespace portfolio {

struct ImportedTransaction {
    QString ticker;       // "<NONE>" for a holding known by its name, "<CASH>" for the account's cash
    QString description;  // the holding's name where it has no ticker
    QString companyName;  // the name the company data gives a ticker, shown until quotes bring theirs
    int32_t assetClass = kStock;
    TransactionEntry entry;
};

struct ImportedAccount {
    QString name;
    QDate openingDate;  // the opening deposit's date: the earliest transaction, or today
    std::vector<ImportedTransaction> transactions;
};

struct ImportData {
    Result result = Result::Ok();  // a refused file: the message names it; nothing is imported
    std::vector<ImportedAccount> accounts;
    bool missingSymbols = false;   // Quicken funds without symbols were given "?n" symbols
};

// A company of the main frame's list by id: its ticker, last price and name.
using CompanyById = std::function<bool(int32_t id, QString* ticker, double* lastPrice, QString* name)>;

inline constexpr int kSurveyRecordSize = 37692;
inline constexpr int kSurveyMaxHoldings = 200;
inline constexpr int kTickerListMaxIds = 9000;

// The messages of the Quicken check.
inline constexpr const char* kQuickenNoSecurities =
    "The file specified is either not a Quicken Investment Account or the securities list was not exported to the .QIF file. Please review how to import a Quicken Investment Account.";
inline constexpr const char* kQuickenNoTransactions =
    "The file specified is either not a Quicken Investment Account or the transaction list was not exported to the .QIF file. Please review how to import a Quicken Investment Account.";

ImportData ReadSurveyPortfolio(const QString& path, const CompanyById& companies, const QDate& today);
ImportData ReadQuickenAccount(const QString& path, const QDate& today);
// Setup 0: `amount` shared equally; 1: $10,000 each; 2: 100 shares each.
ImportData ReadTickerList(const QString& path, int setup, double amount, const CompanyById& companies,
                          const QDate& today);

// The account name an import takes from its file: the file name up to its first ".".
QString AccountNameOfFile(const QString& path, const QString& fallback);

// The alert settings and margin a new account starts with (the Portfolio section's
// defaults when Portfolio\Default is set, else the prompt texts).
void ApplyNewAccountDefaults(AccountRecord& account, Profile& profile);

// Adds every account with its holdings, transactions and a zero opening deposit; refuses
// the whole import (and changes nothing) when the tables cannot take all of it. Quicken
// histories set `convertShorts`. `firstAccount` receives the index of the first new account.
Result ApplyImport(PortfolioModel& model, const ImportData& data, const QString& fileName, bool convertShorts,
                   int* firstAccount = nullptr);

// --- tag files: the other investment program's .inv and the model portfolios ----------

// A tag file holds the accounts, holdings and transactions as records, written the way
// port2.ini writes them but with the file's own account ids (0-9999) and, in the other
// program's files, its own asset class and transaction kind codes.
struct TagFilePosition {
    PositionRecord record{};
    std::vector<TransactionRecord> transactions;
};

struct TagFileAccount {
    AccountRecord record;
    bool tracksCash = false;
    double cashBalance = 0.0;
    std::vector<TagFilePosition> positions;
};

struct TagFileImport {
    Result result = Result::Ok();  // a refused file: the message names it; nothing is imported
    std::vector<TagFileAccount> accounts;
};

inline constexpr int kTagFileMaxAccountId = 9999;
inline constexpr qint64 kTagFileMaxBytes = 16 * 1024 * 1024;

// The model portfolios in the data folder: portfolio_1.ini to portfolio_3.ini.
QString ModelPortfolioFileName(int selection);

// The other program's asset class and transaction kind codes as ours; -1 for a kind the
// replay does not know. `ticker` is the holding's ticker as written in the file.
int32_t ForeignAssetClass(int32_t code, const QByteArray& ticker);
int32_t ForeignTransactionKind(int32_t code);

// Reads a whole tag file; with keepCodes the classes and kinds stand as written (the model
// portfolios). Every line must read whole and every holding must belong to an account of
// the file, or the file is refused.
TagFileImport ReadTagFile(const QString& path, bool keepCodes, const QDateTime& now);
// Adds every account of the file with its holdings and transactions as they stand, or,
// when the tables cannot take all of it, nothing.
Result ApplyTagFileImport(PortfolioModel& model, const TagFileImport& data, const QString& fileName,
                          int* firstAccount = nullptr);

} // namespace portfolio

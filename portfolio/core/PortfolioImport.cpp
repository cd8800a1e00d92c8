/*
 * Brings portfolios kept in other file formats into a PortfolioModel as new accounts, in two
 * stages. The readers parse a survey file, a ticker list, a Quicken export or a tagged text file
 * into plain data and do not touch a model. Their failures travel in the data's result, which the
 * apply step hands back unchanged before it adds anything. ApplyImport takes the data of the first
 * three readers, ApplyTagFileImport that of ReadTagFile. Both check the size limits first, keep a
 * copy of the model, append accounts, holdings and transactions, and put the copy back if a step
 * reports failure.
 */
#include "portfolio/core/PortfolioImport.h"

#include "platform/core/Profile.h"
#include "platform/core/Rounding.h"
#include "platform/core/Text1252.h"
#include "platform/core/TypedDate.h"
#include "portfolio/core/PortfolioFields.h"
#include "portfolio/core/TransactionEntry.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace portfolio {

namespace {

// The message shows the file name without its folder. It ends by saying that nothing was imported,
// so it may be used only where the model is still untouched: in the readers, and in the apply
// functions before their first AddAccount.
Result Refused(const QString& path, const QString& why)
{
    return Result::Fail(QStringLiteral("%1 could not be imported: %2 Nothing was imported.")
                            .arg(QFileInfo(path).fileName(), why));
}

// A text file of another kind, or an empty one, reads as nothing at all: it is said.
Result NoAccountIn(const QString& path)
{
    return Refused(path, QStringLiteral("it is not a portfolio file of the kind chosen (it holds no account)."));
}

// Commas are taken as thousands separators and dropped, so "1,234.50" reads as 1234.5. Text that
// is not a number counts as 0 instead of refusing the file; in ReadQuickenAccount a total of 0
// then leaves the transaction out, unless it is of an employee stock option.
double ParsedNumber(QString text)
{
    text.remove(QLatin1Char(','));
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

template <typename T>
T Read(const QByteArray& bytes, int offset)
{
    // Copied with memcpy because the offset need not be aligned for T. The bytes are taken in the
    // machine's own order and the offset is not checked here: the caller must know that offset
    // plus sizeof(T) lies within the array.
    T v;
    std::memcpy(&v, bytes.constData() + offset, sizeof v);
    return v;
}

// The figures of a bought holding are entered as four-decimal texts: the company list's
// float prices (16.1299991) become the prices a user would type (16.13).
double FourDecimals(double v) { return rounding::Rounded(v, 4); }

// A purchase of the entered quantity and price. Its total is theirs to the cent, as for a
// purchase typed in: the total listed is what the cash pays (10000/3 dollars at 16.13 is
// 206.6543 shares listed at 3333.33, not at 3333.3333).
ImportedTransaction Buy(const QString& ticker, double quantity, double price, const QDate& date)
{
    ImportedTransaction t;
    t.ticker = ticker;
    t.assetClass = kStock;
    t.entry.kind = kBuy;
    t.entry.date = date;
    // Quantity and price are rounded first and the amount is worked out from the rounded figures,
    // so the three agree with one another. The price passed in may already be rounded; rounding it
    // again changes nothing.
    t.entry.quantity = FourDecimals(quantity);
    t.entry.price = FourDecimals(price);
    t.entry.amount = CentsOf(EntryTotal(kBuy, kStock, t.entry.quantity, t.entry.price, 0.0));
    return t;
}

} // namespace

// Takes what stands between the last slash of either kind and the first dot after it:
// "/data/growth.v2.lst" gives "growth". A name without a dot, or one that begins with a dot, gives
// the fallback.
QString AccountNameOfFile(const QString& path, const QString& fallback)
{
    QString name = path.mid(std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
    const int dot = name.indexOf(QLatin1Char('.'));
    name = dot < 0 ? QString() : name.left(dot);
    return name.isEmpty() ? fallback : name;
}

// The file is a row of fixed-size records, one per account. Within a record, entry i of four
// parallel arrays describes one holding: a 4-byte company id from offset 96, an 11-byte date text
// from 10096, and the quantity and price as doubles from 12296 and 17096. The date array meets the
// quantities after 200 entries (10096 + 11 * 200 = 12296), so a holding limit above that would
// read dates out of the quantities.
ImportData ReadSurveyPortfolio(const QString& path, const CompanyById& companies, const QDate& today)
{
    ImportData data;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        data.result = Result::Fail(QStringLiteral("No Portfolios have been saved."));
        return data;
    }
    const QByteArray bytes = file.readAll();
    // With whole records assured here, the loop below can cut out kSurveyRecordSize bytes at a
    // time without a short last piece. An empty file passes this test and is refused at the end
    // for holding no account.
    if (bytes.size() % kSurveyRecordSize != 0) {
        data.result = Refused(path, QStringLiteral("its last portfolio is cut short."));
        return data;
    }
    for (int at = 0; at < bytes.size(); at += kSurveyRecordSize) {
        const QByteArray record = bytes.mid(at, kSurveyRecordSize);
        // The count steers every array read below, so a negative or oversized one has to be
        // refused before the first of them.
        const int n = Read<int16_t>(record, 92);
        if (n < 0 || n > kSurveyMaxHoldings) {
            data.result = Refused(path, QStringLiteral("a portfolio lists %1 holdings (at most %2).").arg(n).arg(kSurveyMaxHoldings));
            return data;
        }
        ImportedAccount account;
        account.name = text1252::FromField(record.constData() + 4, 36);
        // Starts at today and moves back to the earliest purchase date met; a date in the future
        // leaves it alone. ApplyImport dates the account's deposit by it.
        account.openingDate = today;
        for (int i = 0; i < n; ++i) {
            QString ticker, name;
            double last = 0.0;
            // The lookup supplies ticker and name; the last price it also returns is not used
            // here, since the record holds the price paid. With no lookup function given, every
            // holding is skipped and the accounts come out without transactions.
            if (!companies || !companies(Read<int32_t>(record, 96 + 4 * i), &ticker, &last, &name))
                continue;  // a company no longer in the list
            ticker = ticker.trimmed().toUpper();
            const QString dateText = text1252::FromField(record.constData() + 10096 + 11 * i, 11);
            QDate date = ParseDateText(dateText);
            if (!date.isValid())
                date = today;
            if (date < account.openingDate)
                account.openingDate = date;
            const double quantity = Read<double>(record, 12296 + 8 * i);
            const double price = Read<double>(record, 17096 + 8 * i);
            // Tested before Buy rounds the figures and forms a total from them: one NaN or
            // infinity refuses the whole file, not just its holding.
            if (!std::isfinite(quantity) || !std::isfinite(price)) {
                data.result = Refused(path, QStringLiteral("a holding has no readable quantity or price."));
                return data;
            }
            ImportedTransaction t = Buy(ticker, quantity, price, date);
            t.companyName = name;
            // A holding is left out if the lookup gave it a blank ticker, or if its cost is zero
            // when rounded to four decimals, as with a quantity of 0. The account itself is still
            // added, even with no holdings left.
            if (!ticker.isEmpty() && FourDecimals(quantity * price) != 0.0)
                account.transactions.push_back(t);
        }
        data.accounts.push_back(std::move(account));
    }
    if (data.accounts.empty())
        data.result = NoAccountIn(path);
    return data;
}

// The file is a bare run of 4-byte company ids, from which one account of purchases dated today is
// made. The setup chooses the size of each purchase: 0 splits the amount evenly, 2 buys 100
// shares, and other values spend 10000 dollars per company.
ImportData ReadTickerList(const QString& path, int setup, double amount, const CompanyById& companies, const QDate& today)
{
    ImportData data;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        data.result = Result::Fail(QStringLiteral("List could not be read."));
        return data;
    }
    const QByteArray bytes = file.readAll();
    // The integer division ignores up to three stray bytes at the end. An empty file gives a count
    // of 0 and ends as an account without transactions, not as a refusal.
    const int count = int(bytes.size() / 4);
    if (count > kTickerListMaxIds) {
        data.result = Refused(path, QStringLiteral("it lists more than %1 companies.").arg(kTickerListMaxIds));
        return data;
    }
    struct Holding {
        QString ticker;
        double price;
        QString name;
    };
    std::vector<Holding> holdings;
    for (int i = 0; i < count; ++i) {
        QString ticker, name;
        double last = 0.0;
        if (companies && companies(Read<int32_t>(bytes, 4 * i), &ticker, &last, &name))
            holdings.push_back({ticker.trimmed().toUpper(), last, name});
    }
    ImportedAccount account;
    account.name = AccountNameOfFile(path, QStringLiteral("User Account"));
    account.openingDate = today;
    for (const Holding& h : holdings) {
        // The holding is bought at its price as entered (16.13), so that 100 shares cost 1613.00.
        const double price = FourDecimals(h.price);
        // The even split divides by the ids in the file, not by the companies found. With 10000
        // dollars and four ids of which one is unknown, each of the other three gets 2500 and 2500
        // stays unspent.
        double dollars = setup == 0 ? (count > 0 ? amount / count : 0.0) : 10000.0;
        // A price of zero gives zero shares instead of a division by zero. With a dollar setup
        // such a holding still passes the test below, because its dollars are not zero; with 100
        // shares its dollars are 0 and it is left out.
        double shares = price > 0.0 ? dollars / price : 0.0;
        if (setup == 2) {
            shares = 100.0;
            dollars = price * 100.0;
        }
        ImportedTransaction t = Buy(h.ticker, shares, price, today);
        t.companyName = h.name;
        if (!h.ticker.isEmpty() && FourDecimals(dollars) != 0.0)
            account.transactions.push_back(t);
    }
    data.accounts.push_back(std::move(account));
    return data;
}

// In this format the first character of a line says which field it is and the rest is the value;
// "^" closes a record. The securities section is read first into a list, because the transactions
// name their security by its full name and need the list for ticker and asset class. The result is
// one account.
ImportData ReadQuickenAccount(const QString& path, const QDate& today)
{
    ImportData data;
    QFile file(path);
    QStringList lines;
    // A file that does not open leaves the list of lines empty, so it is reported below in the
    // same words as a file without securities.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        for (const QByteArray& line : file.readAll().split('\n'))
            lines << text1252::Decode(line).remove(QLatin1Char('\r'));
    auto is = [](const QString& line, const char* header) { return line.trimmed().compare(QLatin1String(header), Qt::CaseInsensitive) == 0; };
    int securities = -1, invest = -1;
    // The transactions header counts only once the securities header has been seen; one that
    // stands earlier is passed over. Of each kind the first match is used.
    for (int i = 0; i < lines.size(); ++i) {
        if (securities < 0 && is(lines[i], "!Type:Security"))
            securities = i;
        else if (securities >= 0 && is(lines[i], "!Type:Invst")) {
            invest = i;
            break;
        }
    }
    if (securities < 0 || invest < 0) {
        data.result = Result::Fail(QString::fromLatin1(securities < 0 ? kQuickenNoSecurities : kQuickenNoTransactions));
        return data;
    }

    struct Security {
        QString name, symbol = QStringLiteral("<NONE>"), type = QStringLiteral("Stock");
    };
    // The last element is the record being filled, so the list begins with one blank entry and "^"
    // appends the next. A security whose "^" never comes is therefore dropped by the pop_back
    // after the loop.
    std::vector<Security> list(1);
    int i = securities + 1;
    for (; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // A repeated securities header does not end the section, so a list split over several such
        // headers is read as one. Another line starting with "!" does end it.
        if (line.startsWith(QLatin1Char('!')) && !is(line, "!Type:Security"))
            break;
        if (line.isEmpty())
            continue;
        const QString value = line.mid(1);
        switch (line[0].toLatin1()) {
        // Replaces the whole record, which puts symbol and type back to their defaults. The S and
        // T lines count only if they follow the N line of their security.
        case 'N': list.back() = Security{value}; break;
        case 'S': list.back().symbol = value.trimmed().toUpper(); break;
        case 'T': list.back().type = value; break;
        case '^': list.emplace_back(); break;
        default: break;
        }
    }
    list.pop_back();  // the one after the last "^"

    // Keys are in lower case because the action is lowered before the lookup. The forms ending in
    // x share the kind of their plain form, so "BuyX" is booked just as "Buy" is. An action not
    // listed leaves the transaction's kind as it stands.
    static const std::map<QString, int> kActions = {
        {"buy", kBuy}, {"buyx", kBuy}, {"sell", kSell}, {"sellx", kSell}, {"div", kDiv}, {"divx", kDiv},
        {"exercise", kExercise}, {"expire", kExpire}, {"grant", kGrant}, {"intinc", kIntInc}, {"cglong", kLtCG},
        {"cglongx", kLtCG}, {"cgmid", kMtCG}, {"cgmidx", kMtCG}, {"cgshort", kStCG}, {"cgshortx", kStCG},
        {"margint", kMargnInt}, {"vest", kVest}, {"miscexp", kMiscExp}, {"miscinc", kMiscInc}, {"rtrncap", kRetCap},
        {"stksplit", kSplit}, {"reinvdiv", kReinvDiv}, {"reinvint", kReinvInt}, {"reinvlg", kReinvLtCG},
        {"reinvmd", kReinvMtCG}, {"reinvsh", kReinvStCG}, {"shrsin", kAddShrs}, {"shrsout", kRemShrs},
        {"xin", kDeposit}, {"xout", kWithdr}};
    // The first entry whose prefix starts the security's type decides the asset class. Where named
    // is true, the security's name becomes the transaction's description, which also serves to
    // tell holdings apart in ApplyImport. A type that matches no entry stays a stock without
    // description.
    struct Type {
        const char* prefix;
        int assetClass;
        bool named;
    };
    static const Type kTypes[] = {{"Stock", kStock, false},          {"Bond", kBond, true},
                                  {"CD", kCertificateOfDeposit, true}, {"Emp. Stock Opt.", kEmployeeStockOption, true},
                                  {"Market Index", kIndex, false},   {"Mutual Fund", kMutualFund, false},
                                  {"Other", kOther, true},           {"Option", kOption, true}};

    ImportedAccount account;
    account.name = AccountNameOfFile(path, QStringLiteral("Quicken Account"));
    account.openingDate = today;
    // One transaction is gathered here line by line and stored at its "^"; lines after the last
    // "^" are dropped. The total is held apart because its use depends on the kind: an amount, a
    // split ratio or the price of a cash entry.
    ImportedTransaction t;
    t.entry.date = today;
    double total = 0.0;
    int missing = 0;
    for (i = invest + 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.startsWith(QLatin1Char('!')))
            break;
        if (line.isEmpty())
            continue;
        const QString value = line.mid(1);
        switch (line[0].toLatin1()) {
        case 'D': {
            // An unreadable date refuses the file rather than falling back to today, since the
            // transaction would otherwise be booked on the wrong day.
            const QDate date = ParseDateText(value);
            if (!date.isValid()) {
                data.result = Refused(path, QStringLiteral("the date \"%1\" cannot be read.").arg(value));
                return data;
            }
            t.entry.date = date;
            if (date < account.openingDate)
                account.openingDate = date;
            break;
        }
        case 'I': t.entry.price = ParsedNumber(value); break;
        case 'N': {
            const auto kind = kActions.find(value.trimmed().toLower());
            if (kind != kActions.end()) {
                t.entry.kind = kind->second;
                // Deposits and withdrawals belong to no security. The "<NONE>" set here is turned
                // into the cash holding when the record closes, unless a Y line in between names a
                // security.
                if (kind->second == kDeposit || kind->second == kWithdr)
                    t.ticker = QStringLiteral("<NONE>");
            }
            break;
        }
        case 'O': t.entry.commission = ParsedNumber(value); break;
        case 'Q':
            t.entry.quantity = ParsedNumber(value);
            // The ratio takes the place of the total, so the action line must come before the
            // quantity line for a split to be recognised. A quantity of 0 gives the ratio 1, which
            // is not zero and so still passes the test at "^".
            if (t.entry.kind == kSplit)
                total = t.entry.quantity != 0.0 ? SplitRatio(t.entry.quantity, 10.0) : 1.0;
            break;
        case 'T': total = ParsedNumber(value); break;
        case 'Y':
            // Taken by reference because a symbol may be made up below and has to be kept in the
            // list. The first security of that name, in either case of letters, is used; if none
            // matches, the ticker stays as it was and an empty one becomes "<NONE>" at "^".
            for (Security& s : list) {
                if (s.name.compare(value, Qt::CaseInsensitive) != 0)
                    continue;
                t.assetClass = kStock;
                bool named = false;
                for (const Type& type : kTypes)
                    if (s.type.startsWith(QLatin1String(type.prefix))) {
                        t.assetClass = type.assetClass;
                        named = type.named;
                        break;
                    }
                t.description = named ? s.name : QString();
                const bool needsSymbol = t.assetClass == kMoneyMarket || t.assetClass == kMutualFund ||
                                         t.assetClass == kStock || t.assetClass == kWarrant;
                if (needsSymbol && s.symbol == QLatin1String("<NONE>")) {
                    s.symbol = QStringLiteral("?%1").arg(++missing);
                    t.description = s.name;
                    data.missingSymbols = true;
                }
                t.ticker = s.symbol;
                break;
            }
            break;
        case '^': {
            if (t.ticker.isEmpty())
                t.ticker = QStringLiteral("<NONE>");
            switch (t.entry.kind) {
            case kIntInc: case kMargnInt: case kMiscExp: case kMiscInc: case kDeposit: case kWithdr: case kMiscCsh:
                // Cash is listed as one unit at the price of the total, so interest of 250.00
                // becomes 1 at 250.00. The same kinds booked on a named security keep its ticker
                // and are left as read.
                if (t.ticker == QLatin1String("<NONE>")) {
                    t.ticker = QStringLiteral("<CASH>");
                    t.entry.quantity = 1.0;
                    t.entry.price = total;
                    t.assetClass = kCashClass;
                }
                break;
            default: break;
            }
            t.entry.amount = total;
            if (t.entry.kind == kSplit) {
                // "Q20" is 20 new shares for 10 old ones, a ratio of 0.5.
                t.entry.price = 10.0;
            }
            // A transaction with a total of zero is dropped, except for employee stock options,
            // whose entries are kept without one.
            if (!t.ticker.trimmed().isEmpty() && (t.assetClass == kEmployeeStockOption || total != 0.0))
                account.transactions.push_back(t);
            // Everything but the date is reset for the next record. An entry without a D line of
            // its own thus takes the date of the one before it.
            const QDate date = t.entry.date;
            t = ImportedTransaction{};
            t.entry.date = date;
            total = 0.0;
            break;
        }
        default: break;
        }
    }
    data.accounts.push_back(std::move(account));
    return data;
}

// Fills in the alert settings of a freshly added account. If the profile's "Default" is set, the
// saved values are used, with a prompt text for each one not saved; otherwise the prompts are
// written and alerts are off. The angle brackets of the prompts matter: ApplyImport recognises an
// address that was not filled in by its "<".
void ApplyNewAccountDefaults(AccountRecord& a, Profile& profile)
{
    const QString s = QStringLiteral("Portfolio");
    auto field = [](char* f, std::size_t size, const QString& text) { text1252::ToField(text, f, size); };
    if (profile.GetInt(s, QStringLiteral("Default"), 0) != 0) {
        a.emailAlerts = profile.GetInt(s, QStringLiteral("Email"), 0);
        a.pagerAlerts = profile.GetInt(s, QStringLiteral("Pager"), 0);
        a.pagerCarrier = profile.GetInt(s, QStringLiteral("Service"), -1);
        field(a.pagerPin, sizeof a.pagerPin, profile.GetString(s, QStringLiteral("Pin"), QStringLiteral("<Enter PIN here>")));
        field(a.emailAddress, sizeof a.emailAddress,
              profile.GetString(s, QStringLiteral("Address"), QStringLiteral("<Enter email address here>")));
        field(a.pagerConfirmation, sizeof a.pagerConfirmation,
              profile.GetString(s, QStringLiteral("Confirmation"), QStringLiteral("<Enter Email address here>")));
        field(a.pagerFrom, sizeof a.pagerFrom, profile.GetString(s, QStringLiteral("From"), QStringLiteral("<Enter Email address here>")));
        field(a.emailGreeting, sizeof a.emailGreeting,
              profile.GetString(s, QStringLiteral("Greeting"), QStringLiteral("<Enter up to a 50 character greeting here>")));
    } else {
        a.emailAlerts = 0;
        a.pagerAlerts = 0;
        a.pagerCarrier = -1;
        field(a.emailAddress, sizeof a.emailAddress, QStringLiteral("<Enter email address>"));
        field(a.pagerPin, sizeof a.pagerPin, QStringLiteral("<Enter PIN here>"));
        field(a.pagerConfirmation, sizeof a.pagerConfirmation, QStringLiteral("<Enter Email/PIN address here>"));
        field(a.pagerFrom, sizeof a.pagerFrom, QStringLiteral("<Enter Email address here>"));
        field(a.emailGreeting, sizeof a.emailGreeting, QStringLiteral("<Enter up to a 50 character greeting here>"));
    }
    // These two hold for both branches and are not taken from the profile: a margin requirement of
    // 100 and cash that is tracked.
    a.marginRequirement = 100.0f;
    a.tracksCash = 1;
}

Result ApplyImport(PortfolioModel& model, const ImportData& data, const QString& fileName, bool convertShorts,
                   int* firstAccount)
{
    if (!data.result)
        return data.result;
    // Count what the import needs before anything is added.
    std::size_t holdings = 0, transactions = 0;
    // Holdings are counted as distinct pairs of ticker and description, joined by a line break so
    // that the two cannot run together. The set starts with the cash holding, and one transaction
    // is added for the deposit booked below. Two purchases of one ticker and one of another thus
    // need three holdings and four transactions.
    for (const ImportedAccount& a : data.accounts) {
        std::set<QString> keys{QStringLiteral("<CASH>")};
        for (const ImportedTransaction& t : a.transactions)
            keys.insert(t.ticker.trimmed().toUpper() + QLatin1Char('\n') + t.description.trimmed().toUpper());
        holdings += keys.size();
        transactions += a.transactions.size() + 1;
    }
    if (model.Accounts().size() + data.accounts.size() > std::size_t(kMaxAccounts))
        return Refused(fileName, QStringLiteral("a portfolio holds at most 100 accounts."));
    if (model.Positions().size() + holdings > std::size_t(kMaxPositions))
        return Refused(fileName, QStringLiteral("a portfolio holds at most 10,000 investments."));
    if (model.Transactions().size() + transactions > std::size_t(kMaxTransactions))
        return Refused(fileName, QStringLiteral("a portfolio holds at most 10,000 transactions."));

    // The undo for the whole import: a full copy, taken before the first change, that replaces the
    // model if a later step reports failure.
    PortfolioModel before = model;
    model.SetConvertShorts(convertShorts);
    Result outcome = Result::Ok();
    // New accounts are appended, so the present count is the index the first of them will have.
    int first = int(model.Accounts().size());
    for (const ImportedAccount& a : data.accounts) {
        if (!(outcome = model.AddAccount(a.name)))
            break;
        AccountRecord& account = model.Accounts().back();
        ApplyNewAccountDefaults(account, Profile::User());
        // The alert page's prompt text is no address: an imported account has none yet.
        if (text1252::FromField(account.emailAddress, sizeof account.emailAddress).contains(QLatin1Char('<')))
            std::fill(std::begin(account.emailAddress), std::end(account.emailAddress), '\0');
        // The id, not the reference, identifies the account from here on; the accounts can move in
        // memory when the next one is added.
        const int32_t id = account.id;
        auto holding = [&](const ImportedTransaction& t) {
            // Cleaned as the file will read it back, so the holding keeps its ticker.
            const QString ticker = text1252::Decode(CleanTickerText(text1252::Encode(t.ticker)));
            // Transactions of one security share a holding: an existing one in this account is
            // looked for before a new one is created.
            int p = FindHoldingFor(model, id, ticker, t.description, t.assetClass);
            if (p >= 0)
                return p;
            p = model.CreatePosition(id, ticker, t.assetClass);
            if (p >= 0) {
                PositionRecord& pos = model.Positions()[size_t(p)];
                // A holding without a real symbol is named by its description, as the ticker says
                // nothing to the user. This covers "<NONE>", employee stock options and the "?1"
                // tickers made by ReadQuickenAccount.
                const bool named = t.ticker.contains(QLatin1String("<NONE>")) || t.assetClass == kEmployeeStockOption ||
                                   t.ticker.startsWith(QLatin1Char('?'));
                if (t.ticker.contains(QLatin1String("<CASH>")))
                    pos.SetName(QStringLiteral("Cash"));
                else if (named)
                    pos.SetName(t.description);
                else
                    pos.SetName(t.companyName);  // offline, the holding has a name before quotes come
                pos.SetDescription(t.description);
            }
            return p;
        };
        for (const ImportedTransaction& t : a.transactions) {
            const int p = holding(t);
            if (p < 0)
                break;
            // The cash moves by what the list shows, to the cent: a Quicken file may give a
            // purchase a total a cent off its figures, or a dividend of 1.005.
            TransactionEntry entry = t.entry;
            // Works on a copy of the entry, as the import data is read-only, and goes by the asset
            // class of the holding found, which may have been there before this transaction.
            BookToTheCent(entry.kind, model.Positions()[size_t(p)].assetClass, entry.quantity, entry.price, entry.commission,
                          entry.amount);
            if (!(outcome = model.AddTransaction(p, entry)))
                break;
        }
        if (!outcome)
            break;
        // Booked after the account's own transactions and dated on its opening day. Going through
        // the same lookup, it joins a cash holding that the file's entries have already made, or
        // creates one.
        ImportedTransaction deposit;
        deposit.ticker = QStringLiteral("<CASH>");
        deposit.assetClass = kCashClass;
        deposit.entry.kind = kDeposit;
        deposit.entry.date = a.openingDate;
        deposit.entry.quantity = 1.0;
        const int cash = holding(deposit);
        if (cash < 0 || !(outcome = model.AddTransaction(cash, deposit.entry)))
            break;
    }
    // Runs before the outcome is looked at, so the conversion of shorts does not stay on after an
    // import that worked. After a failure the copy brings back the earlier setting as well.
    model.SetConvertShorts(false);
    if (!outcome) {
        model = before;
        return outcome;
    }
    // Written on success alone; on failure the caller's variable keeps its value.
    if (firstAccount)
        *firstAccount = first;
    return Result::Ok();
}

// --- tag files --------------------------------------------------------------------------

QString ModelPortfolioFileName(int selection)
{
    // The selection counts from 0 and the files from 1. Values out of range go to the nearest end:
    // 0 gives "portfolio_1.ini", 7 gives "portfolio_3.ini".
    return QStringLiteral("portfolio_%1.ini").arg(std::clamp(selection, 0, 2) + 1);
}

// Translates the asset class codes of a tag file that does not use this program's own. Codes 2 and
// 4 both become mutual funds, and a code not listed becomes a certificate of deposit. The ticker
// must be passed as the file wrote it, before CleanTicker, because code 10 is decided by its text.
int32_t ForeignAssetClass(int32_t code, const QByteArray& ticker)
{
    switch (code) {
    case 1: return kWarrant;
    case 2: return kMutualFund;
    case 3: return kEmployeeStockOption;
    case 4: return kMutualFund;
    case 5: return kBond;
    case 6: return kOption;
    case 7: return kMoneyMarket;
    case 8: return kIndex;
    // A stock written without a real symbol ("None") is a certificate of deposit.
    case 10: return ticker.toUpper().contains("NONE") ? kCertificateOfDeposit : kStock;
    case 11: return kCashClass;
    default: return kCertificateOfDeposit;
    }
}

// Counterpart of ForeignAssetClass for transactions. A code not listed gives -1, which ReadTagFile
// stores without refusing the line.
int32_t ForeignTransactionKind(int32_t code)
{
    switch (code) {
    case 1: return kBuy;
    case 2: return kSell;
    case 3: return kDiv;
    case 6: return kExercise;
    case 7: return kExpire;
    case 8: return kReinvInt;
    case 9: return kStCG;
    case 12: return kReinvLtCG;
    case 13: return kReinvMtCG;
    case 16: return kSplit;
    case 17: return kGrant;
    case 21: return kReinvStCG;
    case 22: return kRetCap;
    default: return -1;
    }
}

namespace {

QByteArray WithoutTag(const QByteArray& line, const char* tag)
{
    QByteArray rest = line;
    rest.replace(tag, "");
    return rest;
}

// Works in place on a fixed-size text field that may fill its space without a terminator, hence
// strnlen. The field is cleared first and at most size - 1 bytes are copied back, so it ends in a
// zero and holds no remains of the longer text. The size must be at least 1.
void RemoveQuotes(char* field, std::size_t size)
{
    QByteArray t(field, int(strnlen(field, size)));
    t.replace("\"", "");
    std::memset(field, 0, size);
    std::memcpy(field, t.constData(), std::min<std::size_t>(std::size_t(t.size()), size - 1));
}

// The cash balance a file gives an account is the account's cash, shown as its cash
// holding's (made when the file wrote none) and, like any balance, the sum of what the
// account lists: what its transactions leave out is an opening deposit (or withdrawal)
// on the day the account opened.
Result OpenWithCash(PortfolioModel& model, int32_t accountId, double balance)
{
    const int a = model.FindAccount(accountId);
    if (a < 0)
        return Result::Ok();
    int cash = -1;
    // Stops at the first cash holding of the account; further ones are not looked at.
    for (int i = 0; i < int(model.Positions().size()) && cash < 0; ++i)
        if (model.Positions()[size_t(i)].accountId == accountId && model.Positions()[size_t(i)].IsCash())
            cash = i;
    if (cash < 0) {
        cash = model.CreatePosition(accountId, QStringLiteral("<CASH>"), kCashClass);
        if (cash < 0)
            return Result::Fail(QStringLiteral("Maximum number of securities is 10,000"));
        model.Positions()[size_t(cash)].SetName(QStringLiteral("Cash"));
    }
    model.ApplyTransactions(cash, true);
    AccountRecord& account = model.Accounts()[size_t(a)];
    account.cashBalance = model.BookedCashOfAccount(accountId);
    // The gap between the file's balance and what the transactions add up to. With a balance of
    // 5000 and booked cash of -3200 it is 8200, entered as a deposit; with 1000 against 1500 it is
    // -500, a withdrawal. Rounding to the cent makes the comparison with zero exact, so float
    // noise adds no transaction.
    const double opening = CentsOf(balance - account.cashBalance);
    if (opening == 0.0)
        return Result::Ok();
    // An account whose opening date is unset or invalid gets the entry on the model's present day.
    QDate date = DateFromOle(account.openingDate);
    if (!date.isValid() || account.openingDate >= kOleAccountNotOpened)
        date = model.Now().date();
    EntryFigures figures;
    // The figure is positive either way; the sign of the gap is carried by the choice between
    // deposit and withdrawal.
    figures.total = std::fabs(opening);
    return model.AddTransaction(cash, EntryOf(opening > 0.0 ? kDeposit : kWithdr, kCashClass, date, figures));
}

} // namespace

// Reads a text file in which a tag on each line says what the line holds. A holding finds its
// account by the file's own id, while a cash balance goes to the account read last and a
// transaction to the holding read last, so the order of lines matters. A recognised line that
// cannot be read refuses the whole file with its line number. With keepCodes the asset class and
// transaction codes are taken as this program's own.
TagFileImport ReadTagFile(const QString& path, bool keepCodes, const QDateTime& now)
{
    TagFileImport data;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        data.result = Result::Fail(QStringLiteral("Import Portfolio file failed to open"));
        return data;
    }
    if (file.size() > kTagFileMaxBytes) {
        data.result = Refused(path, QStringLiteral("it is larger than any portfolio file."));
        return data;
    }
    // Asks for one byte more than allowed, so that a file whose size was reported too small, or
    // which has grown since, is still noticed and not quietly cut off.
    const QByteArray text = file.read(kTagFileMaxBytes + 1);
    if (text.size() > kTagFileMaxBytes) {
        data.result = Refused(path, QStringLiteral("it is larger than any portfolio file."));
        return data;
    }
    const QList<QByteArray> lines = text.split('\n');
    std::map<int32_t, int> accountOfId;  // the file's account id -> index in data.accounts
    // Points into an account's vector of holdings. It is set anew after each push_back, which may
    // move the elements, and cleared at a new account, so a transaction cannot attach to a holding
    // of the account before.
    TagFilePosition* lastPosition = nullptr;
    std::size_t positions = 0, transactions = 0;
    // The index counts from 0 and users count lines from 1, hence the addition. The accounts read
    // so far are cleared, so a refused file leaves no partial data behind.
    auto refuse = [&](int li, const QString& why) {
        data.result = Refused(path, QStringLiteral("line %1 %2").arg(li + 1).arg(why));
        data.accounts.clear();
        return data;
    };
    using fields::FieldScanner;
    for (int li = 1; li < lines.size(); ++li) {  // the first line carries nothing
        QByteArray line = lines[li];
        if (line.endsWith('\r'))
            line.chop(1);
        // Lines known to carry nothing for the import are passed over before the other tags are
        // tried. A line with no known tag falls through the branches below and is ignored too.
        if (line.contains("<HEADING>") || line.contains("<LASTUSED>") || line.contains("<SERVER>") || line.contains("<SECURE>")
            || line.contains("<IMPORT>") || line.contains("<PORTFOLIODATA>") || line.contains("<VISIBLE>")) {
            continue;
        }
        if (line.contains("<ACCOUNT>")) {
            TagFileAccount a;
            int32_t fileId = 0, unused = 0;
            FieldScanner f(WithoutTag(line, "<ACCOUNT>"));
            // The fields are read in the order the file writes them, and the chain stops at the
            // first that fails. The unused one still has to be read, or those after it would
            // shift.
            if (!(f.Int(fileId) && f.Text(a.record.name, sizeof a.record.name) && f.Int(a.record.isModel)
                  && f.Int(a.record.isMargin) && f.Int(a.record.isExpanded) && f.Int(a.record.isClosed) && f.Int(unused)
                  && f.Double(a.record.totalEquity) && f.Int(a.record.sequence) && f.Done()))
                return refuse(li, QStringLiteral("is not an account the program can read."));
            if (fileId < 0 || fileId > kTagFileMaxAccountId)
                return refuse(li, QStringLiteral("names account %1 (ids go from 0 to %2).").arg(fileId).arg(kTagFileMaxAccountId));
            if (data.accounts.size() >= std::size_t(kMaxAccounts))
                return refuse(li, QStringLiteral("adds more than 100 accounts."));
            RemoveQuotes(a.record.name, sizeof a.record.name);
            // If the file repeats an id, the later account takes it over, and holdings that follow
            // go there.
            accountOfId[fileId] = int(data.accounts.size());
            data.accounts.push_back(std::move(a));
            lastPosition = nullptr;
        } else if (line.contains("<GUID>")) {
        } else if (line.contains("<CASH>") && !line.contains("<POSITION>")) {
            if (data.accounts.empty())
                return refuse(li, QStringLiteral("holds cash of no account."));
            // A cash holding's own line also contains "<CASH>", as its ticker, which is why the
            // branch condition excludes lines with "<POSITION>".
            FieldScanner f(WithoutTag(line, "<CASH>"));
            double cash = 0.0;
            if (!(f.Double(cash) && f.Done()) || !std::isfinite(cash))
                return refuse(li, QStringLiteral("is not a cash balance the program can read."));
            // Set even for a balance of 0. ApplyTagFileImport then tracks cash for the account but
            // adds an opening entry only for a balance that is not zero to the cent.
            data.accounts.back().tracksCash = true;
            data.accounts.back().cashBalance = cash;
        } else if (line.contains("<POSITION>")) {
            // Counted over the whole file, not per account, since the limit is the portfolio's.
            if (++positions > std::size_t(kMaxPositions))
                return refuse(li, QStringLiteral("adds more than 10,000 investments."));
            TagFilePosition pos;
            PositionRecord& p = pos.record;
            // Gives the fields the line does not carry their starting values. The account id of 0
            // is a placeholder until ApplyTagFileImport puts in the model's own.
            p = NewPositionRecord(0, OleFromDateTime(now));
            int32_t fileAccount = 0, filePositionId = 0;
            FieldScanner f(WithoutTag(line, "<POSITION>"));
            const bool read = f.Text(p.ticker, sizeof p.ticker) && f.Int(fileAccount) && f.Int(p.importedInt1)
                && f.Double(p.quantity) && f.Double(p.averageCost) && f.Double(p.commissions) && f.Int(p.importedInt2)
                && f.Int(p.importedInt3) && f.Int(p.assetClass) && f.Text(p.description, sizeof p.description)
                && f.Text(p.text2, sizeof p.text2) && f.Text(p.text3, sizeof p.text3) && f.Double(p.strikePrice)
                && f.Int(p.importedInt4) && f.Int(p.importedInt5) && f.Float(p.importedFloat) && f.Int(p.importedInt6)
                && f.Double(p.highLimit) && f.Double(p.costBasis) && f.Double(p.importedDouble1)
                && f.Double(p.importedDouble2) && f.Double(p.importedDouble3) && f.Double(p.income)
                && f.Int(p.importedInt7) && f.Int(p.importedInt8) && f.Int(p.importedInt9) && f.Int(filePositionId)
                && f.Done();
            if (!read)
                return refuse(li, QStringLiteral("is not an investment the program can read."));
            const auto account = accountOfId.find(fileAccount);
            if (account == accountOfId.end())
                return refuse(li, QStringLiteral("names account %1, which the file does not hold.").arg(fileAccount));
            // Kept aside because CleanTicker rewrites the field below, while ForeignAssetClass
            // needs the text as written to find "None" in it.
            const QByteArray written(p.ticker, int(strnlen(p.ticker, sizeof p.ticker)));
            if (!keepCodes)
                p.assetClass = ForeignAssetClass(p.assetClass, written);
            // Replaces the value just read into this field from the line.
            p.importedInt9 = filePositionId;  // the file's own holding id
            CleanTicker(p.ticker, sizeof p.ticker);
            RemoveQuotes(p.description, sizeof p.description);
            RemoveQuotes(p.text2, sizeof p.text2);
            RemoveQuotes(p.text3, sizeof p.text3);
            std::vector<TagFilePosition>& list = data.accounts[size_t(account->second)].positions;
            list.push_back(std::move(pos));
            lastPosition = &list.back();
        } else if (line.contains("<TRANS>")) {
            if (++transactions > std::size_t(kMaxTransactions))
                return refuse(li, QStringLiteral("adds more than 10,000 transactions."));
            if (!lastPosition)
                return refuse(li, QStringLiteral("is a transaction of no investment."));
            TransactionRecord t;
            FieldScanner f(WithoutTag(line, "<TRANS>"));
            if (!(f.Int(t.kind) && f.Int(t.year) && f.Int(t.month) && f.Int(t.day) && f.Double(t.quantity)
                  && f.Double(t.price) && f.Double(t.commission) && f.Double(t.amount) && f.Int(t.importedValue)
                  && f.Int(t.importedValue2) && f.Int(t.sequence) && f.Done()))
                return refuse(li, QStringLiteral("is not a transaction the program can read."));
            // A year before 1 is a date of the calendar but none the portfolio file keeps.
            if (t.year < 1 || !QDate::isValid(t.year, t.month, t.day))
                return refuse(li, QStringLiteral("holds a transaction without a valid date."));
            // The file writes a year in full; one of two digits ("26"), or any other year no
            // transaction of a user's falls in, is not guessed at.
            if (!typeddate::PlausibleYear(t.year))
                return refuse(li, QStringLiteral("holds a transaction of the year %1; a year is written in full, from %2 to %3.")
                                      .arg(t.year)
                                      .arg(typeddate::kFirstYear)
                                      .arg(QDate::currentDate().year() + typeddate::kYearsAhead));
            if (!std::isfinite(t.quantity) || !std::isfinite(t.price) || !std::isfinite(t.commission) || !std::isfinite(t.amount))
                return refuse(li, QStringLiteral("holds a transaction without readable figures."));
            // The kind has to be translated before the split test below, which compares with this
            // program's code. There, a split the file writes as 2 (two new shares for one old)
            // becomes 0.5; an amount of 0 is left as it is, which avoids a division by zero.
            if (!keepCodes)
                t.kind = ForeignTransactionKind(t.kind);
            if (t.kind == kSplit && t.amount > 0.0)
                t.amount = 1.0 / t.amount;  // the file writes new shares per old, the replay old per new
            // A number of zero or less is no usable place in the order and is stored as the
            // missing-value mark.
            if (t.sequence <= 0)
                t.sequence = MISSING_INT32;
            t.openQuantity = t.quantity;
            lastPosition->transactions.push_back(t);
        }
    }
    if (data.accounts.empty())
        data.result = NoAccountIn(path);
    return data;
}

// Adds the accounts with their holdings and transactions, lets the model work out cash from them,
// and then makes up the difference to the balances the file states. A failure on the way puts the
// earlier model back.
Result ApplyTagFileImport(PortfolioModel& model, const TagFileImport& data, const QString& fileName, int* firstAccount)
{
    if (!data.result)
        return data.result;
    // An account given a cash balance may need a cash holding and an opening transaction.
    const auto opensWithCash = [](const TagFileAccount& a) { return a.tracksCash && CentsOf(a.cashBalance) != 0.0; };
    // The counts allow for the extra holding and transaction OpenWithCash may add, so the limits
    // are tested against the most the import can need. An account that already has a cash holding
    // is counted one too high, which can refuse but not overrun.
    std::size_t positions = 0, transactions = 0;
    for (const TagFileAccount& a : data.accounts) {
        positions += a.positions.size() + (opensWithCash(a) ? 1 : 0);
        transactions += opensWithCash(a) ? 1 : 0;
        for (const TagFilePosition& p : a.positions)
            transactions += p.transactions.size();
    }
    if (model.Accounts().size() + data.accounts.size() > std::size_t(kMaxAccounts))
        return Refused(fileName, QStringLiteral("a portfolio holds at most 100 accounts."));
    if (model.Positions().size() + positions > std::size_t(kMaxPositions))
        return Refused(fileName, QStringLiteral("a portfolio holds at most 10,000 investments."));
    if (model.Transactions().size() + transactions > std::size_t(kMaxTransactions))
        return Refused(fileName, QStringLiteral("a portfolio holds at most 10,000 transactions."));

    PortfolioModel before = model;
    const int first = int(model.Accounts().size());
    // Balances are put aside here and settled after the loop: the opening amount depends on what
    // the account's transactions add up to, which is known only once they are in the model.
    std::vector<std::pair<int32_t, double>> openingCash;  // account id, the file's balance to the cent
    for (const TagFileAccount& a : data.accounts) {
        const QString name = text1252::FromField(a.record.name, sizeof a.record.name);
        if (Result r = model.AddAccount(name); !r) {
            model = before;
            return r;
        }
        AccountRecord& account = model.Accounts().back();
        account.isModel = a.record.isModel;
        account.isMargin = a.record.isMargin;
        account.isExpanded = a.record.isExpanded;
        account.isClosed = a.record.isClosed;
        account.totalEquity = a.record.totalEquity;
        account.sequence = a.record.sequence;
        account.tracksCash = a.tracksCash ? 1 : 0;
        account.cashBalance = a.tracksCash ? a.cashBalance : 0.0;
        const int32_t accountId = account.id;
        if (opensWithCash(a))
            openingCash.emplace_back(accountId, CentsOf(a.cashBalance));
        for (const TagFilePosition& p : a.positions) {
            if (Result r = model.AddPosition(accountId); !r) {
                model = before;
                return r;
            }
            const int index = int(model.Positions().size()) - 1;
            PositionRecord& added = model.Positions()[size_t(index)];
            // Overwrites the whole new record, including what AddPosition put there. The account
            // id and the holding's id must therefore be set after this line, not before.
            added = p.record;
            added.accountId = accountId;
            const int32_t positionId = model.AssignPositionId(index);
            // Taken by value, because the holding's id and the rounding are written into the copy
            // while the import data stays as read.
            for (TransactionRecord t : p.transactions) {
                t.positionId = positionId;
                // The cash moves by what the list shows, to the cent, whatever decimals the
                // file wrote (a purchase of 3333.3333, a dividend of 1.005).
                BookToTheCent(t.kind, p.record.assetClass, t.quantity, t.price, t.commission, t.amount);
                // An income or expense is its amount alone, as one typed is: figures the file
                // wrote beside it would count in the holding's cost until its next edit.
                if (IsTotalAmountKind(t.kind) && p.record.assetClass != kCashClass)
                    t.quantity = t.price = t.commission = 0.0;
                model.AppendTransactionRecord(index, t);
            }
        }
    }
    // The holdings' figures follow their transactions, and the cash is settled as the next
    // load settles it: a file that wrote no cash (a model portfolio's "<CASH>0") has it
    // rebuilt from the transactions now, not at the next start.
    model.SettleCashBalances();
    // Comes after the loop because records are appended in file order, holding by holding, and
    // before the opening entries, which go in through AddTransaction.
    model.SortTransactions();
    for (const auto& [accountId, balance] : openingCash) {
        if (Result r = OpenWithCash(model, accountId, balance); !r) {
            model = before;
            return r;
        }
    }
    if (firstAccount)
        *firstAccount = first;
    return Result::Ok();
}

} // namespace portfolio

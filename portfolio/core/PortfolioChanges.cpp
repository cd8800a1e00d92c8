/*
 * Tells what differs between two states of a portfolio and brings quotes from one copy into
 * another. Each record is first reduced to the part the user set, so that a new quote or a
 * recomputed total does not read as an edit; those images are then compared byte by byte and the
 * differences worded as lines, or hashed into a digest. Holdings are matched across copies by id
 * and ticker, accounts by their place. The file fingerprints answer the cheaper question of
 * whether a file's bytes changed, and a file's bytes are parsed into a model only once its model
 * or a missing digest is asked for.
 */
#include "portfolio/core/PortfolioChanges.h"

#include "portfolio/core/QuoteCycle.h"
#include "portfolio/core/ReadSteps.h"

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <map>

namespace portfolio {

namespace {

// The digests are compared within one run of the program only, never kept: a fast one that
// tells any change of the bytes apart will do (the fastest of Qt's, on a portfolio's 17 MB).
constexpr QCryptographicHash::Algorithm kDigest = QCryptographicHash::Sha1;

// Hashes the portfolio text without the lines that only say when it was written and by
// which reading: <LASTUSED>, and <GUID>, which a file of an older writer leaves to each reader.
void AddWithoutStamp(QCryptographicHash& hash, const QByteArray& text)
{
    qsizetype run = 0;  // the start of the lines kept since the last one left out
    for (qsizetype line = 0; line < text.size();) {
        qsizetype end = text.indexOf('\n', line);
        end = end < 0 ? text.size() : end + 1;
        const QByteArrayView view(text.constData() + line, end - line);
        if (view.startsWith("<LASTUSED>") || view.startsWith("<GUID>")) {
            // The kept lines go to the hash as one stretch when a stamp line ends them, instead of
            // line by line; the next stretch starts behind the stamp.
            hash.addData(QByteArrayView(text.constData() + run, line - run));
            run = end;
        }
        line = end;
    }
    // The stretch after the last stamp line. Without this call a text with no stamp lines would
    // add nothing to the hash.
    hash.addData(QByteArrayView(text.constData() + run, text.size() - run));
}

// A holding as the user set it: the quotes, the figures worked out from them and from the
// transactions, and what the company list lends, all filled in by the program, left out.
PositionRecord UsersPart(const PositionRecord& p)
{
    // The result is compared with memcmp and hashed as raw bytes, so a field the program fills in
    // has to be set to a fixed value here. One left as it is would show up as a change by the
    // user.
    PositionRecord image = p;
    image.ClearReserved();
    PositionRecord blank;
    std::memset(&blank, 0, sizeof blank);
    // Copies zeros over the quote fields. Using the same function that takes quotes over keeps the
    // two in step: a field added to it is left out of the comparison as well.
    CopyQuoteFields(blank, image);
    image.quoteReceived = 0;
    image.todaysGain = image.marketValue = image.unrealizedGain = image.gainPercent = image.realizedGain = 0.0;
    image.annualizedReturn = 0.0f;
    image.firstTransactionDate = image.lastTransactionDate = blank.firstTransactionDate;
    image.newsFlag = image.rankChangeCode = 0;
    image.tevrantRank = image.safetyRank = image.kolvaneRank = image.technicalRank = image.industryRank = 0;
    image.beta = 0.0f;
    return image;
}

template <typename T> QByteArray Bytes(const T& record)
{
    // Takes the memory of the value as it stands, padding included, so it suits plain numbers and
    // flat records but nothing that holds pointers.
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

// An account as the user set it, in three parts: its name, how its alerts are delivered,
// and the rest. Its totals and its cash follow the transactions.
struct AccountPart {
    QByteArray name, alerts, rest;
    bool operator==(const AccountPart&) const = default;
};

AccountPart UsersPart(const AccountRecord& a)
{
    AccountPart part;
    part.name = QByteArrayView(a.name).toByteArray();
    for (const int32_t v : {a.emailAlerts, a.pagerAlerts, a.pagerCarrier})
        part.alerts += Bytes(v);
    // The zero byte after each text keeps its end visible: without it "ab" and "c" would join to
    // the same bytes as "a" and "bc", and text moved from one field to the next would go
    // unnoticed.
    for (const QByteArrayView text : {QByteArrayView(a.emailAddress), QByteArrayView(a.pagerPin), QByteArrayView(a.pagerConfirmation),
                                      QByteArrayView(a.pagerFrom), QByteArrayView(a.emailGreeting)})
        part.alerts += text.toByteArray() + '\0';
    for (const int32_t v : {a.id, a.isModel, a.tracksCash, a.isExpanded, a.isMargin, a.isClosed})
        part.rest += Bytes(v);
    part.rest += Bytes(a.totalEquity) + Bytes(a.marginRequirement);
    return part;
}

using HoldingKey = std::pair<int32_t, QByteArray>;

HoldingKey KeyOf(const PositionRecord& p)
{
    // The ticker is part of the key, so an id that now carries another ticker reads as one holding
    // deleted and one added, not as an edit. Case and outer blanks do not count: "abc " and "ABC"
    // give the same key. strnlen stops at the field's end when the ticker fills it without a
    // terminator.
    return {p.positionId, QByteArray(p.ticker, int(strnlen(p.ticker, sizeof p.ticker))).trimmed().toUpper()};
}

// A holding as the user set it, with its transactions as they were entered.
struct Holding {
    const PositionRecord* record = nullptr;
    PositionRecord part;
    QByteArray entered;
    bool operator==(const Holding& other) const
    {
        // The record pointer is left out on purpose: it points into one model, so it would differ
        // between any two.
        return std::memcmp(&part, &other.part, sizeof part) == 0 && entered == other.entered;
    }
};

std::map<HoldingKey, Holding> Holdings(const PortfolioModel& model)
{
    // Transactions are gathered by position id first, so that each holding finds its own with one
    // lookup below. They are joined in the model's order, so the same entries in another order
    // count as a change.
    std::map<int32_t, QByteArray> entered;
    for (const TransactionRecord& t : model.Transactions()) {
        QByteArray& out = entered[t.positionId];
        // Every field is widened to a double, which makes each transaction nine values of equal
        // size. Entries can then be joined without separators and still not run into each other.
        for (const double v : {double(t.kind), double(t.year), double(t.month), double(t.day), t.quantity, t.price,
                               t.commission, t.amount, double(t.importedValue)})
            out += Bytes(v);
    }
    std::map<HoldingKey, Holding> holdings;
    for (const PositionRecord& p : model.Positions()) {
        const auto tx = entered.find(p.positionId);
        // When two holdings share a key, emplace keeps the first and ignores the later one.
        holdings.emplace(KeyOf(p), Holding{&p, UsersPart(p), tx != entered.end() ? tx->second : QByteArray()});
    }
    return holdings;
}

// What differs between two states of one holding, in the words of its sheets.
QStringList Differences(const Holding& was, const Holding& is)
{
    QStringList what;
    // Works on copies, because the parts already named are evened out in them as the comparison
    // goes on.
    PositionRecord a = was.part, b = is.part;
    // Each part named is made equal before the rest is compared.
    const auto part = [&](const char* name, auto... fields) {
        // The test may stop at the first differing field, but the copying below runs over all the
        // fields of the part, so that none of them is left to be reported again as "details".
        const bool differs = ((std::memcmp(&(a.*fields), &(b.*fields), sizeof(a.*fields)) != 0) || ...);
        if (differs)
            what << QString::fromLatin1(name);
        ((std::memcpy(&(b.*fields), &(a.*fields), sizeof(a.*fields))), ...);
    };
    part("comment", &PositionRecord::notes);
    part("alerts", &PositionRecord::alertFlags, &PositionRecord::alertWait, &PositionRecord::alertLastIssued);
    part("limits", &PositionRecord::highLimit, &PositionRecord::lowLimit, &PositionRecord::volumeLimit,
         &PositionRecord::movePercent, &PositionRecord::moveDollars);
    // A purchase that takes a holding from 100 to 150 shares reads as "transactions" alone, since
    // the figures that follow are evened out. If the shares differ while the transactions are the
    // same, they are left different and come out as "details".
    if (was.entered != is.entered) {
        what << QStringLiteral("transactions");
        // The shares, cost and income follow from them.
        for (auto field : {&PositionRecord::quantity, &PositionRecord::averageCost, &PositionRecord::costBasis,
                           &PositionRecord::commissions, &PositionRecord::income})
            b.*field = a.*field;
    }
    if (std::memcmp(&a, &b, sizeof a) != 0)
        what << QStringLiteral("details");
    return what;
}

QStringList Differences(const AccountRecord& was, const AccountRecord& is)
{
    const AccountPart a = UsersPart(was), b = UsersPart(is);
    QStringList what;
    if (a.name != b.name)
        what << QStringLiteral("renamed from %1").arg(was.Name());
    if (a.alerts != b.alerts)
        what << QStringLiteral("alert setup");
    if (a.rest != b.rest)
        what << QStringLiteral("details");
    return what;
}

QString AccountName(const PortfolioModel& model, int32_t accountId)
{
    const int at = model.FindAccount(accountId);
    // An account that is not found gives an empty name instead of an index out of range.
    return at >= 0 ? model.Accounts()[size_t(at)].Name() : QString();
}

QString HoldingName(const PortfolioModel& model, const PositionRecord& p)
{
    const QString account = AccountName(model, p.accountId);
    if (p.IsCash())
        return QStringLiteral("the cash of %1").arg(account);
    return QStringLiteral("%1 in %2").arg(p.Ticker().trimmed(), account);
}

QString Line(const QString& name, const QStringList& what) { return QStringLiteral("%1 (%2)").arg(name, what.join(QStringLiteral(", "))); }

// One account (by its place: the program numbers them so) or one holding that differs
// between two states of a portfolio, and how it reads.
struct Change {
    bool account = false;
    size_t place = 0;
    HoldingKey key;
    QString line;
};

std::vector<Change> Changes(const PortfolioModel& before, const PortfolioModel& after, const QString& added, const QString& deleted)
{
    std::vector<Change> changes;
    const auto& was = before.Accounts();
    const auto& is = after.Accounts();
    // Runs to the longer of the two lists. With three accounts before and two after, places 0 and
    // 1 are compared and place 2 is reported as deleted. A different name at the same place is a
    // renaming.
    for (size_t i = 0; i < std::max(was.size(), is.size()); ++i) {
        const auto account = [&](const AccountRecord& a, const QString& what) {
            changes.push_back({true, i, {}, Line(QStringLiteral("the account %1").arg(a.Name()), {what})});
        };
        if (i >= was.size())
            account(is[i], added);
        else if (i >= is.size())
            account(was[i], deleted);
        else if (const QStringList what = Differences(was[i], is[i]); !what.isEmpty())
            changes.push_back({true, i, {}, Line(QStringLiteral("the account %1").arg(is[i].Name()), what)});
    }
    const std::map<HoldingKey, Holding> old = Holdings(before);
    const std::map<HoldingKey, Holding> now = Holdings(after);
    // Walks the model and not the map, so the lines come in the order of the portfolio. The lookup
    // with at() cannot fail, because `now` was built from these same positions.
    for (const PositionRecord& p : after.Positions()) {
        const HoldingKey key = KeyOf(p);
        const auto it = old.find(key);
        if (it == old.end())
            changes.push_back({false, 0, key, Line(HoldingName(after, p), {added})});
        else if (const QStringList what = Differences(it->second, now.at(key)); !what.isEmpty())
            changes.push_back({false, 0, key, Line(HoldingName(after, p), what)});
    }
    // Deleted holdings come last and are named from `before`, the only state that still has their
    // record.
    for (const PositionRecord& p : before.Positions())
        if (!now.count(KeyOf(p)))
            changes.push_back({false, 0, KeyOf(p), Line(HoldingName(before, p), {deleted})});
    return changes;
}

QStringList Lines(const std::vector<Change>& changes)
{
    QStringList lines;
    for (const Change& c : changes)
        lines << c.line;
    // Two holdings with the same ticker, account and kind of change read alike, so one line stands
    // for both.
    lines.removeDuplicates();
    return lines;
}

} // namespace

FileFingerprint FileFingerprint::Of(const QString& path)
{
    const ReadSteps::Within step(ReadSteps::Fingerprints);
    FileFingerprint print;
    QFile f(path);
    // A file that cannot be opened counts as one that is not there; SameAs makes the same choice,
    // so the two agree.
    print.exists = f.open(QIODevice::ReadOnly);
    if (print.exists)
        print.bytes = f.readAll();
    return print;
}

bool FileFingerprint::SameAs(const QString& path) const
{
    const ReadSteps::Within step(ReadSteps::Fingerprints);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return !exists;
    // The size is compared first, which settles most changes without reading the file.
    if (!exists || f.size() != bytes.size())
        return false;
    char buffer[1 << 16];
    for (qsizetype at = 0;;) {
        const qint64 n = f.read(buffer, sizeof buffer);
        // The order of the tests matters: a read error (-1) must be caught before it is turned
        // into a size, and the bound keeps memcmp inside `bytes` if the file grew after its size
        // was taken.
        if (n < 0 || at + n > bytes.size() || std::memcmp(buffer, bytes.constData() + at, std::size_t(n)) != 0)
            return false;
        at += n;
        // At the end of the file everything read has matched; the count still has to be checked,
        // as the file may have become shorter meanwhile.
        if (n == 0)
            return at == bytes.size();
    }
}

FileFingerprint FileFingerprint::OfBytes(const QByteArray& bytes)
{
    const ReadSteps::Within step(ReadSteps::Fingerprints);
    return {true, bytes};
}

QByteArray UsersContentDigest(PortfolioModel& model)
{
    const ReadSteps::Within step(ReadSteps::Digests);
    return UsersContentDigest(model, model.PortfolioText());
}

QByteArray UsersContentDigest(const PortfolioModel& model, const QByteArray& portfolioText)
{
    const ReadSteps::Within step(ReadSteps::Digests);
    QCryptographicHash hash(kDigest);
    // The text covers what the portfolio file holds; the holdings' user parts are added after it,
    // in the model's order.
    AddWithoutStamp(hash, portfolioText);
    for (const PositionRecord& p : model.Positions())
        hash.addData(Bytes(UsersPart(p)));
    return hash.result();
}

QByteArray UsersContentDigest(PortfolioModel& model, QByteArray* portfolioText)
{
    const ReadSteps::Within step(ReadSteps::Digests);
    *portfolioText = model.PortfolioText();
    // Hands the text back along with its digest, so a caller that needs both has it built only
    // once.
    return UsersContentDigest(model, *portfolioText);
}

FilesAsRead::FilesAsRead(PortfolioModel::FileBytes bytes, PortfolioModel::Clock clock, QByteArray digest)
    : m_bytes(std::move(bytes)), m_clock(std::move(clock)), m_digest(std::move(digest))
{
}

FilesAsRead::FilesAsRead(PortfolioModel model) : m_model(std::move(model)) {}

PortfolioModel& FilesAsRead::Read()
{
    // The model is built at the first request and kept. The clock is set before the bytes are
    // loaded, and the bytes are released afterwards, as the model takes their place.
    if (!m_model) {
        m_model.emplace();
        if (m_clock)
            m_model->SetClock(m_clock);
        m_model->LoadBytes(m_bytes);
        m_bytes = {};
    }
    return *m_model;
}

const PortfolioModel& FilesAsRead::Model() { return Read(); }

const QByteArray& FilesAsRead::Digest()
{
    // An empty digest means not worked out yet; a finished one is never empty. A digest given to
    // the constructor is returned without parsing the files at all.
    if (m_digest.isEmpty())
        m_digest = UsersContentDigest(Read());
    return m_digest;
}

QStringList ChangedItems(const PortfolioModel& before, const PortfolioModel& after)
{
    return Lines(Changes(before, after, QStringLiteral("added by the other program"), QStringLiteral("deleted by the other program")));
}

QStringList OverwrittenItems(const PortfolioModel& before, const PortfolioModel& mine, const PortfolioModel& now)
{
    const std::map<HoldingKey, Holding> saved = Holdings(mine);
    const std::map<HoldingKey, Holding> later = Holdings(now);
    std::vector<Change> lost;
    // Starts from what was changed here and keeps only what `now` no longer shows. If the other
    // program made the very same change, nothing was lost and no line appears.
    for (Change& c : Changes(before, mine, QStringLiteral("added here"), QStringLiteral("deleted here"))) {
        bool kept;
        if (c.account) {
            const bool inMine = c.place < mine.Accounts().size(), inNow = c.place < now.Accounts().size();
            kept = inMine == inNow && (!inMine || UsersPart(mine.Accounts()[c.place]) == UsersPart(now.Accounts()[c.place]));
        } else {
            const auto a = saved.find(c.key), b = later.find(c.key);
            // Either both states lack the holding (a deletion that held) or both have it with
            // equal content. The first test makes sure that `b` is valid whenever `a` is, before
            // either is read.
            kept = (a == saved.end()) == (b == later.end()) && (a == saved.end() || a->second == b->second);
        }
        if (!kept)
            lost.push_back(std::move(c));
    }
    return Lines(lost);
}

QuotesTaken TakeNewerQuotes(const PortfolioModel& from, PortfolioModel& to, Ties ties)
{
    std::map<HoldingKey, const PositionRecord*> quoted;
    for (const PositionRecord& p : from.Positions())
        quoted.emplace(KeyOf(p), &p);
    QuotesTaken taken;
    for (PositionRecord& p : to.Positions()) {
        const auto it = quoted.find(KeyOf(p));
        if (it == quoted.end())
            continue;
        ++taken.matched;
        const double theirs = it->second->lastSaleTime.date, ours = p.lastSaleTime.date;
        // An older quote is never taken, and one of the same time only if `ties` is not Kept. A
        // holding typed over in either copy is passed by, so that typed values are neither
        // overwritten nor spread as quotes.
        if (theirs < ours || (ties == Ties::Kept && theirs == ours) || to.TypedOverQuote(p) || from.TypedOverQuote(*it->second))
            continue;
        const PositionRecord was = p;
        CopyQuoteFields(*it->second, p);
        // Counts only holdings whose bytes really changed; `matched` also counts those passed
        // over.
        taken.changed += std::memcmp(&was, &p, sizeof p) != 0;
    }
    // The stamp moves only when a quote was taken, and never backwards.
    if (taken.changed > 0)
        to.SetQuoteCacheStamp(std::max(to.QuoteCacheStamp(), from.QuoteCacheStamp()));
    return taken;
}

namespace {

// What of a holding's quote another copy typed from `was` to `is` ("name", "price"); empty
// when nothing was, or a later quote came.
QStringList TypedFields(const PositionRecord& was, const PositionRecord& is, bool anyTime = false)
{
    QStringList typed;
    // A later sale time means a new quote brought the difference, not typing. `anyTime` drops this
    // test for callers that only want to know whether the values differ.
    if (!anyTime && is.lastSaleTime.date > was.lastSaleTime.date)
        return typed;
    if (std::memcmp(was.name, is.name, sizeof was.name) != 0)
        typed << QStringLiteral("name");
    if (std::memcmp(&was.lastPrice, &is.lastPrice, sizeof was.lastPrice) != 0)
        typed << QStringLiteral("price");
    return typed;
}

// Calls `each` with the holdings of `mine` another copy typed over in `now`, their record there
// and what was typed.
template <class Mine, class Each>
void ForTypedElsewhere(const PortfolioModel& before, const PortfolioModel& now, Mine& mine, Each each)
{
    // The pointers lead into `before` and `now`, not into `mine`, so `each` may change the record
    // it is given. `Mine` may be const or not, which lets one walk serve both the reading and the
    // changing caller.
    std::map<HoldingKey, const PositionRecord*> was, is;
    for (const PositionRecord& p : before.Positions())
        was.emplace(KeyOf(p), &p);
    for (const PositionRecord& p : now.Positions())
        is.emplace(KeyOf(p), &p);
    for (auto& p : mine.Positions()) {
        const auto a = was.find(KeyOf(p)), b = is.find(KeyOf(p));
        // A holding missing from either state has nothing to be compared with, so it is skipped.
        if (a == was.end() || b == is.end())
            continue;
        if (const QStringList typed = TypedFields(*a->second, *b->second); !typed.isEmpty())
            each(p, *b->second, typed);
    }
}

} // namespace

QStringList TypedElsewhere(const PortfolioModel& before, const PortfolioModel& now, const PortfolioModel& mine)
{
    QStringList lines;
    ForTypedElsewhere(before, now, mine, [&](const PositionRecord& p, const PositionRecord& theirs, const QStringList& typed) {
        // Only real conflicts are listed: typed over here as well, and with another result. The
        // same price typed in both copies gives no line. The sale times do not matter for that,
        // hence `true`.
        if (mine.TypedOverQuote(p) && !TypedFields(theirs, p, true).isEmpty())
            lines << Line(HoldingName(now, theirs), typed);
    });
    return lines;
}

int TakeTypedElsewhere(const PortfolioModel& before, const PortfolioModel& now, PortfolioModel& mine)
{
    int changed = 0;
    ForTypedElsewhere(before, now, mine, [&](PositionRecord& p, const PositionRecord& theirs, const QStringList&) {
        // What was typed here wins; TypedElsewhere reports these holdings where the values differ.
        if (mine.TypedOverQuote(p))
            return;
        const PositionRecord was = p;
        CopyQuoteFields(theirs, p);
        changed += std::memcmp(&was, &p, sizeof p) != 0;
    });
    return changed;
}

} // namespace portfolio

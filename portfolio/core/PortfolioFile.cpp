// The portfolio file port2.ini: one tagged line per account, holding and transaction.
//
// Text fields are written in double quotes with any inner quote doubled, so names with
// commas or quotes survive; numbers are written with six decimals (the margin requirement
// with two), in the C locale. Files of the earlier "1.2" heading, whose numbers are in
// their shortest exact form, are read as well.
#include "portfolio/core/PortfolioModel.h"
#include "portfolio/core/PortfolioFields.h"
#include "portfolio/core/ReadSteps.h"

#include "platform/core/Prompts.h"
#include "platform/core/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringBuilder>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace portfolio {

namespace {

// The version this program writes.
const QByteArray kHeading = "1.1";
// Files written with this heading hold no sentinel dates: 12/31/1969 is a real date there.
const QByteArray kExactHeading = "1.2";

using fields::FieldScanner;

} // namespace
} // namespace portfolio

namespace portfolio::figures {
// A number as the file writes it, made on the stack: a save writes some 600,000 of them,
// and a text of its own for each would cost an allocation.
struct Figure {
    char text[340];  // any double at 6 decimals: 309 digits, a sign, the point and 6 more
    int size = 0;
};

// `v` at `places` decimals (1 or more), as the file has always written it: a half at the last
// place rounds away from zero, 0.0 has no "-" and NaN none.
Figure Fixed(double v, int places)
{
    Figure f;
    char* const end = f.text + sizeof f.text;
    if (std::isnan(v)) {
        f.size = int(std::to_chars(f.text, end, std::fabs(v)).ptr - f.text);
        return f;
    }
    if (v == 0.0)
        v = 0.0;  // no "-0.000000"
    // A double of places + 1 binary fraction digits is a half at the last place: its decimals
    // stop at places + 1 with a 5, which std::to_chars takes to the even digit.
    const double below = std::ldexp(v, places), at = std::ldexp(v, places + 1);
    if (!(std::isfinite(at) && at == std::trunc(at) && below != std::trunc(below))) {
        f.size = int(std::to_chars(f.text, end, v, std::chars_format::fixed, places).ptr - f.text);
        return f;
    }
    // Its digits are then exact at places + 1 decimals: the 5 goes and the digit before it, a
    // 2 or a 7 (an odd multiple of 5^(places + 1) ends in 25 or 75), goes up without a carry.
    f.size = int(std::to_chars(f.text, end, v, std::chars_format::fixed, places + 1).ptr - f.text) - 1;
    ++f.text[f.size - 1];
    return f;
}

Figure Whole(int64_t v)
{
    Figure f;
    f.size = int(std::to_chars(f.text, f.text + sizeof f.text, v).ptr - f.text);
    return f;
}
} // namespace portfolio::figures

template <>
struct QConcatenable<portfolio::figures::Figure> {
    using type = portfolio::figures::Figure;
    using ConvertTo = QByteArray;
    enum { ExactSize = true };
    static qsizetype size(const type& f) { return f.size; }
    static void appendTo(const type& f, char*& out)
    {
        std::memcpy(out, f.text, std::size_t(f.size));
        out += f.size;
    }
};

namespace portfolio {
namespace {

using figures::Figure;
Figure Num(double v) { return figures::Fixed(v, kFileDecimals); }
Figure Num(float v) { return figures::Fixed(double(v), 6); }
Figure Cents(float v) { return figures::Fixed(double(v), 2); }

Figure Num(int32_t v) { return figures::Whole(v); }
Figure Unsigned(int32_t v) { return figures::Whole(static_cast<uint32_t>(v)); }
QByteArray Text(const Figure& f) { return QByteArray(f.text, f.size); }

QByteArray FieldBytes(const char* field, std::size_t size)
{
    return QByteArray(field, static_cast<int>(strnlen(field, size)));
}

QByteArray Quoted(const char* field, std::size_t size)
{
    QByteArray t = FieldBytes(field, size);
    t.replace('\r', ' ').replace('\n', ' ');  // a line break would end the record
    t.replace("\"", "\"\"");
    return '"' + t + '"';
}

QByteArray TickerField(const char* field, std::size_t size)
{
    const QByteArray t = FieldBytes(field, size);
    const bool plain = !t.isEmpty() && !t.contains(',') && !t.contains('"') && !t.contains(' ') && !t.contains('\t');
    return plain ? t : Quoted(field, size);
}

QByteArray RemoveTag(QByteArrayView line, const char* tag)
{
    QByteArray rest = line.toByteArray();
    rest.replace(tag, "");
    return rest;
}

// The tags a line holds, wherever they are in it, found in one pass over it: a line is
// asked about a dozen of them.
class LineTags {
public:
    enum Tag { Heading, LastUsed, Server, Secure, Import, Count, Account, Guid, Cash, Position, Trans, kCount };
    explicit LineTags(QByteArrayView line)
    {
        static constexpr const char* kTexts[kCount] = {"<HEADING>", "<LASTUSED>", "<SERVER>", "<SECURE>",   "<IMPORT>", "<COUNT>",
                                                       "<ACCOUNT>", "<GUID>",     "<CASH>",   "<POSITION>", "<TRANS>"};
        for (qsizetype at = line.indexOf('<'); at >= 0; at = line.indexOf('<', at + 1))
            for (int t = 0; t < kCount; ++t)
                if (line.sliced(at).startsWith(kTexts[t]))
                    m_found |= 1u << t;
    }
    bool Has(Tag tag) const { return m_found & (1u << tag); }

private:
    unsigned m_found = 0;
};

} // namespace

bool KeptInFile(double figure) { return std::isfinite(figure) && Text(Num(figure)).toDouble() == figure; }

LoadOutcome PortfolioModel::ReadPortfolioText(const QByteArray& text)
{
    Clear();
    LoadOutcome outcome;
    const QString limitCaption = QStringLiteral("Message");
    // The holdings' table is laid out once, not grown (and copied) line by line.
    m_positions.reserve(std::min<std::size_t>(std::size_t(text.count("<POSITION>")), kMaxPositions));
    const double readingTime = OleFromDateTime(Now());  // once: the clock can be slow to ask (the time zone's file)
    bool exactDates = false;
    bool accountLimitShown = false;
    int32_t lastPositionId = MISSING_INT32;
    int lastPosition = -1;
    int cashTarget = -1;                              // the account a "<CASH>" line belongs to
    std::unordered_map<int32_t, int> positionIndex;   // first holding read with each id
    // A line that does not read whole is left out; the load is then incomplete, so that
    // what could be read is shown but never saved over the file.
    auto damaged = [&outcome](int li) {
        outcome.complete = false;
        if (outcome.damagedLine == 0)
            outcome.damagedLine = li + 1;
    };
    // Every line the writer writes ends with a line break: a last line without one was cut.
    if (!text.isEmpty() && !text.endsWith('\n'))
        damaged(int(text.count('\n')));

    // The lines are looked at where they are in the text, none copied out whole.
    qsizetype next = text.indexOf('\n');  // the first line carries nothing
    for (int li = 1; next >= 0; ++li) {
        const qsizetype start = next + 1;
        next = text.indexOf('\n', start);
        QByteArrayView line(text.constData() + start, (next < 0 ? text.size() : next) - start);
        if (line.endsWith('\r'))
            line.chop(1);
        const LineTags tags(line);
        if (tags.Has(LineTags::Heading)) {
            exactDates = RemoveTag(line, "<HEADING>").trimmed() == kExactHeading;
        } else if (tags.Has(LineTags::LastUsed) || tags.Has(LineTags::Server) || tags.Has(LineTags::Secure)
                   || tags.Has(LineTags::Import)) {
        } else if (tags.Has(LineTags::Count)) {
            FieldScanner s(RemoveTag(line, "<COUNT>"));
            int32_t count = 0;
            if (s.Int(count) && s.Done())
                m_nextPositionId = count;
            else
                damaged(li);
        } else if (tags.Has(LineTags::Account)) {
            cashTarget = -1;
            if (static_cast<int>(m_accounts.size()) >= kMaxAccounts) {
                outcome.complete = false;
                if (!accountLimitShown)
                    outcome.messages.push_back({QStringLiteral("Maximum number of accounts per portfolio is 100"), limitCaption});
                accountLimitShown = true;
                continue;
            }
            AccountRecord a;
            FieldScanner s(RemoveTag(line, "<ACCOUNT>"));
            const bool read = s.Int(a.id) && s.Text(a.name, 82) && s.Int(a.isModel) && s.Int(a.isMargin)
                && s.Int(a.isExpanded) && s.Int(a.isClosed) && s.Int(a.tracksCash) && s.Double(a.totalEquity)
                && s.Int(a.sequence) && s.Text(a.emailAddress, sizeof a.emailAddress) && s.Int(a.emailAlerts)
                && s.Text(a.pagerPin, sizeof a.pagerPin) && s.Int(a.pagerCarrier)
                && s.Text(a.pagerFrom, sizeof a.pagerFrom) && s.Text(a.pagerConfirmation, sizeof a.pagerConfirmation)
                && s.Text(a.emailGreeting, sizeof a.emailGreeting) && s.Int(a.pagerAlerts)
                && s.Float(a.marginRequirement) && s.Done();
            if (!read) {
                damaged(li);
                continue;
            }
            m_accounts.push_back(a);
            cashTarget = static_cast<int>(m_accounts.size()) - 1;
            m_nextAccountId = static_cast<int32_t>(m_accounts.size());
        } else if (tags.Has(LineTags::Guid)) {
            // Written as a constant; nothing to read.
        } else if (tags.Has(LineTags::Cash) && !tags.Has(LineTags::Position)) {
            FieldScanner s(RemoveTag(line, "<CASH>"));
            double cash = 0.0;
            if (!(s.Double(cash) && s.Done()))
                damaged(li);
            else if (cashTarget >= 0)
                m_accounts[cashTarget].cashBalance = cash;
        } else if (tags.Has(LineTags::Position)) {
            if (static_cast<int>(m_positions.size()) >= kMaxPositions) {
                outcome.messages.push_back({QStringLiteral("Maximum number of securities is 10,000"), limitCaption});
                outcome.complete = false;
                break;
            }
            PositionRecord p = NewPositionRecord(0, readingTime);
            FieldScanner s(RemoveTag(line, "<POSITION>"));
            const bool read = s.Text(p.ticker, sizeof p.ticker) && s.Int(p.accountId) && s.Int(p.importedInt1)
                && s.Double(p.quantity) && s.Double(p.averageCost) && s.Double(p.commissions) && s.Int(p.importedInt2)
                && s.Int(p.importedInt3) && s.Int(p.assetClass) && s.Text(p.description, sizeof p.description)
                && s.Text(p.text2, sizeof p.text2) && s.Text(p.text3, sizeof p.text3) && s.Double(p.strikePrice)
                && s.Int(p.importedInt4) && s.Int(p.importedInt5) && s.Float(p.importedFloat)
                && s.Int(p.importedInt6) && s.Double(p.highLimit) && s.Double(p.costBasis)
                && s.Double(p.importedDouble1) && s.Double(p.importedDouble2) && s.Double(p.importedDouble3)
                && s.Double(p.income) && s.Int(p.importedInt7) && s.Int(p.importedInt8) && s.Int(p.importedInt9)
                && s.Int(p.positionId) && s.Done();
            if (!read) {
                // Its transactions name their holding themselves; none is given to the previous one.
                damaged(li);
                lastPosition = -1;
                lastPositionId = MISSING_INT32;
                continue;
            }
            CleanTicker(p.ticker, sizeof p.ticker);
            m_positions.push_back(p);
            lastPosition = static_cast<int>(m_positions.size()) - 1;
            lastPositionId = p.positionId;
            positionIndex.emplace(p.positionId, lastPosition);
        } else if (tags.Has(LineTags::Trans)) {
            if (static_cast<int>(m_transactions.size()) >= kMaxTransactions) {
                outcome.messages.push_back({QStringLiteral("Maximum number of transactions is 10,000"), limitCaption});
                outcome.complete = false;
                break;
            }
            TransactionRecord t;
            FieldScanner s(RemoveTag(line, "<TRANS>"));
            const bool read = s.Int(t.kind) && s.Int(t.year) && s.Int(t.month) && s.Int(t.day) && s.Double(t.quantity)
                && s.Double(t.price) && s.Double(t.commission) && s.Double(t.amount) && s.Int(t.importedValue)
                && s.Int(t.positionId) && s.Int(t.sequence) && s.Done();
            if (!read) {
                damaged(li);
                continue;
            }
            if (t.positionId == MISSING_INT32)
                t.positionId = lastPositionId;
            // Numbers at or below 0 are not ours (the replay marks dropped entries with -1):
            // such a transaction is numbered afresh when next saved.
            if (t.sequence <= 0)
                t.sequence = MISSING_INT32;
            t.openQuantity = t.quantity;

            // The holding the transaction names; normally the one just read.
            int holding = -1;
            if (lastPosition >= 0 && m_positions[lastPosition].positionId == t.positionId) {
                holding = lastPosition;
            } else if (const auto it = positionIndex.find(t.positionId); it != positionIndex.end()) {
                holding = it->second;
            }
            const QString ticker = holding >= 0 ? m_positions[holding].Ticker().trimmed() : QString();
            if (!exactDates && t.year == 1969 && t.month == 12 && t.day == 31) {
                // Older writers marked "no date" this way.
                t.year = 1900, t.month = 1, t.day = 1;
            } else if (t.year < 0 || t.month < 0 || t.day < 0 || !QDate::isValid(t.year, t.month, t.day)) {
                t.year = 1900, t.month = 1, t.day = 1;
                outcome.messages.push_back(
                    {QStringLiteral("ransaction for %1 has an invalid date. Please review\nthe transactions for %1 and "
                                    "correct the date if necessary.\n  NOTE: This may generate message that says a "
                                    "short position\nwill be created. This will be corrected once you edit\nthe date.")
                         .arg(ticker),
                     QString()});
            }
            m_transactions.push_back(t);
            m_nextKeyNumber = static_cast<int32_t>(m_transactions.size()) + 1;
            TransactionRecord& added = m_transactions.back();
            int32_t accountId = 0;
            if (holding >= 0) {
                NoteTransactionDate(m_positions[holding], added.DateOle());
                accountId = m_positions[holding].accountId;
            }
            BuildSortKey(added, accountId, m_nextKeyNumber++);
        }
    }
    if (m_accounts.empty()) {
        outcome.status = LoadOutcome::NoAccount;
        // Holdings without any account are a damaged file, not a new portfolio.
        if (!m_positions.empty() || !m_transactions.empty())
            outcome.complete = false;
    }
    return outcome;
}

QByteArray PortfolioModel::PortfolioText()
{
    SortTransactions();
    if (m_nextPositionId < static_cast<int32_t>(m_positions.size()))
        m_nextPositionId = static_cast<int32_t>(m_positions.size());

    const QByteArray eol = "\r\n";
    QByteArray out;
    out.reserve(256 + static_cast<int>(m_accounts.size()) * 256 + static_cast<int>(m_positions.size()) * 320
                + static_cast<int>(m_transactions.size()) * 96);
    out += eol;
    out += "<HEADING>" + kHeading + eol;
    out += "<LASTUSED>" + Now().date().toString(QStringLiteral("yyyyMMdd")).toLatin1() + eol;
    out += "<SECURE>0" + eol;
    out += "<COUNT>" % Unsigned(m_nextPositionId) % eol;

    // Each line is put together whole (QStringBuilder's %) before it goes into the text.
    for (size_t i = 0; i < m_accounts.size(); ++i) {
        AccountRecord& a = m_accounts[i];
        a.sequence = static_cast<int32_t>(i + 1);
        out += "<ACCOUNT>" % Num(a.id) % ',' % Quoted(a.name, sizeof a.name) % ',' % Num(a.isModel) % ','
            % Num(a.isMargin) % ',' % Num(a.isExpanded) % ',' % Num(a.isClosed) % ',' % Num(a.tracksCash) % ','
            % Num(a.totalEquity) % ',' % Num(a.sequence) % ',' % Quoted(a.emailAddress, sizeof a.emailAddress) % ','
            % Num(a.emailAlerts) % ',' % Quoted(a.pagerPin, sizeof a.pagerPin) % ',' % Num(a.pagerCarrier) % ','
            % Quoted(a.pagerFrom, sizeof a.pagerFrom) % ',' % Quoted(a.pagerConfirmation, sizeof a.pagerConfirmation)
            % ',' % Quoted(a.emailGreeting, sizeof a.emailGreeting) % ',' % Num(a.pagerAlerts) % ','
            % Cents(a.marginRequirement) % eol;
        out += "<GUID>{00000000-0000-0000-0000-000000000000}" + eol;
        out += "<CASH>" % Num(a.cashBalance) % eol;
    }

    // A transaction keeps the number it was read with; new ones get the next free numbers.
    int32_t lastSequence = 0;
    for (const TransactionRecord& t : m_transactions)
        lastSequence = std::max(lastSequence, t.sequence);
    for (TransactionRecord& t : m_transactions)
        if (t.sequence <= 0)
            t.sequence = ++lastSequence;
    auto transLine = [&](const TransactionRecord& t) {
        return QByteArray("<TRANS>" % Num(t.kind) % ',' % Num(t.year) % ',' % Num(t.month) % ',' % Num(t.day) % ','
            % Num(t.quantity) % ',' % Num(t.price) % ',' % Num(t.commission) % ',' % Num(t.amount) % ','
            % Num(t.importedValue) % ',' % Unsigned(t.positionId) % ',' % Num(t.sequence) % eol);
    };

    // Transactions follow their holding; each is written once even if two holdings share an id.
    std::unordered_map<int32_t, std::vector<int>> txOf;
    for (int i = 0; i < static_cast<int>(m_transactions.size()); ++i)
        txOf[m_transactions[i].positionId].push_back(i);
    // Transactions whose holding is gone are kept too. They come before the first holding,
    // where the reader gives a transaction no holding but the one its line names.
    std::unordered_set<int32_t> held;
    for (const PositionRecord& p : m_positions)
        held.insert(p.positionId);
    for (int i = 0; i < static_cast<int>(m_transactions.size()); ++i)
        if (!held.count(m_transactions[i].positionId))
            out += transLine(m_transactions[i]);
    for (const PositionRecord& p : m_positions) {
        out += "<POSITION>" % TickerField(p.ticker, sizeof p.ticker) % ',' % Num(p.accountId) % ','
            % Num(p.importedInt1) % ',' % Num(p.quantity) % ',' % Num(p.averageCost) % ',' % Num(p.commissions) % ','
            % Num(p.importedInt2) % ',' % Num(p.importedInt3) % ',' % Num(p.assetClass) % ','
            % Quoted(p.description, sizeof p.description) % ',' % Quoted(p.text2, sizeof p.text2) % ','
            % Quoted(p.text3, sizeof p.text3) % ',' % Num(p.strikePrice) % ',' % Num(p.importedInt4) % ','
            % Num(p.importedInt5) % ',' % Num(p.importedFloat) % ',' % Num(p.importedInt6) % ',' % Num(p.highLimit)
            % ',' % Num(p.costBasis) % ',' % Num(p.importedDouble1) % ',' % Num(p.importedDouble2) % ','
            % Num(p.importedDouble3) % ',' % Num(p.income) % ',' % Num(p.importedInt7) % ',' % Num(p.importedInt8)
            % ',' % Num(p.importedInt9) % ',' % Unsigned(p.positionId) % eol;
        const auto it = txOf.find(p.positionId);
        if (it == txOf.end())
            continue;
        // Every transaction is written, whatever its date: the reader repairs a date it cannot take.
        for (int ti : it->second)
            out += transLine(m_transactions[ti]);
        txOf.erase(it);
    }
    return out;
}

namespace {
// The first name beside a quote cache that could not be read under which nothing is there yet
// ("cache2.kwp.not-read", "...-2"): no reader takes it for a cache or a view.
QString KeptCacheName(const QString& path, int n)
{
    return path + QStringLiteral(".not-read") + (n > 1 ? QStringLiteral("-%1").arg(n) : QString());
}

// Moves a quote cache that could not be read out of the way, under such a name, never over
// another; the name it has now.
QString KeepCacheAside(const QString& path)
{
    const QByteArray from = QFile::encodeName(path);
    for (int n = 1; n < 100; ++n) {
        const QString to = KeptCacheName(path, n);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(to).constData(), RENAME_NOREPLACE) == 0) {
            safesave::SyncFolder(QFileInfo(path).absolutePath());
            return to;
        }
        if (errno != EEXIST)
            break;
    }
    return path;  // it stays where it is, unused
}

// Puts `standIn` in the place of the quote cache at `path` that could not be read. A file goes
// aside in the same set, so that a failure or a stop leaves it where it was or both in place;
// anything else there (a folder, a link) is moved aside first, once the new one is written.
// An empty file, which held nothing, is just replaced, and so is no file at all (`empty`).
// `keptAs`: where the bad one is now, when it moved.
Result ReplaceDamagedCache(const QString& dataFolder, const QString& path, const QByteArray& standIn, bool empty, QString* keptAs)
{
    const QString name = QFileInfo(path).fileName();
    const safesave::StagingFolder staging(dataFolder, QStringLiteral("save"));
    if (!staging.IsValid())
        return Result::Fail(staging.ErrorString());
    if (const Result r = safesave::WriteFile(staging.FilePath(name), standIn); !r)
        return r;
    std::vector<safesave::Placement> placements{{staging.FilePath(name), path}};
    if (!empty) {
        struct stat st;
        const QString linked = staging.FilePath(QStringLiteral("kept-") + name);
        int n = 1;
        while (n < 100 && ::lstat(QFile::encodeName(KeptCacheName(path, n)).constData(), &st) == 0)  // a link is there too
            ++n;
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)
            && ::linkat(AT_FDCWD, QFile::encodeName(path).constData(), AT_FDCWD, QFile::encodeName(linked).constData(), 0) == 0) {
            placements.push_back({linked, KeptCacheName(path, n)});
        } else {
            const QString moved = KeepCacheAside(path);
            if (moved == path)
                return Result::Fail(QStringLiteral("%1 could not be moved aside").arg(QDir::toNativeSeparators(path)));
            *keptAs = moved;
        }
    }
    const Result r = safesave::PlaceAll(placements, staging.Path(), {}, QStringLiteral("the repair of the quote cache"));
    if (r && placements.size() > 1)
        *keptAs = placements.back().to;
    return r;
}
} // namespace

LoadOutcome PortfolioModel::Load(const QString& dataFolder, FileBytes* read, const FileBytes* standIn)
{
    if (standIn && !standIn->cache)
        standIn = nullptr;
    const ReadSteps::Within step(ReadSteps::Load);
    const QDir data(dataFolder);
    const QString path = data.filePath(QString::fromLatin1(kPortfolioFileName));
    const QString cachePath = data.filePath(QString::fromLatin1(kQuoteCacheFileName));
    FileBytes files;
    const auto readAll = [](QFile& file) -> std::optional<QByteArray> {
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return std::nullopt;
        return bytes;
    };
    QFile file(path);
    const bool there = file.exists();
    if (there)
        files.portfolio = readAll(file);
    {
        const ReadSteps::Within cache(ReadSteps::Cache);
        QFile cacheFile(cachePath);
        files.cache = readAll(cacheFile);
    }
    if (there && !files.portfolio) {
        Clear();
        m_quoteCacheStamp = 0.0;
        LoadOutcome outcome;
        outcome.status = LoadOutcome::Unreadable;
        outcome.complete = false;
        m_saveRefused = true;
        if (read)
            *read = std::move(files);
        return outcome;
    }
    bool cacheSound = true;
    LoadOutcome outcome = ReadFiles(files, &cacheSound);
    // A cache gone from beside the very port2.ini it was read or written with was deleted by
    // someone (by hand, a cleaner, a sync tool), not by a restore: that brings its own port2.ini.
    struct stat st;
    const bool missing = standIn && standIn->portfolio == files.portfolio && !files.cache
        && ::lstat(QFile::encodeName(cachePath).constData(), &st) != 0 && errno == ENOENT;
    // A cache that cannot be read, or is no whole cache, is not used: the holdings keep what
    // port2.ini gave them, and the next save writes a sound one. What it holds (comments,
    // alert settings) is not lost with it: it is kept aside, and said. An empty one holds nothing.
    if (outcome.status == LoadOutcome::Loaded && (missing || !cacheSound || (!files.cache && QFileInfo::exists(cachePath)))) {
        const bool empty = missing || (files.cache && files.cache->isEmpty());
        const char* notice = kCacheKeptAside;
        if (standIn) {
            // The reader had a whole cache before this one went bad or went: the holdings keep
            // what it gave them, and it goes back in place. When it cannot, the bad file stays
            // as it is (unless it was no file: then it is aside all the same).
            QString kept;
            const bool placed = ReplaceDamagedCache(dataFolder, cachePath, *standIn->cache, empty, &kept).ok;
            outcome = ReadFiles({files.portfolio, standIn->cache}, nullptr);
            outcome.cacheStoodIn = true;
            outcome.cacheKeptAside = kept;
            if (placed)
                files.cache = standIn->cache;
            else if (!kept.isEmpty())
                files.cache.reset();
            notice = placed ? kCacheReplaced : kCacheKeptAside;
            if (missing && placed)
                outcome.cacheNotice = QString::fromLatin1(kCacheWrittenAgain).arg(QDir::toNativeSeparators(cachePath));
        } else if (empty) {
            QFile::remove(cachePath);
            files.cache.reset();
        } else {
            outcome.cacheKeptAside = KeepCacheAside(cachePath);
            files.cache.reset();
        }
        if (!outcome.cacheKeptAside.isEmpty())
            outcome.cacheNotice = QString::fromLatin1(notice).arg(QDir::toNativeSeparators(cachePath),
                                                                 QDir::toNativeSeparators(outcome.cacheKeptAside));
        if (!outcome.cacheNotice.isEmpty())
            outcome.messages.push_back({outcome.cacheNotice, QString()});
    }
    if (read)
        *read = std::move(files);
    for (const LoadOutcome::Message& m : outcome.messages)
        prompts::Show(m.text, m.caption);
    const QString shown = QDir::toNativeSeparators(path);
    if (outcome.damagedLine > 0) {
        prompts::Show(QStringLiteral("Line %1 of %2 could not be read; the portfolio file is damaged.\nThe portfolio is "
                                     "shown as far as it could be read, and it will not be saved over that file.")
                          .arg(outcome.damagedLine)
                          .arg(shown),
                      QString(), prompts::Buttons::Ok, prompts::Icon::Warning);
    } else if (outcome.status == LoadOutcome::NoAccount && !outcome.complete) {
        prompts::Show(QStringLiteral("%1 holds investments but no account; the portfolio file is damaged.\nIt will not "
                                     "be saved over.")
                          .arg(shown),
                      QString(), prompts::Buttons::Ok, prompts::Icon::Warning);
    }
    return outcome;
}

LoadOutcome PortfolioModel::LoadBytes(const FileBytes& files)
{
    const ReadSteps::Within step(ReadSteps::Load);
    return ReadFiles(files, nullptr);
}

LoadOutcome PortfolioModel::ReadFiles(const FileBytes& files, bool* cacheSound)
{
    Clear();
    m_quoteCacheStamp = 0.0;
    if (!files.portfolio) {
        LoadOutcome outcome;
        outcome.status = LoadOutcome::NoFile;
        return outcome;
    }
    LoadOutcome outcome = ReadPortfolioText(*files.portfolio);
    m_saveRefused = !outcome.complete;
    if (outcome.status == LoadOutcome::NoAccount)
        return outcome;

    RenumberAccounts();
    ReadSteps::Begin(ReadSteps::Cache);
    if (files.cache)
        outcome.cacheApplied = ApplyQuoteCache(*files.cache, cacheSound);
    ReadSteps::Begin(ReadSteps::Replay);
    // The file keeps no realised gains: every holding's figures come from its transactions,
    // and so does the cash of a file that kept none.
    outcome.cashRebuilt = SettleCashBalances();
    SortTransactions();
    for (PositionRecord& p : m_positions)
        p.quoteReceived = 0;
    return outcome;
}

Result PortfolioModel::SaveFiles(const QString& dataFolder)
{
    const Result r = WriteFiles(dataFolder);
    if (!r)
        prompts::Show(r.message);
    return r;
}

Result PortfolioModel::WriteFiles(const QString& dataFolder, Written* written, const SaveKnown* known, const QString& keepOldIn)
{
    const QDir data(dataFolder);
    const QString portfolioName = QString::fromLatin1(kPortfolioFileName);
    const QString path = data.filePath(portfolioName);
    if (m_saveRefused)
        return Result::Fail(QStringLiteral("The portfolio was not read completely from %1, so it is not saved over that file.")
                                .arg(QDir::toNativeSeparators(path)));
    // The system's own words lead; what follows says that it is the portfolio that was not
    // saved, that its files are as they were, which file could not be written and why
    // ("Backup File" alone reads as an archive).
    const auto failed = [](const Result& r) { return Result::Fail(QString::fromLatin1(kSaveFailed) + r.message); };
    // The files are written whole beside the data folder's own, then go in as one set: a
    // failure (a full disk) or a stop at any moment leaves the portfolio and its quote cache
    // as they were, or both new.
    const ReadSteps::Within step(ReadSteps::SaveWrite);
    const safesave::StagingFolder staging(dataFolder, QStringLiteral("save"));
    if (!staging.IsValid())
        return failed(Result::Fail(QStringLiteral("Unable to write in %1\n%2").arg(QDir::toNativeSeparators(data.absolutePath()), staging.ErrorString())));
    std::vector<safesave::Placement> placements;
    const auto stage = [&](const QString& name, const QByteArray& bytes) {
        const Result r = safesave::WriteFile(staging.FilePath(name), bytes);
        // A staged file that cannot be written is named as the data folder's.
        if (!r)
            return Result::Fail(QString(r.message).replace(QDir::toNativeSeparators(staging.FilePath(name)), QDir::toNativeSeparators(data.filePath(name))));
        placements.push_back({staging.FilePath(name), data.filePath(name), true});
        return r;
    };
    // The file replaced is read under the lock the set goes in with, so that the backup is
    // that file and not one another program's save is replacing meanwhile.
    const safesave::SetLock set(dataFolder, kWriterWaitMs);
    if (!set.Held())
        return failed(Result::Fail(set.Why()));
    // The file about to be replaced becomes the backup, but only when it reads whole: a
    // damaged file never takes the place of what may be the last good copy. A file the
    // caller knows to read whole is not read through again.
    ReadSteps::Begin(ReadSteps::SaveBackup);
    QFile current(path);
    if (current.exists() && current.open(QIODevice::ReadOnly)) {
        const QByteArray old = current.readAll();
        current.close();
        const auto readsWhole = [&old] {
            const ReadSteps::Within parse(ReadSteps::Load);
            PortfolioModel check;
            return check.ReadPortfolioText(old).complete;
        };
        // An empty file (another program's save cut short) is no copy worth keeping either.
        if (!old.isEmpty() && ((known && known->readsWhole && known->readsWhole(old)) || readsWhole()))
            if (const Result r = stage(QString::fromLatin1(kBackupFileName), old); !r)
                return failed(r);
    }
    // The files kept aside go into their folder in the set as they are, by a second name in
    // the staging folder: nothing of them is read, and a link stays a link.
    if (!keepOldIn.isEmpty())
        for (const char* name : {kPortfolioFileName, kQuoteCacheFileName}) {
            const QString staged = staging.FilePath(QStringLiteral("kept-") + QLatin1String(name));
            const QByteArray from = QFile::encodeName(data.filePath(QLatin1String(name)));
            if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(staged).constData(), 0) == 0)
                placements.push_back({staged, QDir(keepOldIn).filePath(QLatin1String(name))});
            else if (errno != ENOENT)
                return failed(safesave::WriteFailed(data.filePath(QLatin1String(name)), errno));
        }
    ReadSteps::Begin(ReadSteps::SaveText);
    const QByteArray text = known && !known->text.isEmpty() ? known->text : PortfolioText();
    const QByteArray cache = QuoteCacheBytes(m_quoteCacheStamp);
    ReadSteps::Begin(ReadSteps::SaveWrite);
    if (const Result r = stage(portfolioName, text); !r)
        return failed(r);
    if (const Result r = stage(QString::fromLatin1(kQuoteCacheFileName), cache); !r)
        return failed(r);
    if (const Result r = safesave::PlaceAll(placements, staging.Path(), {}, QStringLiteral("the portfolio's save")); !r)
        return failed(r);
    if (written)
        *written = Written{text, cache};
    return Result::Ok();
}

} // namespace portfolio

#include "portfolio/core/PortfolioChanges.h"

#include "portfolio/core/QuoteCycle.h"

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <map>

namespace portfolio {

namespace {

// The digests are compared within one run of the program only, never kept: a fast one that
// tells any change of the bytes apart will do.
constexpr QCryptographicHash::Algorithm kDigest = QCryptographicHash::Blake2b_160;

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
            hash.addData(QByteArrayView(text.constData() + run, line - run));
            run = end;
        }
        line = end;
    }
    hash.addData(QByteArrayView(text.constData() + run, text.size() - run));
}

// A holding as the user set it: the quotes, the figures worked out from them and from the
// transactions, and what the company list lends, all filled in by the program, left out.
PositionRecord UsersPart(const PositionRecord& p)
{
    PositionRecord image = p;
    image.ClearReserved();
    PositionRecord blank;
    std::memset(&blank, 0, sizeof blank);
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
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

// An account as the user set it; its totals and its cash follow the transactions.
QByteArray UsersPart(const AccountRecord& a)
{
    QByteArray out;
    for (const int32_t v : {a.id, a.isModel, a.tracksCash, a.isExpanded, a.isMargin, a.isClosed, a.emailAlerts,
                            a.pagerAlerts, a.pagerCarrier})
        out += Bytes(v);
    out += Bytes(a.totalEquity) + Bytes(a.marginRequirement);
    for (const QByteArrayView text : {QByteArrayView(a.name), QByteArrayView(a.emailAddress), QByteArrayView(a.pagerPin),
                                      QByteArrayView(a.pagerConfirmation), QByteArrayView(a.pagerFrom), QByteArrayView(a.emailGreeting)})
        out += text.toByteArray() + '\0';
    return out;
}

using HoldingKey = std::pair<int32_t, QByteArray>;

HoldingKey KeyOf(const PositionRecord& p)
{
    return {p.positionId, QByteArray(p.ticker, int(strnlen(p.ticker, sizeof p.ticker))).trimmed().toUpper()};
}

// Each holding's user's part with its transactions as they were entered.
std::map<HoldingKey, QByteArray> Holdings(const PortfolioModel& model)
{
    std::map<int32_t, QByteArray> entered;
    for (const TransactionRecord& t : model.Transactions()) {
        QByteArray& out = entered[t.positionId];
        for (const double v : {double(t.kind), double(t.year), double(t.month), double(t.day), t.quantity, t.price,
                               t.commission, t.amount, double(t.importedValue)})
            out += Bytes(v);
    }
    std::map<HoldingKey, QByteArray> holdings;
    for (const PositionRecord& p : model.Positions()) {
        const auto tx = entered.find(p.positionId);
        holdings.emplace(KeyOf(p), Bytes(UsersPart(p)) + (tx != entered.end() ? tx->second : QByteArray()));
    }
    return holdings;
}

QString AccountName(const PortfolioModel& model, int32_t accountId)
{
    const int at = model.FindAccount(accountId);
    return at >= 0 ? model.Accounts()[size_t(at)].Name() : QString();
}

QString HoldingName(const PortfolioModel& model, const PositionRecord& p)
{
    const QString account = AccountName(model, p.accountId);
    if (p.IsCash())
        return QStringLiteral("the cash of %1").arg(account);
    return QStringLiteral("%1 in %2").arg(p.Ticker().trimmed(), account);
}

} // namespace

FileFingerprint FileFingerprint::Of(const QString& path)
{
    FileFingerprint print;
    QFile f(path);
    print.exists = f.open(QIODevice::ReadOnly);
    if (print.exists) {
        QCryptographicHash hash(kDigest);
        hash.addData(&f);
        print.digest = hash.result();
    }
    return print;
}

QByteArray UsersContentDigest(PortfolioModel& model)
{
    QCryptographicHash hash(kDigest);
    AddWithoutStamp(hash, model.PortfolioText());
    for (const PositionRecord& p : model.Positions())
        hash.addData(Bytes(UsersPart(p)));
    return hash.result();
}

QStringList ChangedItems(const PortfolioModel& before, const PortfolioModel& after)
{
    QStringList items;
    // Accounts by their place: the program numbers them so.
    const auto& was = before.Accounts();
    const auto& is = after.Accounts();
    for (size_t i = 0; i < std::max(was.size(), is.size()); ++i) {
        if (i >= was.size())
            items << QStringLiteral("the account %1 (added)").arg(is[i].Name());
        else if (i >= is.size())
            items << QStringLiteral("the account %1 (deleted)").arg(was[i].Name());
        else if (UsersPart(was[i]) != UsersPart(is[i]))
            items << QStringLiteral("the account %1").arg(is[i].Name());
    }
    const std::map<HoldingKey, QByteArray> old = Holdings(before);
    const std::map<HoldingKey, QByteArray> now = Holdings(after);
    for (const PositionRecord& p : after.Positions()) {
        const auto it = old.find(KeyOf(p));
        if (it == old.end())
            items << HoldingName(after, p) + QStringLiteral(" (added)");
        else if (it->second != now.at(KeyOf(p)))
            items << HoldingName(after, p);
    }
    for (const PositionRecord& p : before.Positions())
        if (!now.count(KeyOf(p)))
            items << HoldingName(before, p) + QStringLiteral(" (deleted)");
    items.removeDuplicates();
    return items;
}

QuotesTaken TakeNewerQuotes(const PortfolioModel& from, PortfolioModel& to)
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
        if (it->second->lastSaleTime.date < p.lastSaleTime.date)
            continue;
        const PositionRecord was = p;
        CopyQuoteFields(*it->second, p);
        taken.changed += std::memcmp(&was, &p, sizeof p) != 0;
    }
    if (taken.changed > 0)
        to.SetQuoteCacheStamp(std::max(to.QuoteCacheStamp(), from.QuoteCacheStamp()));
    return taken;
}

} // namespace portfolio

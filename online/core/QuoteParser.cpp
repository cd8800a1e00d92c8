/*
 * Turns the quote server's raw answers into numbers, times, chart quotes and look-up rows, and
 * builds the addresses that ask for them. SplitQuoteAnswer cuts a body into sections; the price,
 * chart and failure readers then run a QuoteKeyReader over a section's text. That reader moves
 * forward only, so keys have to be asked for in the order they stand in the answer. Look-up
 * answers take a separate path through ApplyLookupAnswer, which splits on the byte 0x02 and edits
 * the caller's rows in place. Nothing is remembered from one call to the next.
 */
#include "online/core/QuoteParser.h"

#include "platform/core/Text1252.h"

#include <QUrl>
#include <cmath>
#include <cstdlib>

namespace quotes {

namespace {

double ReadDecimal(const QByteArray& text)
{
    // strtod needs the C locale's point; the program never changes LC_NUMERIC.
    const QByteArray z = text.trimmed();
    // strtod stops at the first character that does not fit, so "12abc" reads 12, and text without
    // a leading number reads 0.
    return std::strtod(z.constData(), nullptr);
}

QByteArray Cut(QByteArray value, int limit)
{
    if (value.size() > limit)
        value.truncate(limit);
    return value;
}

} // namespace

// The point is looked for first, then the blank, then the slash: "12.5 3/8" reads 12.5, and a
// mixed fraction is never taken for a plain one.
double ParseQuoteNumber(const QByteArray& textIn)
{
    const QByteArray text = textIn.trimmed();
    double result = 0.0;
    if (text.contains('.')) {
        result = ReadDecimal(text);
    } else if (text.contains(' ')) {
        const qsizetype blank = text.indexOf(' ');
        const double whole = ReadDecimal(text.left(blank));
        const QByteArray fraction = text.mid(blank + 1).trimmed();
        const qsizetype slash = fraction.indexOf('/');
        double part = 0.0;
        // Without a slash, or with nothing before it, the fraction counts as 0: "12 3" reads 12.
        if (slash > 0) {
            const double d = ReadDecimal(fraction.mid(slash + 1));
            part = d != 0.0 ? ReadDecimal(fraction.left(slash)) / d : 0.0;
        }
        // The fraction carries no sign of its own. "-12 3/8" is -12 - 0.375 = -12.375, where
        // adding would give -11.625. The sign comes from the text because "-0 1/2" has a whole
        // part that does not compare below zero.
        result = text.startsWith('-') ? whole - part : whole + part;
    } else if (text.contains('/')) {
        const qsizetype slash = text.indexOf('/');
        const double d = ReadDecimal(text.mid(slash + 1));
        result = d != 0.0 ? ReadDecimal(text.left(slash)) / d : 0.0;
    } else {
        result = ReadDecimal(text);
    }
    // strtod also accepts "inf" and "nan" and returns infinity on overflow; callers get 0 for
    // these.
    return std::isfinite(result) ? result : 0.0;
}

QDateTime ParseQuoteTime(const QByteArray& textIn, const QDateTime& now)
{
    const QByteArray text = textIn.trimmed();
    if (text.contains(':')) {
        const qsizetype colon = text.indexOf(':');
        // atoi gives 0 for text that is no number and stops at the first other character, so ":30"
        // is 00:30 and "16:05:30" is 16:05.
        const int h = std::atoi(text.left(colon).constData());
        const int m = std::atoi(text.mid(colon + 1).constData());
        const QTime t(h, m, 0);
        if (t.isValid())
            return QDateTime(now.date(), t);
        return now;
    }
    if (text.contains('/')) {
        const qsizetype slash = text.indexOf('/');
        // Month comes before day. "12/24/03" still gives December 24 of the year in `now`, because
        // atoi stops at the second slash. February 29 in a common year is invalid and falls back
        // to `now`.
        const QDate d(now.date().year(), std::atoi(text.left(slash).constData()), std::atoi(text.mid(slash + 1).constData()));
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
        return now;
    }
    return now;
}

QuoteAnswer SplitQuoteAnswer(const QByteArray& body, int emptyAllowance, int bracketWindow)
{
    QuoteAnswer answer;
    int emptySymbols = 0;
    qsizetype open = body.indexOf('[');
    while (open >= 0) {
        qsizetype lineEnd = body.indexOf('\n', open);
        const qsizetype symbolEnd = lineEnd < 0 ? body.size() : lineEnd;
        QByteArray symbol = Cut(body.mid(open + 1, symbolEnd - open - 1), kMaxSymbolChars);
        symbol.replace("]", "");
        while (!symbol.isEmpty() && (symbol.endsWith(' ') || symbol.endsWith('\r') || symbol.endsWith('\t')))
            symbol.chop(1);
        const qsizetype nextOpen = body.indexOf('[', open + 1);
        // With a window of 12, a next "[" 12 characters on marks this section as crowded, and one
        // 13 characters on does not.
        const bool crowded = nextOpen >= 0 && nextOpen - open <= bracketWindow;
        // A crowded section with an empty symbol uses up the allowance too. Once the allowance is
        // spent, an uncrowded empty symbol is kept as a section, so readers must expect sections
        // without a symbol.
        if ((symbol.isEmpty() && emptySymbols < emptyAllowance) || crowded) {
            if (symbol.isEmpty())
                ++emptySymbols;
            ++answer.skipped;
            // The search resumes after this line, so further "[" on the same line open no section.
            // Without a line feed the loop ends.
            open = lineEnd < 0 ? -1 : body.indexOf('[', lineEnd);
            continue;
        }
        QuoteSection section;
        section.symbol = symbol;
        bool last = false;
        if (nextOpen >= 0) {
            // The text starts right after the "[", so it still holds the symbol line ahead of the
            // keys.
            section.text = body.mid(open + 1, nextOpen - open - 1);
        } else {
            const qsizetype yield = body.indexOf("Yield=", open);
            if (yield < 0)
                break;
            // The 6 is the length of "Yield=": the key itself is kept, but not the value after it.
            section.text = body.mid(open + 1, yield + 6 - open - 1);
            last = true;
        }
        section.text = Cut(section.text, kMaxSectionChars);
        answer.sections.push_back(std::move(section));
        if (last)
            break;
        open = nextOpen;
    }
    return answer;
}

std::optional<QByteArray> QuoteKeyReader::Next(const char* key)
{
    const QByteArray k(key);
    const qsizetype at = m_text.indexOf(k, m_pos);
    if (at < 0)
        return std::nullopt;
    // The search starts at m_pos and matches the key wherever it stands, not just at the start of
    // a line.
    const qsizetype start = at + k.size();
    const qsizetype end = m_text.indexOf('\n', start);
    if (end < 0)
        return std::nullopt;
    QByteArray value = m_text.mid(start, end - start);
    if (value.endsWith('\r'))
        value.chop(1);
    // The place moves to the end of the whole line, even if the value returned is cut, so the rest
    // of a long value is not searched for later keys. Both failing returns above leave it alone.
    m_pos = end;
    return Cut(value, kMaxValueChars);
}

QString QuoteUrl(const QString& serverBase, const QStringList& symbols)
{
    QString url = serverBase;
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    url += QLatin1String(kQuotePath) + QLatin1String(kQuoteQuery);
    // The "+" also precedes the first symbol: A and B give "ticker=+A+B". A "+" inside a symbol is
    // encoded as %2B and cannot pass for a separator.
    for (const QString& s : symbols)
        url += QLatin1Char('+') + QString::fromLatin1(QUrl::toPercentEncoding(s, "-._~"));
    return url;
}

QString CleanQuoteTicker(const QByteArray& ticker)
{
    QString t = text1252::Decode(ticker);
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    t = t.toUpper();
    t.remove(QLatin1Char(' '));
    t.remove(QLatin1Char('&'));
    t.remove(QLatin1Char('?'));
    t.remove(QLatin1Char(':'));
    if (t.isEmpty() || t.contains(QLatin1String("<NONE>")) || t.contains(QLatin1String("<CASH>")))
        return QString();
    return t;
}

std::optional<double> ParseSingleQuotePrice(const QByteArray& body)
{
    const QuoteAnswer answer = SplitQuoteAnswer(body, 10, 10);
    for (const QuoteSection& s : answer.sections) {
        if (s.symbol.isEmpty())
            continue;
        QuoteKeyReader reader(s.text);
        if (std::optional<QByteArray> v = reader.Next("LastSalePrice="))
            return ParseQuoteNumber(*v);
        // The first section with a symbol decides: if it has no price, later sections are not
        // tried.
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<ChartQuote> ParseChartQuotes(const QByteArray& body, const QDateTime& now)
{
    std::vector<ChartQuote> quotes;
    const QuoteAnswer answer = SplitQuoteAnswer(body);
    for (const QuoteSection& s : answer.sections) {
        // The reader holds a reference to s.text, so `answer` must outlive it.
        QuoteKeyReader reader(s.text);
        // The close itself is not kept; finding it moves the reader past it. Quotes read before a
        // section without it are still returned.
        if (!reader.Next("ClosePrice="))
            break;
        ChartQuote q;
        q.symbol = s.symbol;
        if (auto v = reader.Next("HighPrice="))
            q.high = ParseQuoteNumber(*v);
        if (auto v = reader.Next("LastSalePrice="))
            q.last = ParseQuoteNumber(*v);
        if (auto v = reader.Next("LastSaleTime="))
            q.lastSaleTime = ParseQuoteTime(*v, now);
        if (auto v = reader.Next("LowPrice="))
            q.low = ParseQuoteNumber(*v);
        // These two values are dropped, but reading them moves the reader on, so "OpenPrice=" is
        // looked for after them.
        reader.Next("NetChangePercent=");
        reader.Next("NetChangePrice=");
        if (auto v = reader.Next("OpenPrice="))
            q.open = ParseQuoteNumber(*v);
        if (auto v = reader.Next("Volume="))
            q.volume = ParseQuoteNumber(*v);
        quotes.push_back(std::move(q));
    }
    return quotes;
}

// `fields` must be at least 1, since the first cell is written unconditionally. With 2 fields,
// "value=ABC", 0x02, "Abc Fund", 0x02 fills one row with "ABC" and "Abc Fund".
int ApplyLookupAnswer(const QByteArray& body, int fields, std::vector<QStringList>& rows)
{
    static const QByteArray kRecord("value=");
    constexpr char kStx = 0x02;
    qsizetype rec = body.indexOf(kRecord);
    if (rec < 0)
        return 0;
    int r = 0;
    while (rec >= 0) {
        qsizetype q = rec + kRecord.size();
        const qsizetype stx = body.indexOf(kStx, q);
        if (stx >= 0) {
            ++r;
            // The grid's row count becomes r: earlier rows beyond it go, row r keeps
            // the cells this record does not fill.
            rows.resize(size_t(r));
            QStringList& row = rows[size_t(r - 1)];
            while (row.size() < fields)
                row.append(QString());
            row[0] = text1252::Decode(Cut(body.mid(q, stx - q), kMaxValueChars));
            q = stx + 1;
            for (int k = 1; k < fields; ++k) {
                const qsizetype end = body.indexOf(kStx, q);
                if (end < 0)
                    continue;
                row[k] = text1252::Decode(Cut(body.mid(q, end - q), kMaxValueChars));
                q = end + 1;
            }
        }
        // Searching from behind the last field read keeps a "value=" inside a field from starting
        // a new record.
        rec = body.indexOf(kRecord, q);
    }
    return r;
}

QString LookupQuery(LookupKind kind)
{
    // The quote server reads its command up to the second "?", as it stands ("?" is
    // valid inside a query).
    switch (kind) {
    case LookupKind::StocksUS: return QStringLiteral("?GetNameUS?Name=");
    case LookupKind::StocksCanada: return QStringLiteral("?GetNameCA?Name=");
    case LookupKind::MoneyMarket: return QStringLiteral("?GetNameMM?Name=");
    case LookupKind::MutualFunds: return QStringLiteral("?GetNameMF?Name=");
    case LookupKind::Indexes: return QStringLiteral("?GetNameINDEX?Name=");
    case LookupKind::Options: return QStringLiteral("?GetOptionChain?Ticker=");
    }
    return QString();
}

QString LookupUrl(const QString& serverBase, LookupKind kind, const QString& text)
{
    QString url = serverBase;
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    // The text "ab c" is sent as "AB%20C".
    return url + QLatin1String(kQuotePath) + LookupQuery(kind)
         + QString::fromLatin1(QUrl::toPercentEncoding(text.toUpper(), "-._~"));
}

namespace {

// Every quote the server sends has its last sale price.
bool HoldsAQuote(const QByteArray& body)
{
    for (const QuoteSection& section : SplitQuoteAnswer(body).sections)
        if (!section.symbol.isEmpty() && QuoteKeyReader(section.text).Next("LastSalePrice="))
            return true;
    return false;
}

} // namespace

// The first reason that applies wins: no connection, then the status, then an unreadable body. An
// empty or blank body with status 200 is no failure.
QString QuoteFailureText(bool reached, const QString& errorText, int status, const QByteArray& body)
{
    QString why;
    if (!reached)
        why = errorText.isEmpty() ? QStringLiteral("the quote server could not be reached") : errorText;
    else if (status != 200)
        why = QStringLiteral("the quote server answered with error %1").arg(status);
    // An answer that leaves every ticker out is empty; one with text but no quote in it is
    // none, though a "[" in an error text or in stray bytes would make it look like sections.
    else if (!body.trimmed().isEmpty() && !HoldsAQuote(body))
        why = QStringLiteral("the quote server's answer could not be read");
    if (why.isEmpty())
        return QString();
    // A reason from the network library may end its own sentence already.
    if (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    return QStringLiteral("Prices were not updated: %1. The prices shown are the earlier ones.").arg(why);
}

} // namespace quotes

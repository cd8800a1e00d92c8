#pragma once
// The quote server's answers: one section per quoted symbol, "[SYMBOL]" on its own line,
// then "Key=value" lines. Readers here are bounded: a value is cut at 99 characters, a
// symbol line at 99, a section's text at 9,983; a key without a line feed after its value
// is ignored; an answer of any size or garbage yields only what parses.
// Also the look-up answers: "value=" records of fields each ended by the byte 0x02.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace quotes {

inline constexpr int kMaxValueChars = 99;
inline constexpr int kMaxSymbolChars = 99;
inline constexpr int kMaxSectionChars = 9983;
inline constexpr int kMaxTickersPerRequest = 50;
inline constexpr char kQuotePath[] = "/quoteserver/quoteserver.dll";
// The quote server reads its command up to the second "?", so it goes as it stands.
inline constexpr char kQuoteQuery[] = "?GetQuote?ticker=";
inline constexpr char kUpdatingText[] = "Updating ... (Quotes delayed at least 20 minutes)";
// What a window says when the answer has no quote for the ticker: the quote service
// leaves a ticker it does not know out of its answer.
inline QString NoQuoteText(const QString& ticker) { return QStringLiteral("No quote was found for %1.").arg(ticker); }
// What a window says when a quote request brought no prices at all: the server could not
// be reached, answered with an error, or sent something that is no quote answer (`body` is
// the answer of a 200). Empty when the answer can be read.
QString QuoteFailureText(bool reached, const QString& errorText, int status, const QByteArray& body);

// A price text: "12.5", "12 3/8" (mixed fraction, negative when it starts with "-"),
// "3/8", or any other decimal text. A zero denominator counts as 0; a blank without a
// fraction after it reads the whole number.
double ParseQuoteNumber(const QByteArray& text);
// "16:05" today at that time; "12/24" that day of the current year at midnight; anything
// else: `now`.
QDateTime ParseQuoteTime(const QByteArray& text, const QDateTime& now);

struct QuoteSection {
    QByteArray symbol;  // "]" and trailing blanks removed
    QByteArray text;    // from after "[" to the next "[" (the last: up to just after "Yield=")
};

struct QuoteAnswer {
    std::vector<QuoteSection> sections;
    int skipped = 0;    // sections skipped by the empty-symbol and "[" rules
};

// Splits an answer. A section is skipped when its symbol is empty (the first
// `emptyAllowance` such) or when another "[" comes within `bracketWindow` characters
// after its "["; the last section (no "[" after it) runs to just after "Yield=" and is
// dropped when there is none.
QuoteAnswer SplitQuoteAnswer(const QByteArray& body, int emptyAllowance = 12, int bracketWindow = 12);

// Reads keys of a section in order: each search starts after the value of the last key
// found; a key that is not found leaves the place where it was.
class QuoteKeyReader {
public:
    explicit QuoteKeyReader(const QByteArray& text) : m_text(text) {}
    // The value of the next `key` (without a trailing CR), cut at 99 characters.
    std::optional<QByteArray> Next(const char* key);

private:
    const QByteArray& m_text;
    qsizetype m_pos = 0;
};

// "+" + ticker for each, percent-encoded, after the quote path's "?GetQuote?ticker=".
QString QuoteUrl(const QString& serverBase, const QStringList& symbols);
// The most a quote answer for that many tickers may hold: a few kilobytes a ticker.
inline constexpr qint64 QuoteAnswerLimit(qsizetype tickers) { return qint64(16) * 1024 + qint64(tickers) * 4096; }
// The most a look-up answer may hold: a list of names for one text.
inline constexpr qint64 kLookupAnswerLimit = qint64(1) << 20;
// The portfolio's clean-up of a ticker: trailing blanks trimmed, upper case, every blank,
// "&", "?" and ":" removed; empty when it is not to be quoted ("<NONE>", "<CASH>").
QString CleanQuoteTicker(const QByteArray& ticker);

// The transaction dialog's quote: the "LastSalePrice=" of the first section with a
// symbol (the first 10 empty symbols are skipped) and no "[" within 10 characters.
std::optional<double> ParseSingleQuotePrice(const QByteArray& body);

// A chart's live quote: the fields of each section, read in order; a section without
// "ClosePrice=" ends the reading.
struct ChartQuote {
    QByteArray symbol;
    std::optional<double> high, last, low, open, volume;
    std::optional<QDateTime> lastSaleTime;
};
std::vector<ChartQuote> ParseChartQuotes(const QByteArray& body, const QDateTime& now);

// Symbol look-up answers. `rows` is the result grid's content (each row `fields` cells),
// changed as the answer says: records fill rows 1.. in order; a record whose first field
// is not ended gets no row; a later field that is not ended keeps that cell's old value;
// rows beyond the last record go, unless the answer has no record at all (then nothing
// changes). Returns the number of rows filled (0 when no record).
int ApplyLookupAnswer(const QByteArray& body, int fields, std::vector<QStringList>& rows);

// Look-up queries of the Find Symbol pages.
enum class LookupKind { StocksUS, StocksCanada, MoneyMarket, MutualFunds, Indexes, Options };
QString LookupQuery(LookupKind kind);      // "?GetNameUS?Name=" ...
// The whole look-up address: the server base, the quote path, the query and the
// upper-cased text, percent-encoded.
QString LookupUrl(const QString& serverBase, LookupKind kind, const QString& text);

} // namespace quotes

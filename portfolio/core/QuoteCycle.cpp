/*
 * Runs one round of quote requests over the model's holdings and writes the answers into their
 * records. Start resets the counters and Select gathers the first batch; the caller then passes
 * each result to BatchEnded, which applies the sections, marks what stayed unanswered and selects
 * again, until no ticker is left or a limit is met and Finish closes the cycle. The quoteReceived
 * mark in the records is what moves the cycle on, as Select passes over marked holdings.
 * m_requested holds just the tickers of the batch under way and is empty whenever Select begins.
 */
#include "portfolio/core/QuoteCycle.h"

#include "portfolio/core/PortfolioModel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace portfolio {

namespace {

// The ticker a holding is quoted by, as sent and as the answers name it; empty for a
// holding that has no quote: no ticker, cash, or the "?n" placeholder an import gives a
// security without a symbol.
QString QuoteTicker(const PositionRecord& p)
{
    const QByteArray raw(p.ticker, qsizetype(strnlen(p.ticker, sizeof p.ticker)));
    if (raw.trimmed().startsWith('?'))
        return QString();
    return quotes::CleanQuoteTicker(raw);
}
template <size_t N>
void CopyText(char (&field)[N], const QByteArray& value)
{
    // Zeroing the whole field first and copying at most N - 1 bytes keeps the text ended and
    // leaves nothing of a longer old value behind.
    std::memset(field, 0, N);
    std::memcpy(field, value.constData(), std::min<size_t>(size_t(value.size()), N - 1));
}

int32_t ToInt32(double v)
{
    // Written as a negated range test so that NaN, which fails both comparisons, also gives 0;
    // casting such a value would be undefined.
    if (!(v > double(std::numeric_limits<int32_t>::min()) && v < double(std::numeric_limits<int32_t>::max())))
        return 0;
    return int32_t(v);  // the fraction is cut off
}

// Reads up to the first character that cannot belong to a number: "1.25%" gives 1.25, and text
// without a number gives 0.
double Decimal(const QByteArray& v) { return std::strtod(v.trimmed().constData(), nullptr); }

} // namespace

QString IndexSymbolOfCode(int code)
{
    static const char* const kSymbols[] = {"$DJI", "$SPX", "$COMP", "$XAX"};
    return code >= 0 && code < 4 ? QString::fromLatin1(kSymbols[code]) : QString();
}

void ApplyPositionQuote(PositionRecord& p, const QByteArray& text, const QDateTime& now)
{
    using quotes::ParseQuoteNumber;
    quotes::QuoteKeyReader reader(text);
    const bool fund = reader.Next("AverageMaturity=").has_value();
    // In a money-market answer a key not meant for funds is not looked up at all, so its field
    // keeps the old value, just as it does when a key is absent.
    auto read = [&](const char* key, bool forFunds) -> std::optional<QByteArray> {
        if (fund && !forFunds)
            return std::nullopt;
        return reader.Next(key);
    };
    if (auto v = read("AskPrice=", false)) p.ask = float(ParseQuoteNumber(*v));
    if (auto v = read("AskSize=", false)) p.askSize = ToInt32(ParseQuoteNumber(*v));
    if (auto v = read("BidPrice=", false)) p.bid = float(ParseQuoteNumber(*v));
    if (auto v = read("BidSize=", false)) p.bidSize = ToInt32(ParseQuoteNumber(*v));
    if (auto v = read("ClosePrice=", true)) p.closePrice = float(ParseQuoteNumber(*v));
    if (auto v = read("CompanyName=", true))
        if (p.assetClass != kEmployeeStockOption)
            CopyText(p.name, *v);
    if (auto v = read("Dividend=", false)) p.dividend = Decimal(*v);
    if (auto v = read("EarningsPerShare=", false)) p.earningsPerShare = float(Decimal(*v));
    read("ExDividendDate=", false);
    if (auto v = read("HighPrice=", false)) p.highPrice = float(ParseQuoteNumber(*v));
    if (auto v = read("ItemExchangeCode=", false)) CopyText(p.exchange, *v);
    if (auto v = read("LastSalePrice=", true)) {
        p.lastPrice = ParseQuoteNumber(*v);
        // Kept in step with the price: 100 units at 12.50 with a multiplier of 1 are worth 1250.
        // An employee stock option counts as 0 whatever its price.
        p.marketValue = p.assetClass == kEmployeeStockOption ? 0.0 : p.quantity * p.lastPrice * ContractMultiplier(p.assetClass);
    }
    if (auto v = read("LastSaleSize=", false)) p.lastSaleSize = ToInt32(Decimal(*v));
    if (auto v = read("LastSaleTime=", false)) p.lastSaleTime = MakeOle(OleFromDateTime(quotes::ParseQuoteTime(*v, now)));
    if (auto v = read("LowPrice=", false)) p.lowPrice = float(ParseQuoteNumber(*v));
    if (auto v = read("NetChangePercent=", true)) p.changePercent = Decimal(*v);
    if (auto v = read("NetChangePrice=", true)) p.change = ParseQuoteNumber(*v);
    if (auto v = read("OpenPrice=", false)) p.openPrice = float(ParseQuoteNumber(*v));
    if (auto v = read("PERatio=", false)) p.peRatio = float(Decimal(*v));
    // The answer counts in thousands: 5200 is stored as 5200000.
    if (auto v = read("SharesOutstanding=", false)) p.sharesOutstanding = Decimal(*v) * 1000.0;
    if (auto v = read("Volatility=", false)) p.volatility = float(Decimal(*v));
    if (auto v = read("Volume=", false)) p.volume = ToInt32(Decimal(*v));
    if (auto v = read("YearHigh=", false)) p.yearHigh = float(ParseQuoteNumber(*v));
    if (auto v = read("YearLow=", false)) p.yearLow = float(ParseQuoteNumber(*v));
    if (auto v = read("Yield=", true)) p.yield = float(Decimal(*v));
}

void CopyQuoteFields(const PositionRecord& f, PositionRecord& t)
{
    std::memcpy(t.name, f.name, sizeof t.name);
    std::memcpy(t.exchange, f.exchange, sizeof t.exchange);
    t.dividend = f.dividend;
    t.exDividendDate = f.exDividendDate;
    t.lastPrice = f.lastPrice;
    t.lastSaleSize = f.lastSaleSize;
    t.lastSaleTime = f.lastSaleTime;
    t.change = f.change;
    t.changePercent = f.changePercent;
    t.volume = f.volume;
    t.bid = f.bid;
    t.ask = f.ask;
    t.bidSize = f.bidSize;
    t.askSize = f.askSize;
    t.earningsPerShare = f.earningsPerShare;
    t.openPrice = f.openPrice;
    t.highPrice = f.highPrice;
    t.lowPrice = f.lowPrice;
    t.closePrice = f.closePrice;
    t.peRatio = f.peRatio;
    t.sharesOutstanding = f.sharesOutstanding;
    t.volatility = f.volatility;
    t.yearHigh = f.yearHigh;
    t.yearLow = f.yearLow;
    t.yield = f.yield;
}

QuoteCycle::QuoteCycle(PortfolioModel& model)
    : m_model(model), m_clock([] { return QDateTime::currentDateTime(); })
{
}

QStringList QuoteCycle::IndexSymbols() const
{
    QStringList symbols;
    // With the initial codes 0, 2, 4 and 5 this gives "$DJI" and "$COMP"; codes above 3 have no
    // symbol.
    for (int code : m_codes) {
        const QString s = IndexSymbolOfCode(code);
        if (!s.isEmpty() && !symbols.contains(s))
            symbols.append(s);
    }
    return symbols;
}

std::optional<QuoteCycle::Batch> QuoteCycle::Select(bool withIndexes)
{
    Batch batch;
    if (withIndexes)
        batch.symbols = IndexSymbols();
    int counted = 0;
    for (const PositionRecord& p : m_model.Positions()) {
        if ((p.quantity == 0.0 && !m_showSold) || p.quoteReceived)
            continue;
        const QString t = QuoteTicker(p);
        if (t.isEmpty())
            continue;
        // Counts holdings, not distinct tickers: three holdings of one ticker use up three places
        // but send one symbol. Index symbols are not counted.
        ++counted;
        if (!m_requested.contains(t)) {
            m_requested.append(t);
            batch.symbols.append(t);
            ++batch.tickers;
        }
        if (counted >= quotes::kMaxTickersPerRequest)
            break;
    }
    // Index symbols alone do not make a batch; without a ticker the cycle does not start, or has
    // come to its end.
    if (batch.tickers == 0)
        return std::nullopt;
    ++m_sent;
    return batch;
}

std::optional<QuoteCycle::Batch> QuoteCycle::Start()
{
    m_batches = 0;
    m_sent = 0;
    m_serverSwitched = false;
    m_quoted = 0;
    m_priced = 0;
    m_requested.clear();
    m_unanswered.clear();
    std::optional<Batch> batch = Select(true);
    m_running = batch.has_value();
    return batch;
}

void QuoteCycle::ApplySection(const quotes::QuoteSection& section)
{
    QString symbol = QString::fromLatin1(section.symbol);
    // An answer for "ABC.CAT" has to match the holding asked for as "ABC.TO", so the suffix is
    // changed before any comparison.
    symbol.replace(QLatin1String(".CAT"), QLatin1String(".TO"));
    if (symbol.isEmpty())
        return;
    for (qsizetype i = 0; i < m_requested.size(); ++i)
        if (m_requested[i].compare(symbol, Qt::CaseInsensitive) == 0) {
            // What is still in the list after the last section is what BatchEnded treats as
            // unanswered.
            m_requested.removeAt(i);
            break;
        }
    if (symbol.contains(QLatin1Char('$'))) {
        for (int code = 0; code < 4; ++code) {
            if (symbol.compare(IndexSymbolOfCode(code), Qt::CaseInsensitive) != 0)
                continue;
            // Every pane that shows this index gets it (two panes may show the same one).
            for (int pane = 0; pane < 4; ++pane) {
                if (m_codes[size_t(pane)] != code)
                    continue;
                quotes::QuoteKeyReader reader(section.text);
                if (auto v = reader.Next("LastSalePrice="))
                    statusValue[size_t(pane)] = quotes::ParseQuoteNumber(*v);
                if (auto v = reader.Next("NetChangePrice="))
                    statusChange[size_t(pane)] = quotes::ParseQuoteNumber(*v);
            }
        }
        return;
    }
    std::vector<PositionRecord>& positions = m_model.Positions();
    for (size_t i = 0; i < positions.size(); ++i) {
        PositionRecord& p = positions[i];
        if (p.quoteReceived || QuoteTicker(p).compare(symbol, Qt::CaseInsensitive) != 0)
            continue;
        ApplyPositionQuote(p, section.text, m_clock());
        p.quoteReceived = 1;
        // Three holdings of one ticker raise both counters by 1 only: the copies made below are
        // marked, so the outer loop passes over them.
        ++m_quoted;
        ++m_priced;
        for (size_t j = i + 1; j < positions.size(); ++j)
            if (QuoteTicker(positions[j]).compare(symbol, Qt::CaseInsensitive) == 0) {
                CopyQuoteFields(p, positions[j]);
                positions[j].quoteReceived = 1;
            }
    }
}

std::optional<QuoteCycle::Batch> QuoteCycle::BatchEnded(bool received, const QByteArray& body)
{
    // A result handed in after the cycle has ended changes nothing.
    if (!m_running)
        return std::nullopt;
    bool end = false;
    if (received) {
        const quotes::QuoteAnswer answer = quotes::SplitQuoteAnswer(body);
        m_quoted += answer.skipped;
        for (const quotes::QuoteSection& s : answer.sections)
            ApplySection(s);
        // m_quoted runs over the whole cycle, so an answer that brings nothing ends it only when
        // no earlier one has raised the count.
        if (m_quoted == 0)
            end = true;
        else if (++m_batches > kMaxBatches)
            end = true;
    } else if (++m_batches > kMaxBatches) {
        // Received and failed batches share the counter. A failure that takes it to 101 turns to
        // the other server and counts from 0 again; the next time it ends the cycle.
        if (m_serverSwitched) {
            end = true;
        } else {
            m_serverSwitched = true;
            m_batches = 0;
            if (m_switchServer)
                m_switchServer();
        }
    }
    // Requested and not answered: marked so that they are not asked for again in
    // this cycle; they keep their old fields.
    for (const QString& t : std::as_const(m_requested)) {
        if (!m_unanswered.contains(t))
            m_unanswered.append(t);
        // Marking the holdings even after a failed download guarantees progress: Select moves on
        // to other tickers and cannot pick these again.
        for (PositionRecord& p : m_model.Positions())
            if (QuoteTicker(p) == t)
                p.quoteReceived = 1;
    }
    // Has to be empty before Select, which adds only tickers missing from this list.
    m_requested.clear();
    if (!end)
        if (std::optional<Batch> next = Select(false))
            return next;
    Finish();
    return std::nullopt;
}

void QuoteCycle::Finish()
{
    m_running = false;
    m_requested.clear();
    // Start does not reset these marks; left set, they would keep the holdings out of the next
    // cycle.
    for (PositionRecord& p : m_model.Positions())
        p.quoteReceived = 0;
}

} // namespace portfolio

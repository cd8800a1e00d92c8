/*
 * Builds quote fields for the sample market's companies and reads hand-set prices from a text
 * file. The constructor indexes companies by trimmed upper-case ticker; Find looks symbols up the
 * same way, and Quote starts from what Find returns. The index holds pointers to the elements of
 * Companies(), so these must stay in place while this object is in use. Quote mixes the stored
 * closes with a move drawn for the company and the five-minute slot, and derives the other prices
 * from that one last price so that they agree.
 */
#include "tools/server/SampleQuotes.h"

#include "tools/sampledata/SampleMarket.h"
#include "tools/sampledata/SampleRandom.h"

#include <QFile>
#include <algorithm>
#include <cmath>

namespace pryxserver {

namespace {

double Cents(double v)
{
    return std::round(v * 100.0) / 100.0;
}

QByteArray Num(double v)
{
    return QByteArray::number(v, 'f', 2);
}

} // namespace

SampleQuotes::SampleQuotes(const SampleMarket& market) : m_market(market)
{
    // Companies without closes stay out, which is what lets Quote take closes.size() - 1 without
    // wrapping. Of two companies with the same ticker the first is kept.
    for (const SampleCompany& c : market.Companies())
        if (!c.ticker.isEmpty() && !c.closes.empty() && !m_byTicker.contains(c.ticker.trimmed().toUpper()))
            m_byTicker.insert(c.ticker.trimmed().toUpper(), &c);
    // The market indexes under the symbols the portfolio's status bar asks for.
    static const char* const kAliases[][2] = {{"$DJI", "$DJIA"}, {"$COMP", "$COMPX"}};
    // An alias is added only when its target is indexed, and it then points at the same company.
    for (const auto& a : kAliases)
        if (const SampleCompany* c = m_byTicker.value(QLatin1String(a[1])))
            m_byTicker.insert(QLatin1String(a[0]), c);
}

const SampleCompany* SampleQuotes::Find(const QString& symbol) const
{
    return m_byTicker.value(symbol.trimmed().toUpper());
}

std::optional<QuoteFields> SampleQuotes::Quote(const QString& symbol, const QDateTime& now, std::optional<double> lastIn) const
{
    const SampleCompany* found = Find(symbol);
    if (!found)
        return std::nullopt;
    const SampleCompany& c = *found;
    const size_t t = c.closes.size() - 1;
    const double close = c.closes[t];
    const double previous = t > 0 ? c.closes[t - 1] : close;
    // The price of the intraday file of these five minutes.
    const int64_t slot = now.toSecsSinceEpoch() / 300;
    // Id and slot together key the stream, so the draws hold for 300 seconds: seconds 600 to 899
    // all give slot 2.
    SampleRandom move = m_market.Stream("intraday-move", (int64_t(c.id) << 20) ^ slot);
    // The draw counts hundredths of a percent around 300: 450 gives +1.5 %, so a close of 200.00
    // becomes 203.00.
    double last = Cents(close * (1.0 + (move.Int(0, 600) - 300) / 10000.0));
    double volume = c.volumes.empty() ? 100000.0 : double(c.volumes.back());
    // Second draw from the same stream, so swapping it with the price's would change both. A
    // volume of 100000 and a draw of 3 give 115000.
    volume += double(int64_t(volume) / 20) * move.Int(1, 5);
    // Replaced after the draws, so a given price leaves the volume as it was; zero or less is
    // ignored.
    if (lastIn && *lastIn > 0)
        last = Cents(*lastIn);
    const double open = c.lastOpen > 0 ? double(c.lastOpen) : previous;
    // Widened by 0.4 % beyond both open and last: 100 and 102 give a high of 102.41 and a low of
    // 99.60.
    const double high = Cents(std::max(open, last) * 1.004);
    const double low = Cents(std::min(open, last) * 0.996);
    // At 4.00 the share rounds to nothing, so the floor of one cent keeps bid and ask apart.
    const double spread = std::max(0.01, Cents(last * 0.0005));
    double yearHigh = last, yearLow = last;
    // Looks at the latest 252 closes, or all when there are fewer: with 300 it starts at index 48.
    // Starting from last keeps today's price within the range.
    for (size_t i = c.closes.size() > 252 ? c.closes.size() - 252 : 0; i < c.closes.size(); ++i) {
        yearHigh = std::max<double>(yearHigh, c.closes[i]);
        yearLow = std::min<double>(yearLow, c.closes[i]);
    }
    const double change = Cents(last - previous);
    const QTime time = now.time();
    const bool index = c.kind != SampleKind::Company;
    // Earnings are last / 18 to match the fixed ratio of 18.0: a price of 90.00 earns 5.00.
    // ClosePrice is the day before's close, the one the change is measured from.
    return QuoteFields{{"AskPrice", Num(last + spread)},
                       {"AskSize", "10"},
                       {"BidPrice", Num(last - spread)},
                       {"BidSize", "12"},
                       {"ClosePrice", Num(previous)},
                       {"CompanyName", c.name.toLatin1().left(60)},
                       {"Dividend", Num(index ? 0.0 : last * c.dividendYield / 100.0)},
                       {"EarningsPerShare", Num(index ? 0.0 : last / 18.0)},
                       {"ExDividendDate", "3/15"},
                       {"HighPrice", Num(high)},
                       {"ItemExchangeCode", c.exchange.isEmpty() ? QByteArray("IDX") : c.exchange.toLatin1()},
                       {"LastSalePrice", Num(last)},
                       {"LastSaleSize", "100"},
                       {"LastSaleTime", QByteArray::number(time.hour()) + ':' + QByteArray::number(time.minute()).rightJustified(2, '0')},
                       {"LowPrice", Num(low)},
                       {"NetChangePercent", Num(previous > 0 ? change / previous * 100.0 : 0.0)},
                       {"NetChangePrice", Num(change)},
                       {"OpenPrice", Num(open)},
                       {"PERatio", index ? QByteArray("0.0") : QByteArray("18.0")},
                       {"SharesOutstanding", QByteArray::number(qint64(std::llround(c.shares * 1000.0)))},
                       {"Volatility", Num(c.volatility)},
                       {"Volume", QByteArray::number(qint64(volume))},
                       {"YearHigh", Num(yearHigh)},
                       {"YearLow", Num(yearLow)},
                       {"Yield", Num(index ? 0.0 : c.dividendYield)}};
}

QHash<QString, double> ReadQuotePrices(const QString& path)
{
    QHash<QString, double> prices;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return prices;
    const QByteArray text = file.read(1 << 20);
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Runs of blanks and tabs become one space first, so columns may be aligned; words after
        // the second are ignored.
        const QList<QByteArray> words = line.simplified().split(' ');
        bool ok = false;
        const double price = words.size() >= 2 ? words[1].toDouble(&ok) : 0.0;
        if (ok && price > 0 && std::isfinite(price))
            prices.insert(QString::fromLatin1(words[0]).toUpper(), price);
    }
    return prices;
}

} // namespace pryxserver

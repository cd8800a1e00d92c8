/*
 * Builds the scrolling strip's text from the holdings and formats the value shown in a status-bar
 * pane. An entry is the trimmed, upper-case ticker, a space, the price with two decimals and a gap
 * of four spaces; WithLatestPrices relies on that shape when it takes a strip text apart again.
 * BuildTickerFromPositions turns the holdings' marks into symbols, while UpdateTickerText goes the
 * other way and derives the marks from the symbols.
 */
#include "portfolio/core/PortfolioTicker.h"
#include "platform/core/Text1252.h"
#include "portfolio/core/MoneyText.h"

#include <QHash>
#include <QSet>

namespace portfolio {

namespace {
QString TickerKey(const PositionRecord& p)
{
    QString t = text1252::TrimRight(p.Ticker());
    return t.toUpper();
}

const QString kGap = QStringLiteral("    ");  // after every entry

QString Entry(const QString& key, double lastPrice)
{
    return key + QLatin1Char(' ') + rounding::Fixed(lastPrice, 2) + kGap;
}
} // namespace

QString WithLatestPrices(const QString& shown, const QString& latest)
{
    QHash<QString, QString> entries;
    // The prompt of an empty strip starts with a space, so its key is empty and it never becomes
    // an entry.
    for (const QString& e : latest.split(kGap, Qt::SkipEmptyParts))
        if (const QString key = e.section(QLatin1Char(' '), 0, 0); !key.isEmpty() && key != e)
            entries.insert(key, e);
    // Empty parts are kept here, unlike above, so that the join restores the gap after the last
    // entry.
    QStringList parts = shown.split(kGap);
    for (QString& part : parts) {
        const auto it = entries.constFind(part.section(QLatin1Char(' '), 0, 0));
        if (!part.isEmpty() && it != entries.constEnd())
            part = *it;
    }
    return parts.join(kGap);
}

void BuildTickerFromPositions(const std::vector<PositionRecord>& positions, TickerStrip& strip)
{
    strip.text.clear();
    QSet<QString> added;
    for (const PositionRecord& p : positions) {
        const QString key = TickerKey(p);
        if (!p.onTicker || key.isEmpty() || added.contains(key))
            continue;
        added.insert(key);
        strip.symbols << key;
        strip.text += Entry(key, p.lastPrice);
    }
    if (strip.symbols.isEmpty())
        strip.text = QStringLiteral(" < To Add a Ticker - Right Mouse Click and choose Add to Ticker >");
}

void UpdateTickerText(std::vector<PositionRecord>& positions, TickerStrip& strip)
{
    strip.text.clear();
    QSet<QString> added;
    for (PositionRecord& p : positions) {
        const QString key = TickerKey(p);
        p.onTicker = 0;
        // Only the first holding of a ticker is marked and shown; entries follow the order of the
        // holdings, not of the symbols.
        for (const QString& symbol : strip.symbols)
            if (symbol.compare(key, Qt::CaseInsensitive) == 0 && !added.contains(key)) {
                p.onTicker = 1;
                added.insert(key);
                strip.text += Entry(key, p.lastPrice);
            }
    }
    if (strip.symbols.isEmpty())
        strip.text = QStringLiteral(" < To Add a Ticker - Right Mouse Click >");
}

QString StatusBarValueText(int code, double value, double change)
{
    if (code > 3)
        return rounding::Fixed(value, 2);
    // The sign is chosen after rounding: a change of -0.004 counts as zero and gets the plus.
    const QString sign = rounding::Rounded(change, 2) < 0.0 ? QString() : QStringLiteral("+");
    return rounding::Fixed(value, 2) + QStringLiteral("  ") + sign + rounding::Fixed(change, 2);
}

} // namespace portfolio

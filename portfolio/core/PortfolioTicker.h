#pragma once
// The scrolling ticker strip's text and the status bar's value texts of the portfolio window.
#include "portfolio/core/PortfolioRecords.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace portfolio {

struct TickerStrip {
    QStringList symbols;  // tickers the user put on the strip, upper-cased
    QString text;         // what the strip scrolls
};

// At opening: the holdings marked for the strip give its symbols and text.
void BuildTickerFromPositions(const std::vector<PositionRecord>& positions, TickerStrip& strip);
// After quotes or a change of the symbols: marks the holdings on the strip and rebuilds its
// text. Each ticker appears once, matched exactly ("A" after "AA" is still added).
void UpdateTickerText(std::vector<PositionRecord>& positions, TickerStrip& strip);

// A strip text already scrolling, with every entry the latest text also has (the same
// ticker) taken from it: new prices show at once, while entries the latest text lacks stay.
QString WithLatestPrices(const QString& shown, const QString& latest);

// The value field of a status-bar pane: a portfolio figure (code above 3) shows its value,
// an index its value and net change.
QString StatusBarValueText(int code, double value, double change);

} // namespace portfolio

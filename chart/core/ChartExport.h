#pragma once
// The chart's MetaStock text export and the split-unadjusted view of its prices, without
// windows.
#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

class CTechDoc;

namespace chart {
class Graph;
}

namespace chartexport {

// Writes one line per bar of the current periodicity, CR LF after each:
// ticker,D,yyyymmdd,open,high,low,close,volume,0 (prices "%.4f", "0.0000" when missing;
// the volume truncated, or "0.0000" when missing), atomically; `progress` gets 0-100 as
// the lines are made.
Result ExportMetaStock(const QString& path, const CTechDoc& doc, const std::function<void(int)>& progress = {});

} // namespace chartexport

// Prices shown unadjusted for splits: the price groups (0-3) multiplied by each bar's split
// factor (a missing, zero or negative factor counts as 1), and back. The adjusted values
// are kept while the toggle is on, so toggling back gives every bar its value again.
class UnadjustedPrices {
public:
    // Switches the view of the four price groups; returns the new state.
    bool Toggle(chart::Graph& graph, const std::vector<double>& split);
    // The prices were reloaded: nothing is kept any more.
    void Reset() { m_on = false; m_saved.clear(); }

private:
    struct Saved {
        std::vector<double> values;
        std::vector<char> nulls;
    };
    bool m_on = false;
    std::vector<Saved> m_saved;
};

/*
 * Maps a numeric chart command to its value format, builder, graph type and data-tip text by
 * testing it against lists of command ranges. The functions hold no state and do not call one
 * another, so each keeps its own lists. A new command has to be entered in every list that
 * concerns it, or it silently takes that function's fallback: a plain number, the no-data chart,
 * vertical bars or a tip without a value.
 */
#include "reports/core/ChartCommands.h"

#include "platform/core/Rounding.h"

#include <initializer_list>
#include <utility>

namespace chartcmd {

namespace {

using Ranges = std::initializer_list<std::pair<int, int>>;

// Both ends of a range are included, so a single command is written as a pair of equal numbers.
bool In(int v, Ranges ranges)
{
    for (const auto& [a, b] : ranges)
        if (v >= a && v <= b)
            return true;
    return false;
}

} // namespace

int GetValueFormat(int command)
{
    if (In(command, {{30040, 30040}, {35647, 35647}, {35675, 35675}}))
        return 3;
    if (In(command, {{35639, 35639}, {35642, 35642}, {35644, 35645}}))
        return 0;
    if (In(command, {{35640, 35641}, {35643, 35643}, {35646, 35646}, {35648, 35649}, {35651, 35653}, {35655, 35659}}))
        return 1;
    // Two blocks of commands are folded into one index: 35676 to 35717 become 0 to 41, and 35719
    // to 35798 become 80 to 159. Command 35759, for example, becomes 120 and gets format 3.
    // Command 35718 and others outside both blocks keep -1 and are plain numbers.
    int n = -1;
    if (command >= 35676 && command <= 35717)
        n = command - 35676;
    else if (command >= 35719 && command <= 35798)
        n = command - 35639;
    if (n < 0)
        return 2;
    if (In(n, {{0, 3}, {5, 6}, {8, 15}, {26, 26}, {30, 30}, {33, 33}, {116, 120}, {122, 123}, {125, 130}, {132, 132}, {143, 143}, {147, 148}}))
        return 3;
    if (In(n, {{4, 4}, {28, 29}, {39, 41}, {80, 80}, {83, 83}, {85, 86}, {121, 121}, {145, 146}, {156, 158}}))
        return 0;
    if (In(n, {{7, 7}, {124, 124}}))
        return 4;
    if (In(n, {{31, 31}, {81, 82}, {84, 84}, {87, 87}, {89, 90}, {92, 94}, {96, 100}}))
        return 1;
    return 2;
}

Builder BuilderFor(int command)
{
    if (command >= 165 && command <= 169)
        return Builder::PortfolioPies;
    // The range lists of the builders do not overlap, so the order of these tests does not matter.
    // Gaps are deliberate cases too: 35650, 35654 and 35669 match no list and end as NoData.
    if (In(command, {{30040, 30040}, {35640, 35640}, {35646, 35649}, {35651, 35653}, {35655, 35668}, {35670, 35673},
                     {35675, 35691}, {35696, 35697}, {35700, 35709}, {35712, 35714},
                     {35720, 35720}, {35726, 35729}, {35731, 35733}, {35735, 35748}, {35750, 35753}, {35755, 35769},
                     {35771, 35771}, {35776, 35777}, {35780, 35789}, {35792, 35794}}))
        return Builder::FundamentalHistory;
    if (In(command, {{35639, 35639}, {35642, 35642}, {35644, 35645}, {35719, 35719}, {35722, 35722}, {35724, 35725}}))
        return Builder::TotalReturnComparison;
    if (In(command, {{35641, 35641}, {35643, 35643}, {35721, 35721}, {35723, 35723}}))
        return Builder::TimeSeries;
    if (In(command, {{35715, 35718}, {35795, 35802}}))
        return Builder::StocksAtAGlance;
    return Builder::NoData;
}

GraphType GraphTypeFor(int command, int style)
{
    // A known style command wins over the chart command. With any other style the four commands
    // that BuilderFor sends to TimeSeries get a line and the rest get vertical bars, so these two
    // places have to agree.
    switch (style) {
    case kStyleLine: return GraphType::Line;
    case kStyleArea: return GraphType::Area;
    case kStyleStep: return GraphType::Step;
    case kStyleStackedArea: return GraphType::StackedArea;
    case kStyleStackedBar: return GraphType::StackedBar;
    case kStyleVerticalBar: return GraphType::VerticalBar;
    default: break;
    }
    if (command == 35641 || command == 35643 || command == 35721 || command == 35723)
        return GraphType::Line;
    return GraphType::VerticalBar;
}

QString TipText(int command, const QString& annotation, double value, double second)
{
    if (In(command, {{30040, 30040}, {35640, 35640}, {35646, 35649}, {35651, 35653}, {35655, 35659}, {35675, 35677},
                     {35679, 35679}, {35681, 35682}, {35684, 35691}, {35702, 35702}, {35706, 35707}, {35709, 35709},
                     {35720, 35720}, {35726, 35729}, {35731, 35733}, {35735, 35739}, {35755, 35757}, {35759, 35759},
                     {35761, 35762}, {35764, 35769}, {35771, 35771}, {35782, 35782}, {35786, 35787}, {35789, 35789}}))
        return annotation + QStringLiteral("\n$") + rounding::Fixed(value, 2);
    if (In(command, {{35639, 35639}, {35642, 35642}, {35644, 35645}, {35719, 35719}, {35722, 35722}, {35724, 35725}}))
        return annotation + QStringLiteral("\n") + rounding::Fixed(value, 1) + QLatin1Char('%');
    if (command == 35641 || command == 35721)
        return annotation + QStringLiteral("\n$") + rounding::Fixed(value, 0);
    if (command == 35643 || command == 35723)
        return annotation + QStringLiteral("\n$") + rounding::Fixed(value, 3);
    // Commands 35718 and 35798 belong to the StocksAtAGlance builder but show one plain value, so
    // they are listed here and left out of the two-value list below.
    if (In(command, {{35660, 35668}, {35670, 35673}, {35678, 35678}, {35680, 35680}, {35683, 35683}, {35696, 35697},
                     {35700, 35701}, {35703, 35705}, {35708, 35708}, {35712, 35714}, {35740, 35748}, {35750, 35753},
                     {35758, 35758}, {35760, 35760}, {35763, 35763}, {35776, 35777}, {35780, 35781}, {35783, 35785},
                     {35788, 35788}, {35792, 35794}, {35718, 35718}, {35798, 35798}}))
        return annotation + QStringLiteral("\n") + rounding::Fixed(value, 2);
    // The second value comes first in the text: second 12.5 and value 340 give "12.50%" above
    // "340.00 $ Mil". The percent sign after the first marker is literal.
    if (In(command, {{35715, 35717}, {35795, 35797}, {35799, 35802}}))
        return annotation + QStringLiteral("\n%1%\n%2 $ Mil").arg(rounding::Fixed(second, 2), rounding::Fixed(value, 2));
    return annotation;
}

// A rank outside 1 to 5 is drawn in black.
QColor RankColour(int rank)
{
    switch (rank) {
    case 1: return QColor(0, 0, 255);
    case 2: return QColor(0, 128, 0);
    case 3: return QColor(255, 0, 255);
    case 4: return QColor(0, 255, 255);
    case 5: return QColor(255, 0, 0);
    default: return QColor(0, 0, 0);
    }
}

} // namespace chartcmd

/*
 * Turns the portfolio model into a table of typed rows and works out the text, figure, colour and
 * icon of one cell at a time. Refresh recalculates the totals and rebuilds the row list, and Cell
 * then looks up a row and column and hands the work to PositionCell or TotalCell. Rows hold
 * indexes into the model's accounts and positions or into the merged groups, not copies, so
 * Refresh must run after the model or a grouping or listing option changes. Expanding an account
 * and sorting do this themselves. A change of columns or of gain colouring needs no Refresh,
 * because both are read when a cell is asked for.
 */
#include "portfolio/core/PortfolioGrid.h"

#include "companydb/core/CompanySort.h"
#include "portfolio/core/MoneyText.h"

#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace portfolio {

namespace {
// Indexed by column id, so the order must match the ids that PositionCell switches on. A new
// column needs its caption at the same position as its id; an entry left out at the end would be a
// null pointer. The spaces in " Alert" and "% Change " are part of the text.
const char* const kCaptions[kPortfolioColumnCount] = {
    "News", " Alert", "Company", "Ticker", "Last", "Change", "% Change ", "Today", "Quantity", "Volume",
    "Market Value", "Gain", "% Gain", "Realized Gain", "Average Cost", "Cost Basis", "Commissions",
    "ROI All Dates", "Bid", "Ask", "Bid Size", "Ask Size", "Earnings Per Share", "Open Price", "High Price",
    "Low Price", "Close Price", "Last Sale Size", "P/E Ratio", "Shares Outstanding", "Volatility",
    "52 Week High", "52 Week Low", "Yield", "Exchange", "Dividend", "Ex-Dividend Date", "Description",
    "Strike Price", "Target Price", "Stop Loss Price", "Time of Last Sale", "Tevrant Rank", "Kolvane Rank",
    "Technical Rank", "Safety Rank", "Industry Rank"};

// Indexed by a position's assetClass. Refresh walks it with a literal 10, and the headings appear
// in this order.
const char* const kAssetClassNames[10] = {"Bond", "Certificate of Deposit", "Employee Stock Option", "Index",
                                          "Money Market", "Mutual Fund", "Option", "Other", "Stock", "Warrant"};

// One beta band, with low included and high excluded, so neighbouring bands can share a bound
// without overlapping.
struct RiskRange {
    const char* name;
    double low;
    double high;
};
// A beta of exactly 1.5 falls in "Moderate Risk", not "Market Risk". 1e300 serves as an open upper
// end. A beta below 0.5 matches no band, so such a group gets no row in the risk grouping.
const RiskRange kRiskRanges[] = {{"High Risk", 2.0, 1e300},
                                 {"Moderate Risk", 1.5, 2.0},
                                 {"Market Risk", 1.0, 1.5},
                                 {"Below Average Risk", 0.75, 1.0},
                                 {"Low Risk", 0.5, 0.75}};

// These overloads hand the value on in its own type, so a float is tested as a float and is not
// widened first.
bool Missing(double v) { return IsMissing(v); }
bool Missing(float v) { return IsMissing(v); }
bool Missing(int32_t v) { return IsMissing(v); }

QString Text(const char* field, std::size_t size)
{
    // The length is bounded by the field's size, so a name that fills its array with no
    // terminating zero is still read correctly.
    return QString::fromLatin1(field, int(qstrnlen(field, size)));
}

bool IsCashName(const PositionRecord& p)
{
    // Either sign is enough: the ticker <CASH> in any letter case, or the record's own cash test.
    // Refresh uses this to keep cash out of the merged groupings.
    return Text(p.ticker, sizeof p.ticker).compare(QStringLiteral("<CASH>"), Qt::CaseInsensitive) == 0 ||
           p.IsCash();
}
} // namespace

QString PortfolioColumnCaption(int id)
{
    // An id outside the table gives a null string instead of reading past the captions.
    return id >= 0 && id < kPortfolioColumnCount ? QString::fromLatin1(kCaptions[id]) : QString();
}

// Groups thousands with commas and puts negatives in parentheses. A non-negative value ends in a
// space where the closing parenthesis would be, which keeps the digits of right-aligned figures in
// line.
QString FormatF5(double value, int places)
{
    // A value that rounds to zero carries no "-", so it is not shown as a loss.
    const QString digits = rounding::Fixed(value, places);
    // The sign is taken from the rounded digits, not from value, so the parentheses agree with
    // what is shown.
    const bool negative = digits.startsWith(QLatin1Char('-'));
    const int begin = negative ? 1 : 0;
    int dot = digits.indexOf(QLatin1Char('.'));
    if (dot < 0)
        dot = int(digits.size());
    // Counts the commas: "1234.50" has four whole digits, so (4 - 0 - 1) / 3 = 1, while three
    // digits give 0.
    const int groups = (dot - begin - 1) / 3;
    // The length must be exact because the characters are written through a raw pointer into
    // uninitialized storage. For -1234.5 at two places, "-1234.50" has 8 characters: 8 - 1 + 1 + 1
    // + 1 = 10, the length of "(1,234.50)".
    QString out(digits.size() - begin + groups + 1 + int(negative), Qt::Uninitialized);
    QChar* o = out.data();
    if (negative)
        *o++ = QLatin1Char('(');
    for (int i = begin; i < dot; ++i) {
        *o++ = digits[i];
        // left is the number of whole digits still to come. In 1234 a comma follows the 1, where
        // left is 3; at the last digit left is 0 and none is written.
        if (const int left = dot - 1 - i; left > 0 && left % 3 == 0)
            *o++ = QLatin1Char(',');
    }
    // Copies the point and decimals without grouping. With no decimal point, dot equals the length
    // and nothing is copied.
    for (int i = dot; i < digits.size(); ++i)
        *o++ = digits[i];
    *o = negative ? QLatin1Char(')') : QLatin1Char(' ');
    return out;
}

// Every figure of the grid is rounded as the money is booked (634.125 shows 634.13).
QString FormatF2(double value, int places) { return rounding::Fixed(value, places); }

// Takes a fraction, not a percentage: 0.125 at two places gives "12.50%". PositionCell's other
// percentage columns hold values already scaled by 100 and do not go through here.
QString FormatF14(double fraction, int places) { return rounding::Fixed(fraction * 100.0, places) + QLatin1Char('%'); }

// Folds the row types into fewer kinds: an account and its total share one, as do a holding and a
// merged group.
int GridRow::Kind() const
{
    switch (type) {
    case Account: case AccountTotal: return ROWKIND_ACCOUNT;
    case Investment: case Group: return ROWKIND_INVESTMENT;
    case Cash: return ROWKIND_CASH;
    case PortfolioTotal: return ROWKIND_TOTAL;
    case Heading: break;
    }
    // Reached for a Heading. The switch has no default, so a compiler can warn when a new row type
    // is not handled.
    return 2;
}

PortfolioGrid::PortfolioGrid(PortfolioModel& model) : m_model(model)
{
    // Starts with all the columns in id order, which puts ids 0 to 2 first, as SetColumns also
    // does.
    for (int id = 0; id < kPortfolioColumnCount; ++id)
        m_columns.push_back(id);
}

void PortfolioGrid::SetColumns(std::vector<int> ids)
{
    // The first three columns are fixed, and Cell depends on it: it tests for column 3 to place
    // labels and for columns past 3 to place totals.
    std::vector<int> cols{kColNews, kColAlert, kColCompany};
    // Ids below 3 are skipped because those columns are already there, and unknown or repeated ids
    // are dropped without an error. Asking for 5, 2, 5 gives the three fixed columns followed by
    // 5.
    for (int id : ids)
        if (id >= 3 && id < kPortfolioColumnCount && std::find(cols.begin(), cols.end(), id) == cols.end())
            cols.push_back(id);
    m_columns = std::move(cols);
}

// The decider need not be the figure shown: the percent change cell, for one, is coloured by the
// change in price. Missing and zero both give black.
CellColour PortfolioGrid::Colour(double decider) const
{
    if (!colourGains || Missing(decider) || decider == 0.0)
        return CellColour::Black;
    return decider > 0.0 ? CellColour::Green : CellColour::Red;
}

// An amount is coloured as it shows, to the cent: 0.004 shows 0.00 and is black.
CellColour PortfolioGrid::MoneyColour(double amount) const
{
    // A missing amount is passed on unrounded so that Colour still recognises it as missing.
    return Colour(Missing(amount) ? amount : CentsOf(amount));
}

// Merges holdings of the same name, across accounts, into one record each for the groupings other
// than by account. The result replaces m_groups, so Group rows made earlier no longer match it.
void PortfolioGrid::BuildGroups()
{
    const auto& pos = m_model.Positions();
    // Sorts indexes instead of records, which leaves the model's own order untouched.
    std::vector<int> byName(pos.size());
    for (size_t i = 0; i < pos.size(); ++i)
        byName[i] = int(i);
    // Equal names must be adjacent, because the loop below compares a holding only with the latest
    // group. The stable sort keeps the model's order within a name, which decides the holding that
    // starts the group.
    std::stable_sort(byName.begin(), byName.end(),
                     [&](int a, int b) { return ComparePositions(pos[a], pos[b], kColCompany) < 0; });
    m_groups.clear();
    // A group's money is the sum of its holdings' amounts as each is shown, so that the
    // groups add up to the totals, which add the holdings the same way.
    static constexpr double PositionRecord::*kMoney[] = {&PositionRecord::realizedGain, &PositionRecord::commissions,
                                                          &PositionRecord::costBasis,    &PositionRecord::income,
                                                          &PositionRecord::marketValue,  &PositionRecord::unrealizedGain,
                                                          &PositionRecord::todaysGain};
    for (int i : byName) {
        const PositionRecord& p = pos[i];
        if (m_groups.empty() || std::memcmp(m_groups.back().name, p.name, sizeof p.name) != 0) {
            // The first holding is copied whole, so price, ticker, asset class, beta and other
            // fields that are not summed come from it. Its money is then rounded to cents like
            // that of later holdings.
            m_groups.push_back(p);
            for (auto field : kMoney)
                if (!Missing(p.*field))
                    m_groups.back().*field = CentsOf(p.*field);
            continue;
        }
        PositionRecord& g = m_groups.back();
        g.quantity += p.quantity;
        for (auto field : kMoney)
            if (!Missing(p.*field))
                g.*field = (Missing(g.*field) ? 0.0 : g.*field) + CentsOf(p.*field);
    }
    // A negative sort column means no column has been chosen, and the groups stay in name order.
    // Otherwise this second sort works on the summed figures, and being stable it keeps ties in
    // name order.
    if (m_sortColumn >= 0)
        std::stable_sort(m_groups.begin(), m_groups.end(), [&](const PositionRecord& a, const PositionRecord& b) {
            return ComparePositions(a, b, m_sortColumn) < 0;
        });
}

// Rebuilds the row list from scratch for the current grouping. Row numbers held by a caller may
// point at different rows afterwards.
void PortfolioGrid::Refresh()
{
    // The totals count what the account grouping lists, in every grouping (the status bar's).
    m_totals = m_model.RecalculatePortfolio(Listing{showSold, viewAllAccounts});
    m_rows.clear();
    const auto& accounts = m_model.Accounts();
    const auto& pos = m_model.Positions();
    if (groupBy == ByAccount) {
        for (size_t a = 0; a < accounts.size(); ++a) {
            const AccountRecord& acc = accounts[a];
            if (!ListsAccount(acc, viewAllAccounts))
                continue;
            // The three numbers are the account, position and group indexes, with -1 where the row
            // has none. Cell picks the index to use by row type.
            m_rows.push_back(GridRow{GridRow::Account, int(a), -1, -1, {}});
            // A folded account adds just its own row, with no holdings, cash or total beneath it.
            // Cell shows the account's totals on that row instead.
            if (!acc.isExpanded)
                continue;
            // Collected in model order, so holdings within an account follow the last sort made by
            // SortByColumn.
            std::vector<int> mine;
            for (size_t i = 0; i < pos.size(); ++i)
                if (pos[i].accountId == acc.id && ListsHolding(pos[i], showSold))
                    mine.push_back(int(i));
            for (int i : mine)
                m_rows.push_back(GridRow{GridRow::Investment, int(a), i, -1, {}});
            if (subTotals) {
                const auto& figs = m_model.Figures();
                // The figures are matched to accounts by index; an account beyond their end is
                // treated as having no cash position.
                const int cash = a < figs.size() ? figs[a].cashPositionIndex : -1;
                if (acc.tracksCash && cash >= 0)
                    m_rows.push_back(GridRow{GridRow::Cash, int(a), cash, -1, {}});
                m_rows.push_back(GridRow{GridRow::AccountTotal, int(a), -1, -1, {}});
            }
        }
        // The portfolio row belongs to the account grouping alone, as the return below ends this
        // branch. It depends on accounts existing, not on one having been listed.
        if (grandTotal && !accounts.empty())
            m_rows.push_back(GridRow{GridRow::PortfolioTotal, -1, -1, -1, {}});
        return;
    }
    // Must come before the rows are added, since Group rows store indexes into m_groups.
    BuildGroups();
    auto addGroups = [&](auto&& wanted) {
        for (size_t g = 0; g < m_groups.size(); ++g)
            if (!IsCashName(m_groups[g]) && wanted(m_groups[g]))
                m_rows.push_back(GridRow{GridRow::Group, -1, -1, int(g), {}});
    };
    // Adds the heading only if at least one group other than cash fits it, so no heading stands
    // over an empty section. The same test then selects the rows.
    auto withHeading = [&](const QString& heading, auto&& wanted) {
        const bool any = std::any_of(m_groups.begin(), m_groups.end(),
                                     [&](const PositionRecord& p) { return !IsCashName(p) && wanted(p); });
        if (!any)
            return;
        m_rows.push_back(GridRow{GridRow::Heading, -1, -1, -1, heading});
        addGroups(wanted);
    };
    if (groupBy == ByPosition) {
        addGroups([](const PositionRecord&) { return true; });
    } else if (groupBy == ByAssetClass) {
        // A group is placed by the asset class of the holding that started it, and a class outside
        // 0 to 9 gets no row.
        for (int c = 0; c < 10; ++c)
            withHeading(QString::fromLatin1(kAssetClassNames[c]), [c](const PositionRecord& p) { return p.assetClass == c; });
    } else {
        for (const RiskRange& r : kRiskRanges)
            withHeading(QString::fromLatin1(r.name), [&r](const PositionRecord& p) {
                // The missing test comes first so that a missing beta is never compared with the
                // bounds; such a group is left out of this grouping.
                return !Missing(p.beta) && p.beta >= r.low && p.beta < r.high;
            });
    }
}

bool PortfolioGrid::ToggleExpand(int row)
{
    // Rows are numbered from 1. A row that is out of range or not an account returns false and
    // changes nothing.
    if (row < 1 || row > int(m_rows.size()) || m_rows[row - 1].type != GridRow::Account)
        return false;
    // The flag lives in the model's account record, so it survives the rebuilding of the rows. The
    // index must be read before Refresh clears them.
    AccountRecord& acc = m_model.Accounts()[m_rows[row - 1].account];
    acc.isExpanded = acc.isExpanded ? 0 : 1;
    Refresh();
    return true;
}

// Sorts by the displayed column at this position, counted from 1. Choosing the same column again
// reverses the direction; a different column keeps the direction in force.
void PortfolioGrid::SortByColumn(int col)
{
    if (col < 1 || col > int(m_columns.size()))
        return;
    const int key = m_columns[col - 1];
    // A reference to the shared sort state, which SortDirection also reads, so the changes made
    // here are visible outside this call.
    SortState& state = CurrentSortState();
    if (key == m_sortColumn)
        state.direction = -state.direction;
    else
        m_sortColumn = key;
    state.caseFlag = 0;
    // This reorders the model's own records, so the position indexes in m_rows are stale until
    // Refresh runs below. Ties keep their earlier order, so sorting by one column and then another
    // leaves the first as a secondary order.
    std::stable_sort(m_model.Positions().begin(), m_model.Positions().end(),
                     [&](const PositionRecord& a, const PositionRecord& b) { return ComparePositions(a, b, key) < 0; });
    Refresh();
}

int PortfolioGrid::SortDirection() const { return CurrentSortState().direction; }

// Serves both single holdings and merged groups. grouped affects just the company and ticker
// cells, where the substitutes for an unnamed or unknown holding are not used.
GridCell PortfolioGrid::PositionCell(const PositionRecord& p, int id, bool grouped) const
{
    GridCell c;
    // A cell's text is its figure rounded, and a float's figure is the decimal it stands for
    // (16.05f shows "16.1" at one decimal, as the company list shows it), never the float
    // widened to a double (16.0499992...: "16.0").
    auto f5 = [&](double v, int n) {
        // A missing value leaves text and figure at their defaults, so the cell is blank instead
        // of showing the marker value.
        if (!Missing(v)) {
            c.text = FormatF5(v, n);
            c.figure = v;
        }
    };
    auto f5f = [&](float v, int n) {
        if (!Missing(v))
            f5(rounding::FloatFigure(v), n);
    };
    auto f2f = [&](float v, int n) {
        if (!Missing(v)) {
            c.figure = rounding::FloatFigure(v);
            c.text = FormatF2(*c.figure, n);
        }
    };
    auto money = [&](double v) {
        if (!Missing(v)) {
            c.text = FormatF5(v, 2);
            // The figure is rounded to cents as well, so code reading it gets the amount that is
            // displayed.
            c.figure = CentsOf(v);
        }
    };
    // The two integer helpers set the text but no figure.
    auto f5i = [&](int32_t v) { if (!Missing(v)) c.text = FormatF5(v, 0); };
    auto f2i = [&](int32_t v) { if (!Missing(v)) c.text = FormatF2(v, 0); };
    auto text = [&](const QString& s) { c.text = s; c.rightAligned = false; c.small = true; };
    switch (id) {
    case kColNews:
        // The flag is a character, so it is compared with '1' and not with the number 1.
        c.icon = p.newsFlag == '1' ? 377 : 0;
        break;
    case kColAlert:
        // Small numbers and the characters '1' and '3' share this field. Their character codes are
        // 49 and 51, so they do not collide with 10 to 32.
        switch (p.rankChangeCode) {
        case 10: c.icon = 381; break;
        case 11: case 12: c.icon = 31236; break;
        case 20: c.icon = 380; break;
        case 21: case 22: c.icon = 31237; break;
        case 30: c.icon = 416; break;
        case 31: case 32: c.icon = 31238; break;
        case '1': case '3': c.icon = 388; break;
        default: break;
        }
        break;
    case kColCompany: {
        // A holding without a name yet (one added offline) shows its ticker until quotes bring one.
        const QString name = p.Name();
        text(name.trimmed().isEmpty() && !grouped ? p.Ticker() : name);
        break;
    }
    case kColTicker: {
        const QString t = p.Ticker();
        // A single holding whose ticker begins with a question mark shows just that mark; a group
        // shows the ticker in full.
        text(!grouped && t.startsWith(QLatin1Char('?')) ? QStringLiteral("?") : t);
        break;
    }
    case kColLast:
        // These two classes are shown at a fixed price of 1.00, whatever lastPrice holds, and even
        // when it is missing.
        if (p.assetClass == kMoneyMarket || p.assetClass == kCertificateOfDeposit) {
            c.text = FormatF5(1.0, 2);
            c.figure = 1.0;
        } else
            f5(p.lastPrice, 4);
        break;
    case kColChange:
        f5(p.change, 4);
        c.colour = Colour(p.change);
        if (colourGains && !Missing(p.change) && p.change != 0.0)
            c.arrow = p.change > 0.0 ? 1 : -1;
        break;
    case kColChangePercent:
        // With colouring on, an unchanged price shows a plain "0.0" with no percent sign and no
        // figure. The percentage itself must still be present, or the cell stays blank.
        if (colourGains && p.change == 0.0 && !Missing(p.changePercent)) {
            c.text = QStringLiteral("0.0");
        } else if (!Missing(p.changePercent)) {
            c.text = FormatF2(p.changePercent, 1) + QLatin1Char('%');
            c.figure = p.changePercent;
        }
        // Coloured by the price change and not by the percentage, so this cell always agrees in
        // colour with the Change column.
        c.colour = Colour(p.change);
        break;
    case kColToday: money(p.todaysGain); c.colour = MoneyColour(p.todaysGain); break;
    case kColQuantity: f5(p.quantity, 4); break;
    case 9: f5i(p.volume); break;
    // Without a price the holding's value and gain are not available, as its account's value is not.
    case kColMarketValue: if (!p.HeldWithoutPrice()) money(p.marketValue); break;
    case kColGain:
        if (!p.HeldWithoutPrice()) {
            money(p.unrealizedGain);
            c.colour = MoneyColour(p.unrealizedGain);
        }
        break;
    case kColGainPercent: {
        const double g = HoldingGainPercent(p);
        if (!Missing(g)) {
            c.text = FormatF2(g, 2);
            c.figure = g;
        }
        c.colour = Colour(g);
        break;
    }
    case kColRealizedGain: money(p.realizedGain); c.colour = MoneyColour(p.realizedGain); break;
    case 14: f5(p.averageCost, 2); break;
    case kColCostBasis: money(p.costBasis); break;
    case kColCommissions: money(p.commissions); break;
    case 17:
        if (!Missing(p.annualizedReturn)) {
            // The stored value is a fraction: 0.125 gives the figure 12.5 and the text "12.50%".
            const double fraction = rounding::FloatFigure(p.annualizedReturn);
            c.figure = fraction * 100.0;
            c.text = FormatF14(fraction, 2);
        }
        break;
    case 18: f5f(p.bid, 2); break;
    case 19: f5f(p.ask, 2); break;
    case 20: f5i(p.bidSize); break;
    case 21: f5i(p.askSize); break;
    case 22: f5f(p.earningsPerShare, 2); break;
    // Open, high, low and close (and the target price of a group) show the decimal price.
    case 23: f5f(p.openPrice, 4); break;
    case 24: f5f(p.highPrice, 4); break;
    case 25: f5f(p.lowPrice, 4); break;
    case 26: f5f(p.closePrice, 4); break;
    case 27: f2i(p.lastSaleSize); break;
    case 28: f5f(p.peRatio, 1); break;
    case 29: f5(p.sharesOutstanding, 0); break;
    case 30: f2f(p.volatility, 1); break;
    case 31: f5f(p.yearHigh, 4); break;
    case 32: f5f(p.yearLow, 4); break;
    case 33: f2f(p.yield, 2); break;
    case 34: text(Text(p.exchange, sizeof p.exchange)); break;
    case 35:
        if (!Missing(p.dividend)) {
            char buf[64];
            // %.13g keeps up to 13 significant digits and drops trailing zeros, so 0.5 shows as
            // "0.5" and not padded to a fixed number of places.
            std::snprintf(buf, sizeof buf, "%.13g", p.dividend);
            c.text = QString::fromLatin1(buf);
            c.figure = p.dividend;
        }
        c.rightAligned = false;
        break;
    case 36: break;
    case 37: c.text = p.Description(); break;
    case 38: f5(p.strikePrice, 4); break;
    case 39: f5(p.highLimit, 4); break;
    case 40: f5(p.lowLimit, 4); break;
    case 41:
        // The time is shown only for a date with status 0, not missing, and in 1981 or later;
        // otherwise the cell is blank. The missing test runs before the date is converted.
        if (p.lastSaleTime.status == 0 && !Missing(p.lastSaleTime.date) && DateFromOle(p.lastSaleTime.date).year() >= 1981) {
            // An OLE date counts days, with the time of day as the fraction: .75 is 64800 seconds,
            // or 18:00.
            const double frac = p.lastSaleTime.date - std::floor(p.lastSaleTime.date);
            // Rounding can reach a full day: .999999 becomes 86400 seconds, and the remainder
            // brings it back to 0, midnight.
            const QTime t = QTime(0, 0).addSecs(int(std::lround(frac * 86400.0)) % 86400);
            c.text = t.toString(QStringLiteral("HH:mm")) + (t.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
        }
        break;
    case 42: f2i(p.tevrantRank); break;
    case 43: f2i(p.kolvaneRank); break;
    case 44: f2i(p.technicalRank); break;
    case 45: f2i(p.safetyRank); break;
    case 46: f2i(p.industryRank); break;
    default: break;
    }
    return c;
}

// Fills the figure columns of cash, total and folded account rows. Columns with no sensible total
// fall to the default and stay blank.
GridCell PortfolioGrid::TotalCell(const GridRow& r, int id) const
{
    GridCell c;
    c.small = true;
    auto money = [&](double v, bool coloured) {
        if (Missing(v))
            return;
        c.text = FormatF5(v, 2);
        c.figure = CentsOf(v);
        if (coloured)
            c.colour = Colour(v);
    };
    // Negative percentages appear in parentheses here, as FormatF5 writes them, and without a
    // percent sign: -3.5 shows "(3.50)".
    auto percent = [&](double v) {
        if (Missing(v))
            return;
        c.text = FormatF5(v, 2);
        c.figure = v;
        c.colour = Colour(v);
    };
    // Uses the account's cash balance rather than the cash position's own value, and fills no
    // column but market value. It returns before bold is set.
    if (r.type == GridRow::Cash) {
        if (id == kColMarketValue)
            money(m_model.Accounts()[r.account].cashBalance, true);
        return c;
    }
    c.bold = true;
    if (r.type == GridRow::AccountTotal || r.type == GridRow::Account) {
        const AccountRecord& a = m_model.Accounts()[r.account];
        // Null when the model has no figures for this account. The percent change cell is then
        // blank, while the others read the account record and are still filled.
        const AccountFigures* f = size_t(r.account) < m_model.Figures().size() ? &m_model.Figures()[r.account] : nullptr;
        switch (id) {
        case kColChangePercent:
            // Cost plus total gain less today's gain is the value before today's move: 1000 + 200
            // - 50 = 1150. When it is zero there is no base for a percentage and the cell stays
            // blank.
            if (f && a.unrealizedGain + f->sumAbsCost - a.todaysGain != 0.0) {
                percent(f->todaysPercent);
                // Must follow percent(), which sets a colour from the percentage; this replaces it
                // with one based on the amount gained.
                c.colour = Colour(a.todaysGain);
            }
            break;
        case kColToday: money(a.todaysGain, true); break;
        case kColMarketValue: money(a.totalValue, true); break;
        case kColGain: money(a.unrealizedGain, true); break;
        case kColGainPercent: percent(a.totalReturnPercent); break;
        case kColRealizedGain: money(a.realizedGain, true); break;
        case kColCostBasis: money(a.costBasis, false); break;
        case kColCommissions: money(a.commissions, false); break;
        default: break;
        }
        return c;
    }
    const PortfolioTotals& t = m_totals;
    // The sum of absolute costs is the divisor for both portfolio percentages: a gain of 50 on
    // 1000 shows 5.00.
    const double sumAbs = t.sumAbsCost;
    switch (id) {
    case kColChangePercent:
        if (sumAbs != 0.0) {
            percent(t.todaysGain / sumAbs * 100.0);
            c.colour = Colour(t.todaysGain);
        }
        break;
    case kColToday: money(t.todaysGain, true); break;
    case kColMarketValue: money(t.totalValue, true); break;
    case kColGain: money(t.unrealizedGain, true); break;
    // With no cost the gain percentage is shown as 0.00, unlike the percent change above, which is
    // left blank.
    case kColGainPercent: percent(sumAbs != 0.0 ? t.unrealizedGain / sumAbs * 100.0 : 0.0); break;
    case kColRealizedGain: money(t.realizedGain, true); break;
    case kColCostBasis: money(t.costBasis, false); break;
    case kColCommissions: money(t.commissions, false); break;
    default: break;
    }
    return c;
}

GridCell PortfolioGrid::Cell(int row, int col) const
{
    // Rows and columns count from 1, and anything outside the grid gives an empty cell, so callers
    // may ask freely.
    if (row < 1 || row > int(m_rows.size()) || col < 1 || col > int(m_columns.size()))
        return {};
    const GridRow& r = m_rows[row - 1];
    const int id = m_columns[col - 1];
    switch (r.type) {
    case GridRow::Heading: {
        GridCell c;
        if (col == 1) {
            c.text = r.heading;
            c.rightAligned = false;
            c.small = true;
        }
        return c;
    }
    case GridRow::Account: {
        const AccountRecord& a = m_model.Accounts()[r.account];
        GridCell c;
        if (col == 1) {
            c.text = a.Name();
            // 1 marks an expanded account and -1 a folded one, so both differ from zero.
            c.box = a.isExpanded ? 1 : -1;
            c.rightAligned = false;
            c.small = true;
        } else if (col > 3 && !a.isExpanded) {
            // A folded account still counts: its row shows what its Total Account Value would.
            return TotalCell(r, id);
        }
        return c;
    }
    case GridRow::Investment: return PositionCell(m_model.Positions()[r.position], id, false);
    case GridRow::Group: return PositionCell(m_groups[r.group], id, true);
    case GridRow::Cash: case GridRow::AccountTotal: case GridRow::PortfolioTotal: {
        // Column 3 is the company column, fixed there by SetColumns, and carries the row's label.
        // Columns 1 and 2 stay empty on these rows.
        if (col == 3) {
            GridCell c;
            c.small = true;
            c.rightAligned = false;
            c.bold = r.type != GridRow::Cash;
            c.text = r.type == GridRow::Cash ? QStringLiteral("Cash")
                     : r.type == GridRow::AccountTotal ? QStringLiteral("Total Account Value")
                                                       : QStringLiteral("Portfolio Value");
            return c;
        }
        return col > 3 ? TotalCell(r, id) : GridCell{};
    }
    }
    return {};
}

} // namespace portfolio

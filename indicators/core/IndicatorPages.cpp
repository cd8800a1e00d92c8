/*
 * Describes the indicator parameter pages as constant tables and moves single values between those
 * tables and a pane. An indicator id selects a page, and each field of the page names a parameter
 * array and index, which Slot or DoubleSlot turns into the address of a pane member. FieldValue
 * and SetFieldValue go through that address, while ItemIndexOf and ItemValue convert between a
 * stored number and a list position. Trigger settings bypass the field tables and sit in fixed
 * slots, one of which is also the slot of the time periods field.
 */
#include "indicators/core/IndicatorPages.h"


namespace indicators {

namespace {

using R = ParamRef;

// The lists and slot constants must stay above the pages: objects in one source file are
// initialised from top to bottom, and the pages copy these lists while they are being built.
const QStringList kBaseOn4 = {"Open", "High", "Low", "Close"};
// The first four items match kBaseOn4, so a stored base of 0 to 3 means the same price on either
// kind of page.
const QStringList kBaseOn6 = {"Open", "High", "Low", "Close", "Volume", "Indicator"};
// The position in this list is the number stored, and it has to agree with the method codes of
// indicatormath::MovingAverage: 0 exponential, 1 simple, 2 triangular, 3 variable, 4 weighted.
// Reordering the list would change the meaning of stored panes.
const QStringList kMethods = {"Exponential", "Simple", "Triangular", "Variable", "Weighted"};

// Base builder that the other field builders start from; they then replace the kind and whatever
// else differs.
FieldSpec Int(const char* label, R ref, int minimum, int maximum, const char* group = "")
{
    FieldSpec f;
    f.kind = FieldKind::Int;
    f.label = QString::fromLatin1(label);
    f.ref = ref;
    f.minimum = minimum;
    f.maximum = maximum;
    f.group = QString::fromLatin1(group);
    return f;
}

// Int takes whole-number bounds, so it is called with 0 and 0 and the real bounds are set
// afterwards. Passing 0.0001 through it would cut the bound to 0.
FieldSpec Dbl(const char* label, R ref, double minimum, double maximum)
{
    FieldSpec f = Int(label, ref, 0, 0);
    f.kind = FieldKind::Double;
    f.minimum = minimum;
    f.maximum = maximum;
    return f;
}

// With no values given, the list position itself is stored; with values, the entry at the same
// position is stored, so both lists must have the same length and order.
FieldSpec Combo(const char* label, R ref, QStringList items, std::vector<int> values = {}, const char* group = "")
{
    FieldSpec f = Int(label, ref, 0, 0, group);
    f.kind = FieldKind::Combo;
    f.items = std::move(items);
    f.values = std::move(values);
    return f;
}

FieldSpec Radio(const char* group, R ref, QStringList items, std::vector<int> values)
{
    FieldSpec f = Combo("", ref, std::move(items), std::move(values), group);
    f.kind = FieldKind::Radio;
    return f;
}

// These three slots have the same meaning on every page that uses them, which lets one indicator
// page share its fields with another.
const R kPeriod{R::N, 2};
const R kBase{R::N, 5};
const R kMethod{R::N, 6};

// The maximum comes first here, unlike in Int, because it is the bound that usually varies:
// Periods(500, 10) accepts 10 to 500.
FieldSpec Periods(int maximum = 200, int minimum = 1)
{
    return Int("&Time Periods:", kPeriod, minimum, maximum);
}

const PageSpec kPeriods{"CPPagePeriods", "Parameters", {Periods()}};
// The Von Neumann ratio's table of critical values ends at 56 periods.
const PageSpec kPeriodsVonNeumann{"CPPagePeriods", "Parameters", {Periods(56, 2)}};
const PageSpec kStdDeviation{"CPPageStdDeviation", "Parameters", {Periods(500), Combo("Base On:", kBase, kBaseOn4)}};
const PageSpec kBollinger{"CPPageBollinger", "Parameters",
                          {Periods(20000), Dbl("&Deviations:", {R::D, 0}, -20, 20),
                           Int("&Horizontal Shift (%):", {R::N, 1}, -20000, 20000), Combo("&Method:", kMethod, kMethods),
                           Combo("Base On:", kBase, kBaseOn4)}};
const PageSpec kChaikinVol{"CPPageChaikinVol", "Parameters", {Periods(1000), Int("&ROC Periods:", {R::N, 8}, 1, 1000)}};
// The fields follow the order on screen, not the order of storage: margin goes to double slot 4,
// the value of a move to slot 3 and commission to slot 5.
const PageSpec kCSI{"CPPageCSI", "Parameters",
                    {Dbl("&Margin Requirement:", {R::D, 4}, 1, 100000000), Dbl("&Value of a 1 cent move:", {R::D, 3}, 0.0001, 100000000),
                     Periods(1000), Dbl("&Commission:", {R::D, 5}, 0, 100000000)}};
// The divisor is stored as the number itself, so choosing "1,000" stores 1000 and not its position
// 3.
const PageSpec kEaseOfMovement{"CPPageEaseOfMovement", "Ease",
                               {Periods(1000),
                                Combo("&Divisor:", {R::N10, 0}, {"1", "10", "100", "1,000", "10,000", "100,000", "1,000,000"},
                                      {1, 10, 100, 1000, 10000, 100000, 1000000}),
                                Combo("&Method:", kMethod, kMethods)}};
const PageSpec kLimitMove{"CPPageLimitMove", "Parameters", {Dbl("&Limit Move:", {R::D, 2}, 0, 32565)}};
const PageSpec kOscillator{"CPPageOscillator", "Parameters",
                           {Int("&Long Time Periods:", {R::N, 3}, 1, 500), Int("&Short Time Periods:", {R::N, 4}, 1, 500),
                            Combo("&Method:", kMethod, kMethods)}};
const PageSpec kParameters{"CPPageParameters", "Parameters",
                           {Periods(1262), Int("&Horizontal Shift:", {R::N, 1}, -1261, 1261),
                            Int("&Vertical Shift (%):", {R::N, 0}, -100, 100), Combo("&Method:", kMethod, kMethods),
                            Combo("Base On:", kBase, kBaseOn6)}};
// The method list has one item, so only a stored method of 0 matches a position; the slot is the
// one other pages use for the average's method.
const PageSpec kRegression{"CPPageRegression", "Parameters",
                           {Periods(500, 10), Int("Forecast Periods:", {R::N, 7}, 0, 500),
                            Combo("&Method:", kMethod, {"Ordinary Least Squares"}), Combo("Base On:", kBase, kBaseOn4)}};
const PageSpec kRMI{"CPPageRMI", "Parameters",
                    {Periods(1000), Int("&Momentum:", {R::N4, 4}, 1, 1000), Combo("Base On:", kBase, kBaseOn4)}};
const PageSpec kStdErrBands{"CPPageStdErrBands", "Parameters",
                            {Periods(500, 3), Dbl("&Deviations:", {R::D, 0}, -5, 5), Combo("Base On:", kBase, kBaseOn4)}};
// Slot 3 of the second array holds the fast or slow choice here, but the lookback periods on the
// stochastic momentum page. The meaning of a slot therefore depends on the pane's indicator id.
const PageSpec kStochastic{"CPPageStochastic", "Parameters",
                           {Int("&Periods (fast):", {R::N2, 0}, 1, 500, "%K Parameters"),
                            Int("&Periods (slow):", {R::N2, 1}, 1, 500, "%K Parameters"),
                            Int("&Periods:", {R::N2, 2}, 1, 500, "%D Parameters"),
                            Combo("&Method:", kMethod, kMethods, {}, "%D Parameters"),
                            Radio("Type", {R::N2, 3}, {"&Fast", "&Slow"}, {0, 1})}};
const PageSpec kStochasticMomentum{"CPPageStochasticMomentum", "Parameters",
                                   {Int("&Lookback Periods:", {R::N2, 3}, 2, 100, "%K Parameters"),
                                    Int("&Slowing Periods:", {R::N2, 0}, 1, 500, "%K Parameters"),
                                    Int("&Double Slowing:", {R::N2, 1}, 1, 500, "%K Parameters"),
                                    Int("&Time Periods:", {R::N2, 2}, 1, 500, "%D Parameters"),
                                    Combo("&Method:", kMethod, kMethods, {}, "%D Parameters")}};
const PageSpec kUltimate{"CPPageUltimate", "Parameters",
                         {Int("&Short Cycle:", {R::N4, 1}, 1, 1000), Int("&Intermediate Cycle:", {R::N4, 2}, 1, 1000),
                          Int("&Long Cycle:", {R::N4, 3}, 1, 1000)}};
// The radio values run against their positions: the first button stores 1 for a point move and the
// second stores 0 for a percent move.
const PageSpec kZigZag{"CPPageZigZag", "Parameters",
                       {Dbl("&Minimum Move:", {R::D, 1}, 0, 1000), Combo("Base On:", kBase, kBaseOn4),
                        Radio("", {R::N4, 0}, {"&Use Point Move", "Use &Percent Move"}, {1, 0})}};

} // namespace

// Several ids can share one page, so changing a table changes the sheet of every indicator listed
// for it. The pointer refers to a constant of this file and is not the caller's to delete.
const PageSpec* ParameterPageOf(int id)
{
    switch (id) {
    case 37002: case 37003: case 37004: case 37007: case 37010: case 37015: case 37016: case 37027: case 37029:
    case 37030: case 37031: case 37035: case 37039: case 37041: case 37042: case 37043: case 37044: case 37049:
    case 37050: case 37063: case 37066: case 37069: case 37071: case 37074:
        return &kPeriods;
    case 37075: return &kPeriodsVonNeumann;
    case 37009: case 37013: case 37020: case 37051: case 37054: case 37055: case 37061: case 37062:
        return &kStdDeviation;
    case 37005: return &kBollinger;
    case 37008: return &kChaikinVol;
    case 37011: return &kCSI;
    case 37018: return &kEaseOfMovement;
    case 37000: case 37060: return &kLimitMove;
    case 37037: case 37068: return &kOscillator;
    case 37019: case 37032: return &kParameters;
    case 37012: case 37046: return &kRegression;
    case 37047: return &kRMI;
    case 37056: return &kStdErrBands;
    case 37058: return &kStochasticMomentum;
    case 37059: return &kStochastic;
    case 37065: return &kUltimate;
    case 37073: return &kZigZag;
    default: return nullptr;
    }
}

bool HasTriggerPage(int id)
{
    return id == 37020 || id == 37024 || id == 37025;
}

namespace {

// The pane type is deduced, so a const pane yields a pointer to const and one switch serves both
// reading and writing. Double references must be sent to DoubleSlot first, since here they would
// fall into the default case and address m_nParams. N10 is a single member, so its index is
// ignored.
template <class Pane>
auto* Slot(Pane& pane, const ParamRef& r)
{
    switch (r.array) {
    case ParamRef::N2: return &pane.m_nParams2[r.index];
    case ParamRef::N3: return &pane.m_nParams3[r.index];
    case ParamRef::N4: return &pane.m_nParams4[r.index];
    case ParamRef::N10: return &pane.m_nParam10;
    default: return &pane.m_nParams[r.index];
    }
}

// The doubles are separate members, not an array, so the index is mapped by hand; anything outside
// 0 to 4 lands on m_dParam5.
template <class Pane>
auto* DoubleSlot(Pane& pane, int index)
{
    switch (index) {
    case 0: return &pane.m_dParam0;
    case 1: return &pane.m_dParam1;
    case 2: return &pane.m_dParam2;
    case 3: return &pane.m_dParam3;
    case 4: return &pane.m_dParam4;
    default: return &pane.m_dParam5;
    }
}

} // namespace

double FieldValue(const SyncDisplay& pane, const FieldSpec& field)
{
    if (field.ref.array == ParamRef::D)
        return *DoubleSlot(pane, field.ref.index);
    return *Slot(pane, field.ref);
}

void SetFieldValue(SyncDisplay& pane, const FieldSpec& field, double value)
{
    // Only double slots keep a fraction. For the integer arrays the cast drops it, so 12.9 is
    // stored as 12.
    if (field.ref.array == ParamRef::D)
        *DoubleSlot(pane, field.ref.index) = value;
    else
        *Slot(pane, field.ref) = int(value);
}

// For the divisor list a stored 10000 is found at position 4. Without a value list the number is
// its own position, provided it lies within the items; a method of 5 in a list of five gives -1.
int ItemIndexOf(const FieldSpec& field, double value)
{
    const int v = int(value);
    if (field.values.empty())
        return v >= 0 && v < field.items.size() ? v : -1;
    for (size_t i = 0; i < field.values.size(); ++i)
        if (field.values[i] == v)
            return int(i);
    return -1;
}

// With a value list, a position outside it gives 0; without one, the position comes back
// unchanged, including -1.
int ItemValue(const FieldSpec& field, int index)
{
    if (field.values.empty())
        return index;
    return index >= 0 && size_t(index) < field.values.size() ? field.values[size_t(index)] : 0;
}

// Zero or negative weight, style and periods count as unset and read as 1, 6 and 3. The colour has
// no such fallback, because 0 is a valid colour, black.
TriggerValues TriggerOf(const SyncDisplay& pane)
{
    TriggerValues t;
    t.weight = pane.m_nParams3[0] > 0 ? pane.m_nParams3[0] : 1;
    t.color = COLORREF(pane.m_nParams3[1]);
    t.style = pane.m_nParams3[2] > 0 ? pane.m_nParams3[2] : 6;
    t.shown = pane.m_nParams3[4] != 0;
    t.periods = pane.m_nParams[2] > 0 ? pane.m_nParams[2] : 3;
    return t;
}

void SetTrigger(SyncDisplay& pane, const TriggerValues& t)
{
    pane.m_nParams3[0] = t.weight;
    pane.m_nParams3[1] = int(t.color);
    pane.m_nParams3[2] = t.style;
    pane.m_nParams3[4] = t.shown ? 1 : 0;
    // This is the slot kPeriod refers to, so on a sheet that also has a time periods field,
    // storing the trigger would overwrite that field's value.
    pane.m_nParams[2] = t.periods;
}

} // namespace indicators

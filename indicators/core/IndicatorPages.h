#pragma once
// The parameter pages of the indicator sheets as data: which page an indicator's sheet
// shows first, the fields of each page (label, range, list items) and the pane parameter
// each field is stored in. The windows build their controls from these tables; loading a
// pane into a page and storing a page into a pane happen here, without a display.
#include "chart/core/SyncDisplay.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace indicators {

enum class FieldKind {
    Int,     // whole number entry, range checked
    Double,  // number entry, range checked
    Combo,   // drop-down list: the index (or the item's value) is stored
    Radio,   // radio buttons: the value of the checked one is stored
};

// Where a page value lives in the pane.
struct ParamRef {
    enum Array : char { N, N2, N3, N4, N10, D } array = N;
    int index = 0;
};

struct FieldSpec {
    FieldKind kind = FieldKind::Int;
    QString label;
    ParamRef ref;
    double minimum = 0.0;
    double maximum = 0.0;
    QStringList items;        // Combo and Radio
    std::vector<int> values;  // stored value of each item; empty: the item's index
    QString group;            // title of the group box the field sits in ("" none)
};

struct PageSpec {
    const char* className = "";
    QString caption;  // the tab's text
    std::vector<FieldSpec> fields;
};

// The sheet's first page (its own parameters); null when the sheet has none.
const PageSpec* ParameterPageOf(int indicatorId);
// Whether the sheet carries a Trigger page (Forecast Oscillator, Klinger Oscillator, MACD).
bool HasTriggerPage(int indicatorId);

// One page value read from / written into the pane.
double FieldValue(const SyncDisplay& pane, const FieldSpec& field);
void SetFieldValue(SyncDisplay& pane, const FieldSpec& field, double value);
// The list position a stored Combo / Radio value stands at (-1 when none).
int ItemIndexOf(const FieldSpec& field, double value);
// The value a list position stores.
int ItemValue(const FieldSpec& field, int index);

// Trigger page values kept with the pane: m_nParams3[0] weight, [1] colour, [2] style,
// [4] shown; m_nParams[2] the trigger's periods.
struct TriggerValues {
    int weight = 1;
    COLORREF color = 255;
    int style = 6;
    bool shown = false;
    int periods = 3;
};
TriggerValues TriggerOf(const SyncDisplay& pane);
void SetTrigger(SyncDisplay& pane, const TriggerValues& trigger);

} // namespace indicators

#pragma once
// Analyst alert events: screening fields 300-375 whose value for a company is the
// date the event last occurred, kept in the weekly (alertw) and daily (alertd)
// alert tables of the data folder.
#include <QString>
#include <array>
#include <cstdint>

enum class AlertTableKind : uint8_t { None, Weekly, Daily };

constexpr int kWeeklyAlertRecordSize = 252;  // company id, then 62 date slots
constexpr int kDailyAlertRecordSize = 52;    // company id, then 12 date slots

// Where an event's date sits: the table and the byte offset of its int32 slot.
struct AlertSlot {
    AlertTableKind table = AlertTableKind::None;
    int offset = 0;
    bool IsValid() const { return table != AlertTableKind::None; }
};

struct AlertEvent {
    const char* submenu;     // submenu of "Analyst Alerts"
    int command;             // menu command id
    const char* text;        // item text of the field menu
    int fieldId;             // FilterFieldId 300-375
    AlertSlot slot;
    const char* valueText;   // item text in the value menu (differs for one event)
    bool grayedInValueMenu;
    bool grayedInFieldMenu;
};

constexpr int kAlertEventCount = 68;

// Every event in menu order.
const std::array<AlertEvent, kAlertEventCount>& AlertEvents();
// The slot a FilterFieldId reads. Ids 300-375 that no menu offers still read a weekly
// slot (333, 334, 357-360); 361, 362 and ids outside 300-375 read none.
AlertSlot AlertSlotOf(int fieldId);
inline bool IsAlertField(int fieldId) { return fieldId >= 300 && fieldId <= 375; }

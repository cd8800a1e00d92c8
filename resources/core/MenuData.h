#pragma once
// Menus and accelerator tables as data, keyed by resource id. Windows build their
// menu bars from these; a command id of 0 with empty text is a separator.
#include <QString>
#include <vector>

struct MenuItem {
    int id = 0;               // command id; 0 for a separator or a pop-up
    QString text;             // with '&' mnemonics; empty for a separator
    std::vector<MenuItem> items; // non-empty: a pop-up menu
    QString prompt;           // status-bar prompt

    bool IsSeparator() const { return id == 0 && text.isEmpty() && items.empty(); }
    bool IsPopup() const { return !items.empty(); }
};

struct Accelerator {
    int id;
    QString keys; // QKeySequence portable text, e.g. "Ctrl+N"
};

namespace resources {

// The menu bar of a resource id (the top-level pop-ups); empty when none is defined.
const std::vector<MenuItem>& Menu(int resourceId);
// Registers or replaces a menu (windows of other subsystems define their own).
void SetMenu(int resourceId, std::vector<MenuItem> menu);

// The accelerator table of a resource id.
const std::vector<Accelerator>& Accelerators(int resourceId);
void SetAccelerators(int resourceId, std::vector<Accelerator> table);

// Strings of the string table used by the shell.
inline constexpr int IDS_APP_TITLE = 57344;
QString String(int id);

} // namespace resources

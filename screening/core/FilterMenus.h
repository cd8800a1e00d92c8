#pragma once
// The popup menus of the criteria grid and what each of their commands does to a
// filter line. A menu is data: items with command ids and texts in menu-resource form
// ("&&" for one "&"); the grid turns them into popups and sends the chosen command back.
#include <QString>
#include <functional>
#include <vector>

namespace filtermenus {

// Menu resources; each holds one popup.
enum MenuResource : int {
    NoMenu = 0,
    FieldMenu = 289,
    IndustryMenu = 309,
    NumberValueMenu = 311,
    NumberOperatorMenu = 312,
    RightClickMenu = 313,
    DateOperatorMenu = 314,
    DateValueMenu = 315,
    ConnectorMenu = 435,
    ExchangeMenu = 436,
    GradeMenu = 437,
    DomicileMenu = 438,
    CurrencyMenu = 439,
    OptionsMenu = 440,
    FinancialsCurrencyMenu = 441,
    TextOperatorMenu = 442,
};

struct Item {
    int command = 0;          // 0 for a separator or a submenu
    QString text;             // menu-resource form; empty for a separator
    std::vector<Item> items;  // a submenu when not empty
    bool grayed = false;

    bool IsSeparator() const { return command == 0 && text.isEmpty() && items.empty(); }
    bool IsSubmenu() const { return !items.empty(); }
};

// The heading a company-list column shows (annual returns and user-defined fields).
using HeadingFn = std::function<QString(int columnId)>;

// The popup of a menu resource; its text is the popup's name ("filter", "logic", ...).
// With `heading`, the "Annual Returns" and "User-Defined" items of the field menu and the
// number value menu carry the company list's headings instead of their placeholders.
Item BuildMenu(int resource, const HeadingFn& heading = {});

// The menu a left click on a cell opens: columns 1 and 2 by column, 3 and 4 by the
// line's field kind; NoMenu for column 5 and beyond and for kinds outside 0-8.
int MenuForCell(int column, int fieldKind);

enum class Action {
    None,
    Connector,      // a: connector
    Operator,       // a: operator, b: 1 when the grid takes the focus
    Field,          // a: field id, b: field kind
    IndustryField,  // "Industry" and "Industry Name": field 207 with "Equals"
    SpecialField,   // a: field id, b: field kind (codes, options, grade)
    AlertEvent,     // a: field id 300-375
    CustomValue,
    Symbol,
    Blank,
    CustomDate,
    RelativeDate,   // a: relative-date code 1-8
    Index,          // a: company id of the index record (-9999 none)
    Industry,       // a: company id of the industry composite
    Code,           // a: the list's field id (valueFieldId)
    Grade,
    DeleteLine,
    ClearFilter,
    RunFilter,      // right-click items the dialog's buttons stand for
    LoadFilter,
};

struct Command {
    Action action = Action::None;
    int a = 0;
    int b = 0;
};

// What a command does; Action::None for an unknown id.
Command FindCommand(int command);

// The description shown in the prompt pane while an item is highlighted; "" for none.
QString Prompt(int command);

// Item text with the menu's "&&" read as one "&".
QString PlainText(const QString& menuText);

} // namespace filtermenus

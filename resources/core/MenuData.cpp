/*
 * Keeps the shell's menus, accelerator tables and strings in three maps keyed by resource id and
 * hands them out on request. The maps sit in one Tables object that is built on first use, filled
 * with the main frame's menu and keys and three strings. SetMenu and SetAccelerators add or
 * replace entries after that; strings have no setter here. A lookup adds nothing: an unknown id
 * gives a shared empty list or a null QString. Menu and Accelerators return references into the
 * maps, so replacing an entry also changes what an earlier caller sees through its reference.
 */
#include "resources/core/MenuData.h"

#include "resources/core/CommandIds.h"

#include <map>

namespace {

using namespace cmd;

// The empty braces are the child list. Leaving it empty is what makes the entry a plain command
// and not a pop-up.
MenuItem Item(int id, const char* text, const char* prompt = "") { return MenuItem{id, QString::fromUtf8(text), {}, QString::fromUtf8(prompt)}; }
// A default MenuItem has id 0, no text and no children, which is exactly what IsSeparator tests.
MenuItem Sep() { return MenuItem{}; }
// Give it at least one item: IsPopup goes by the children alone, so a titled entry with an empty
// list would count as neither a pop-up nor a separator.
MenuItem Popup(const char* text, std::vector<MenuItem> items) { return MenuItem{0, QString::fromUtf8(text), std::move(items), {}}; }

// Menu 117: the frame's menu while no child window is open.
std::vector<MenuItem> MainFrameMenu()
{
    // List order is menu order. The outer list holds only pop-ups, the shape that Menu promises
    // for a menu bar.
    return {
        Popup("&File",
              {
                  Popup("&New",
                        {
                            Item(ID_WELCOME_PAGE, "&Welcome Page"),
                            Item(ID_WHATS_NEW, "W&hat's New This Week", "Open What's New in this issue"),
                            Item(ID_MARKET_COMMENTARY, "&Market Commentary"),
                            Item(ID_NEW_QL, "&Tallowmere"),
                            Item(ID_NEW_CY, "&Corvistry"),
                            Item(ID_NEW_GV, "P&rendle"),
                            Item(ID_TECHNICAL_ANALYSIS, "&Technical Analysis"),
                            Item(ID_NEW_PORTFOLIO, "&Portfolio"),
                            Item(ID_GO_TO_WEB, "&Go to the Web Window"),
                            Item(ID_UPDATES, "&Updates"),
                            Item(ID_NEWSLETTER, "&Fennick Newsletter"),
                        }),
                  Popup("&Open",
                        {
                            Item(ID_OPEN_TICKER_LIST, "&Custom Ticker List"),
                            Item(ID_OPEN_CHART, "C&hart"),
                            Item(ID_RESTORE_PORTFOLIO, "Po&rtfolio"),
                        }),
                  Sep(),
                  Item(ID_PREFERENCES, "&Preferences..."),
                  Item(ID_WORK_OFFLINE, "&Work Offline"),
                  Item(ID_MUTE_SPEECH, "Mute Speech"),
                  Sep(),
                  Item(ID_APP_EXIT, "E&xit"),
              }),
        Popup("&View",
              {
                  Item(ID_VIEW_TASK_BAR, "T&ask Bar"),
                  Popup("&Toolbars",
                        {
                            Item(ID_VIEW_TOOLBAR_STANDARD, "&Standard"),
                            Item(ID_VIEW_TOOLBAR_QL, "&Tallowmere"),
                            Item(ID_VIEW_TOOLBAR_BROWSER, "&Browser"),
                            Item(ID_VIEW_TOOLBAR_LINE_STUDIES, "&Line Studies"),
                            Item(ID_VIEW_TOOLBAR_REGRESSION, "&Regression Studies"),
                            Item(ID_VIEW_TOOLBAR_FIBONACCI, "&Fibonacci/Gann Studies"),
                        }),
                  Item(ID_VIEW_STATUS_BAR, "&Status Bar"),
              }),
        Popup("&Help",
              {
                  Item(ID_HELP_FINDER, "&Marrowby Tallyvane Help"),
                  Sep(),
                  Popup("Marrowby on the &Web",
                        {
                            Item(ID_HOME_PAGE, "&Marrowby Home Page"),
                            Sep(),
                            Item(ID_CUSTOMER_SERVICE, "&Customer Service"),
                            Item(ID_LEARN_TO_INVEST, "&Learn to Invest"),
                            Item(ID_PRODUCTS_SERVICES, "&Products and Services"),
                        }),
                  Item(ID_DOWNLOAD_LATEST_FILES, "Download Latest Files ..."),
                  Item(ID_ONLINE_TUTORIAL, "&Online Tutorial..."),
                  Item(ID_TIP_OF_THE_DAY, "&Tip of the Day..."),
                  Item(ID_EMAIL_SUPPORT, "&Email Technical Support..."),
                  Sep(),
                  Item(ID_APP_ABOUT, "&About Marrowby ..."),
              }),
    };
}

// Accelerator table 117: the standard keys.
std::vector<Accelerator> MainFrameAccelerators()
{
    // A command may have several keys, one row each: ID_EDIT_UNDO is reached by Ctrl+Z and by
    // Alt+Backspace. Code that looks up the key of a command must therefore expect more than one
    // match.
    return {
        {ID_FILE_NEW, "Ctrl+N"},     {ID_FILE_OPEN, "Ctrl+O"},       {ID_FILE_SAVE, "Ctrl+S"},
        {ID_FILE_PRINT, "Ctrl+P"},   {ID_EDIT_UNDO, "Ctrl+Z"},       {ID_EDIT_UNDO, "Alt+Backspace"},
        {ID_EDIT_CUT, "Ctrl+X"},     {ID_EDIT_CUT, "Shift+Del"},     {ID_EDIT_COPY, "Ctrl+C"},
        {ID_EDIT_COPY, "Ctrl+Ins"},  {ID_EDIT_PASTE, "Ctrl+V"},      {ID_EDIT_PASTE, "Shift+Ins"},
        {ID_PREV_PANE, "Shift+F6"},  {ID_CONTEXT_HELP, "Shift+F1"},  {ID_HELP, "F1"},
        // The company list's Sort, Charts and User-Defined Fields commands.
        {32872, "F4"},               {32874, "F6"},                  {32876, "F10"},
    };
}

struct Tables {
    std::map<int, std::vector<MenuItem>> menus;
    std::map<int, std::vector<Accelerator>> accelerators;
    std::map<int, QString> strings;
    Tables()
    {
        menus[res::IDR_MAINFRAME] = MainFrameMenu();
        accelerators[res::IDR_MAINFRAME] = MainFrameAccelerators();
        strings[resources::IDS_APP_TITLE] = QStringLiteral("Marrowby Quillane for Windows");
        // The same id also keys a menu and an accelerator table; the maps are separate, so the
        // three entries do not collide.
        strings[res::IDR_MAINFRAME] = QStringLiteral("Marrowby Tallyvane");
        strings[105] = QStringLiteral("/");
    }
};

Tables& TheTables()
{
    // A local static is built at the first call, so code that runs during static initialization
    // elsewhere also finds the tables filled.
    static Tables t;
    return t;
}

} // namespace

namespace resources {

const std::vector<MenuItem>& Menu(int resourceId)
{
    // The function returns a reference, so the empty result must outlive the call.
    static const std::vector<MenuItem> empty;
    // Uses find because operator[] would insert an empty menu for each unknown id asked about.
    const auto it = TheTables().menus.find(resourceId);
    return it == TheTables().menus.end() ? empty : it->second;
}

// The vector in the map is assigned in place: a reference to the whole menu stays valid and shows
// the new items, but references to single items of the old menu do not survive.
void SetMenu(int resourceId, std::vector<MenuItem> menu) { TheTables().menus[resourceId] = std::move(menu); }

const std::vector<Accelerator>& Accelerators(int resourceId)
{
    static const std::vector<Accelerator> empty;
    const auto it = TheTables().accelerators.find(resourceId);
    return it == TheTables().accelerators.end() ? empty : it->second;
}

void SetAccelerators(int resourceId, std::vector<Accelerator> table) { TheTables().accelerators[resourceId] = std::move(table); }

// Returns by value, so an unknown id needs no static fallback; callers can test the result with
// isEmpty.
QString String(int id)
{
    const auto it = TheTables().strings.find(id);
    return it == TheTables().strings.end() ? QString() : it->second;
}

} // namespace resources

#pragma once
// Command ids shared by menus, accelerators, toolbars and the handlers of every window.
// Ids below 0xE000 are the program's own; the ID_ ones of 0xE000 and above are the
// standard commands every window knows (New, Open, Exit, Help...).

namespace cmd {

// Standard commands.
inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_CLOSE = 57602;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_SAVE_AS = 57604;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_HELP_FINDER = 57666;
inline constexpr int ID_CONTEXT_HELP = 57669;
inline constexpr int ID_HELP = 57670;
inline constexpr int ID_NEXT_PANE = 57680;
inline constexpr int ID_PREV_PANE = 57681;
inline constexpr int ID_VIEW_STATUS_BAR = 59393;
inline constexpr int ID_FILE_PRINT_SETUP = 32783;
inline constexpr int ID_HELP_INDEX = 32799;

// Application commands.
inline constexpr int ID_WELCOME_PAGE = 40037;
inline constexpr int ID_WHATS_NEW = 35910;
inline constexpr int ID_MARKET_COMMENTARY = 38062;
inline constexpr int ID_NEW_QL = 35268;
inline constexpr int ID_NEW_CY = 35267;
inline constexpr int ID_NEW_GV = 35269;
inline constexpr int ID_TECHNICAL_ANALYSIS = 35346;
inline constexpr int ID_NEW_PORTFOLIO = 35270;
inline constexpr int ID_GO_TO_WEB = 35266;
inline constexpr int ID_UPDATES = 35911;
inline constexpr int ID_NEWSLETTER = 38063;
inline constexpr int ID_OPEN_TICKER_LIST = 40000;
inline constexpr int ID_OPEN_CHART = 40001;
inline constexpr int ID_RESTORE_PORTFOLIO = 35275;
inline constexpr int ID_WORK_OFFLINE = 38021;
inline constexpr int ID_ONLINE_TUTORIAL = 36021;

// Company list: load a saved custom filter and run it (until the Custom Filter dialog exists).
inline constexpr int ID_LOAD_FILTER_RUN = 39990;

// Main-frame commands.
inline constexpr int ID_PREFERENCES = 32860;
inline constexpr int ID_MUTE_SPEECH = 40036;
inline constexpr int ID_VIEW_TASK_BAR = 35334;
inline constexpr int ID_VIEW_TOOLBAR_STANDARD = 35468;
inline constexpr int ID_VIEW_TOOLBAR_QL = 35469;
inline constexpr int ID_VIEW_TOOLBAR_BROWSER = 35470;
inline constexpr int ID_VIEW_TOOLBAR_LINE_STUDIES = 38014;
inline constexpr int ID_VIEW_TOOLBAR_REGRESSION = 38015;
inline constexpr int ID_VIEW_TOOLBAR_FIBONACCI = 38016;
inline constexpr int ID_HOME_PAGE = 35339;
inline constexpr int ID_CUSTOMER_SERVICE = 35343;
inline constexpr int ID_LEARN_TO_INVEST = 35340;
inline constexpr int ID_PRODUCTS_SERVICES = 35342;
inline constexpr int ID_DOWNLOAD_LATEST_FILES = 40012;
inline constexpr int ID_TIP_OF_THE_DAY = 35345;
inline constexpr int ID_EMAIL_SUPPORT = 36029;

// Window menus of the MDI frame.
inline constexpr int ID_WINDOW_CASCADE = 57650;
inline constexpr int ID_WINDOW_TILE_HORZ = 57651;
inline constexpr int ID_WINDOW_ARRANGE = 57649;

} // namespace cmd

// Resource ids of frames, templates and their menus, icons and accelerators.
namespace res {
inline constexpr int IDR_MAINFRAME = 117;
inline constexpr int IDR_HTMLTYPE = 123;
inline constexpr int IDR_CYTYPE = 127;
inline constexpr int IDR_QLTYPE = 129;
inline constexpr int IDR_GVTYPE = 128;
inline constexpr int IDR_CHARTTYPE = 125;
inline constexpr int IDR_PORTTYPE = 126;
inline constexpr int IDR_REPORTTYPE = 300;
inline constexpr int IDR_WHATSNEWTYPE = 124;
inline constexpr int IDR_ALERTTYPE = 131;
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_LOGIN = 523;
} // namespace res

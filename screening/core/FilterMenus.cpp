/*
 * Holds the menus of the criteria grid as static tables and serves them in two forms: trees of
 * items to show, and a map from a chosen command id to its meaning. MenuForCell picks the menu for
 * a cell, BuildMenu makes its tree, FindCommand translates the id that comes back and Prompt gives
 * its help text. Trees and map are filled from the same tables, which keeps those ids in step. Ids
 * written as literals stand in both BuildMenu and BuildCommands and must be changed in both.
 */
#include "screening/core/FilterMenus.h"

#include "companydb/core/ColumnDescriptions.h"
#include "companydb/core/FieldCatalog.h"
#include "screening/core/AlertEvents.h"
#include "screening/core/FilterCriterion.h"
#include "screening/core/FilterFieldCatalog.h"

#include <algorithm>
#include <unordered_map>

namespace filtermenus {
namespace {

// One choice of a company field. A null text marks an item whose label is worked out when the menu
// is built; see FieldItemOf.
struct FieldItem {
    int command;
    const char* text;
    int fieldId;
};

// The text is also used as a key: code further down finds "Annual Returns", "User-Defined" and
// "Latest Quarter" by comparing it, so renaming one of these means changing the comparison too.
struct FieldSubmenu {
    const char* text;
    std::vector<FieldItem> items;
};

// The field submenus of the field menu, in menu order.
const std::vector<FieldSubmenu>& FieldSubmenus()
{
    // Built on the first call and shared after that. BuildMenu and BuildCommands both read this
    // list, so an item added here gets its command without further work.
    static const std::vector<FieldSubmenu> menus = [] {
        // A doubled ampersand is a literal one in a menu text, and a single one marks the shortcut
        // letter. The two submenus with empty lists are filled after the table.
        std::vector<FieldSubmenu> m = {
            {"&General Business",
             {{33094, "Industry", 207}, {33095, "Tevrant Rank", 3}, {33096, "Safety Rank", 4},
              {33097, "Technical Rank", 183}, {33098, "Beta", 8}, {33099, "Stock Price", 5},
              {33100, "Current EPS", 174}, {33101, "EPS Trail 12 Mo", 16}, {33102, "Current P/E Ratio", 175},
              {33103, "Relative P/E Ratio", 7}, {33104, "Median P/E", 214}, {33105, "P/E Trailing 12 Mo", 6},
              {33106, "Earnings Yield Trail 12 Mo", 17}, {33107, "High Price 52-Week", 9},
              {33108, "Low Price 52-Week", 10}, {33109, "Indicated Annual Dividend", 15}, {33110, "Divd Yield", 11},
              {33111, "Market Cap $ (Mil)", 12}}},
            {"Income Statement",
             {{33112, "Reported Annual Sales", 19}, {33113, "Sales Trail 12 Mo", 13}, {33114, "Gross Income", 20},
              {33115, "Gross Margin", 59}, {33116, "SG&&A Expenses", 216}, {33117, "Operating Income", 215},
              {33118, "Operating Margin", 62}, {33119, "Depreciation", 21}, {33120, "Other Income ", 22},
              {33121, "Income Before Taxes", 217}, {33122, "Net Income", 24}, {33123, "Net Income Trail 12 Mo", 14},
              {33124, "Profit Margin", 64}, {33125, "Net Profit Margin Trail 12 Mo", 63}}},
            {"Balance Sheet",
             {{33126, "Cash", 25}, {33127, "Accounts Receivable", 26}, {33128, "Inventories", 27},
              {33129, "Other Current Assets", 28}, {33130, "Total Current Assets", 29}, {33131, "Intangibles", 218},
              {33132, "Gross Plant", 219}, {33133, "Accumulated Depreciation", 220}, {33134, "Net Plant", 30},
              {33135, "Total Assets", 31}, {33136, "Short-Term Debt", 32}, {33137, "Accounts Payable", 33},
              {33138, "Other Current Liabilities", 34}, {33139, "Total Current Liabilities", 35},
              {33140, "Working Capital", 46}, {33141, "Deferred Taxes", 36}, {33142, "Long-Term Debt", 37},
              {33143, "Preferred Equity", 38}, {33144, "Common Equity", 39}, {33145, "Shareholders' Equity", 40},
              {33146, "Total Capital", 42}, {33147, "Common Shares Outstanding", 41}}},
            {"Other Annual Data", {{33148, "Capital Spending", 43}, {33149, "Cash Flow", 44}, {33150, "Free Cash Flow", 45}}},
            {"Annual Ratios",
             {{33151, "%SG&&A to Gross Income", 60}, {33152, "%SG&&A to Sales", 61}, {33153, "Income Tax Rate", 23},
              {33154, "Return on Sales", 65}, {33155, "Return on Common Equity", 66},
              {33156, "Return on Shareholders Equity", 67}, {33157, "Return on Total Assets", 68},
              {33158, "Return on Total Assets Latest Qtr", 250}, {33159, "Return on Total Capital", 69},
              {33160, "% Retained to Common Equity", 70}, {33161, "Dividend Payout", 71},
              {33162, "% All Divs/Net Inc Trail 12 Mo", 72}, {33163, "Current Ratio Latest Qtr", 73},
              {33164, "Quick Ratio Latest Qtr", 74}, {33165, "% LTD/Capital", 75}, {35260, "% LTD/Capital Latest Qtr", 76},
              {33167, "% Debt/Capital Latest Qtr", 77}, {33168, "% Shr Equity to Total Assets", 78},
              {33169, "% Common Equity/Capital", 79}, {33170, "ROE Latest Qtr", 80}}},
            {"Per Share",
             {{33191, "Sales per share", 48}, {33192, "Cash Flow per share", 56}, {33193, "Avg Basic Shares", 47},
              {33194, "Avg Diluted Shares", 249}, {33195, "Basic Earn P/Sh", 221}, {33196, "Diluted Earn P/Sh", 222},
              {33197, "Divds Declared per share", 51}, {33198, "Book Value per share", 53},
              {33199, "Capl Spending per share", 58}}},
            {"Per Share Ratio",
             {{33171, "Price/Sales Ratio", 49}, {33172, "% FCF/Price Latest Qtr", 57}, {33173, "Avg Annual P/E Ratio", 50},
              {33174, "Avg Annual Dividend Yield", 52}, {33175, "Price to Book Value Qtr", 54},
              {33176, "Price to Book Value", 55}}},
            {"Estimate",
             {{33177, "Est Annual Sales", 223}, {33178, "Est Operating Margin", 224}, {33179, "Est Depreciation", 225},
              {33180, "Est Net Before Taxes", 226}, {33181, "Est Tax Rate", 227}, {33182, "Est Net After Taxes", 228},
              {33183, "Est Profit Margin", 229}, {33184, "Est Sales/Share", 230}, {33185, "Est Cash Flow/Share", 231},
              {33186, "Est EPS", 232}, {33187, "Est Dividends/Share", 233}, {33188, "Est Book Value/Share", 234},
              {33189, "Est Long-Term Debt", 235}, {33190, "Est Shareholders Equity", 236},
              {35599, "Est Return on Capital", 237}, {35600, "Est Return on Shareholders Equity", 238}}},
            {"Growth Rates",
             {{32900, "Sales Growth 1-Year", 88}, {32901, "Sales Growth 5-Year", 83}, {32902, "Sales Growth 10-Year", 246},
              {32903, "Cash Flow Growth 1-Year", 89}, {32904, "Cash Flow Growth 5-Year", 84},
              {32905, "Cash Flow Growth 10-Year", 243}, {32906, "EPS Growth 1-Year", 90}, {32907, "EPS Growth 5-Year", 85},
              {32908, "EPS Growth 10-Year", 245}, {32909, "Dividend Growth 1-Year", 91},
              {32910, "Dividend Growth 5-Year", 86}, {32911, "Dividend Growth 10-Year", 244},
              {32912, "Book Value Growth 1-Year", 92}, {32913, "Book Value Growth 5-Year", 87},
              {32914, "Book Value Growth 10-Year", 242}}},
            {"Latest Quarter",
             {{32916, "Sales Latest Qtr", 94}, {32917, "Depreciation Latest Qtr", 95}, {32918, "Net Income Latest Qtr", 96},
              {32919, "EPS 10Q Latest Qtr", 97}, {32920, "Dividend Latest Qtr", 101}, {32921, "Inventories Latest Qtr", 102},
              {32922, "Current Assets Latest Qtr", 103}, {32923, "Curr Assets/Share Latest Qtr", 104},
              {32924, "Current Liabilities Latest Qtr", 105}, {32925, "Long-Term Debt Latest Qtr", 106},
              {32926, "Preferred Equity Latest Qtr", 107}, {32927, "Common Equity Latest Qtr", 108},
              {32928, "Shareholders' Equity Latest Qtr", 109}, {32929, "Common Shares Outstg Latest Qtr", 110},
              {32930, "Working Capital Latest Qtr", 111}, {32931, "Gross Billings Latest Qtr", 112},
              {32932, "Total Deposits Latest Qtr", 113}, {32933, "Bank SL Loans Latest Qtr", 98},
              {32934, "Bank SL Deposits Latest Qtr", 99}, {32935, "Insurance Premiums Latest Qtr", 100}}},
            {"Bank/Thrift",
             {{32936, "Loans", 114}, {32937, "Loan Loss Provisions", 115}, {32938, "Benefits and Reserves", 116},
              {32939, "FHLB Advances", 117}, {32940, "Net Interest Income", 118}, {35596, "Non-Interest Income", 119},
              {32941, "Mortgage Loans per share", 120}, {32942, "Savings Deposits per share", 121},
              {32943, "% Interest Income", 122}, {32944, "% Interest Cost to Gross Income", 123},
              {32945, "% Loans to Total Assets", 124}}},
            {"Insurance",
             {{32946, "Premiums", 125}, {32947, "Insurance in Force", 126}, {32948, "Investment Income", 127},
              {32949, "Total Premiums per share", 128}, {32950, "Underwriting Inc per share", 129},
              {32951, "Investment Inc per share", 130}, {32952, "% Expense to Premiums Written", 131},
              {32953, "% Loss to Premiums Earned", 132}}},
            {"Brokerage",
             {{32954, "% Commissions", 133}, {32955, "% Investment Banking", 134},
              {32956, "% Principal Transactions", 135}, {32957, "% Other Revenue", 136}}},
            {"Retail Store", {{32958, "Number of Stores", 137}, {32959, "Inventory Turnover", 138}}},
            {"Total Returns",
             {{36004, "% Price Change Last Trading Day", 285}, {35003, "Total Return 1-Week", 139},
              {35004, "Total Return 4-Week", 140}, {35005, "Total Return 13-Week", 141},
              {35006, "Total Return 26-Week", 142}, {35007, "Total Return YTD", 143}, {35008, "Total Return 1-Year", 144},
              {35009, "Total Return 3-Year", 145}, {35010, "Total Return 5-Year", 146},
              {35011, "Total Return 10-Year", 147}}},
            {"Annual Returns", {}},
            {"Trading && Volume",
             {{36034, "Change", 287}, {36038, "% Change", 288}, {36037, "Time of Last Sale", 289},
              {36010, "1 Week Relative Strength", 158}, {36011, "1 Month Relative Strength", 159},
              {35590, "3 Month Relative Strength", 160}, {36036, "Volume", 290},
              {35593, "Volume for Last Trading Day", 286}, {36005, "Avg. Daily Volume for Last 2 Weeks", 280},
              {35595, "Avg. Daily Volume for Last Month", 281}, {36012, "Avg. Daily Volume for Last 3 Months", 282},
              {36009, "Avg. Daily Volume for Last 6 Months", 283}}},
            {"MPT Statistics",
             {{32985, "Beta 3-Year", 164}, {32986, "Beta 5-Year", 165}, {32987, "Beta 10-Year", 166},
              {32988, "Std Dev 3-Year", 167}, {32989, "Std Dev 5-Year", 168}, {32990, "Std Dev 10-Year", 169},
              {38098, "1 Day Money Flow", 170}, {38099, "1 Week Money Flow", 171}, {38100, "1 Month Money Flow", 172}}},
            {"Earnings Per Share",
             {{32994, "EPS Latest Qtr End Date", 209}, {32997, "EPS Latest Qtr", 210}, {32998, "EPS 1 Qtr Ago", 211},
              {32999, "EPS 2 Qtrs Ago", 212}, {33000, "EPS 3 Qtrs Ago", 213}, {33001, "Est % EPS Chg Fiscal Year", 184},
              {33002, "Est % EPS Chg 1 Qtr Out", 185}, {33003, "Est % EPS Chg 2 Qtrs Out", 186},
              {33004, "% EPS Chg from Last Qtr", 81}, {33005, "% EPS 12-Month Chg Latest Qtr", 82},
              {33006, "Est EPS 1st Qtr Out", 187}, {33007, "Est EPS 2nd Qtr Out", 188},
              {33008, "Est EPS 3rd Qtr Out", 189}, {33009, "Est EPS 4th Qtr Out", 190}}},
            {"Projections",
             {{33010, "Proj 3-5 Yr EPS", 240}, {33011, "Proj 3-5 Yr % Price Change", 191},
              {33012, "Proj 3-5 Yr % Annual Total Return", 192}, {33013, "Proj Sales Growth Rate", 248},
              {33014, "Proj Cash Flow Growth Rate", 247}, {33015, "Proj EPS Growth Rate", 195},
              {33016, "Proj Dividend Growth Rate", 194}, {33017, "Proj Book Value Growth Rate", 193},
              {33018, "Proj 3-5 Yr P/E", 239}, {33019, "Proj 3-5 Yr Relative P/E", 196},
              {33020, "Proj 3-5 Yr Dividend Yield", 241}}},
            {"Ratings",
             {{33021, "Current Dividend", 173}, {33022, "% Current Yield", 176}, {33023, "Earnings Predictability", 177},
              {33024, "Financial Strength", 178}, {33025, "Growth Persistance", 179}, {33026, "Price Stability Rank", 182},
              {33027, "Kolvane Rank", 181}, {33028, "SIC Code", 205}, {33029, "Industry Name", 207},
              {33030, "Industry Rank", 180}}},
            {"Identification",
             {{33031, "Options Listing", 197}, {33032, "% Insider Holdings", 198},
              {33033, "% Institutional Holdings", 199}, {33034, "Currency Code - Financials", 200},
              {33035, "Currency Code - Price", 201}, {33036, "Domicile Code", 202}, {33037, "Exchange Code", 203},
              {2708, "QE Page Number", 204}, {33039, "Supplemental Page", 206}, {33040, "ID", 208}}},
            {"User-Defined", {}},
        };
        for (FieldSubmenu& sub : m) {
            // Ten items in step: command 35012 is field 148 and command 35021 is field 157.
            // PlaceholderText and FieldItemOf work back from the command, so the three must agree
            // on the first id and the count.
            if (QByteArrayView(sub.text) == "Annual Returns")
                for (int i = 0; i < 10; ++i)
                    sub.items.push_back({35012 + i, nullptr, 148 + i});
            // Twenty items, from command 33041 for field 251 to command 33060 for field 270.
            if (QByteArrayView(sub.text) == "User-Defined")
                for (int i = 0; i < 20; ++i)
                    sub.items.push_back({33041 + i, nullptr, 251 + i});
        }
        return m;
    }();
    return menus;
}

// Placeholder texts of the relabelled items.
QString PlaceholderText(int command)
{
    // Years count down as commands go up: 35012 gives "Total Return 1998" and 35021 gives "Total
    // Return 1989".
    if (command >= 35012 && command <= 35021)
        return QStringLiteral("Total Return %1").arg(1998 - (command - 35012));
    // Any command outside the annual returns is taken as a user-defined item, so only items with a
    // null text may be passed in. Command 33041 gives number 1 and 33060 gives 20.
    return QStringLiteral("User-Defined %1").arg(command - 33041 + 1);
}

// One industry choice. The code travels to the caller as the id of an Industry command; the text
// is for display only.
struct IndustryItem {
    int command;
    const char* text;
    int code;
};

struct IndustrySubmenu {
    const char* text;
    std::vector<IndustryItem> items;
};

// Serves both the industry menu of a text line and the Industry submenu of the number value menu,
// so one command id can arrive from either place.
const std::vector<IndustrySubmenu>& IndustrySubmenus()
{
    static const std::vector<IndustrySubmenu> menus = {
        {"Aerospace && Defense", {{35101, "Aerospace/Defense", 10126}}},
        {"Automotive", {{35104, "Auto && Truck", 10122}, {35105, "Auto Parts", 10125}, {35190, "Tire && Rubber", 10102}}},
        {"Banking", {{35106, "Bank", 10677}, {35107, "Bank (Canadian)", 10680}, {35108, "Bank (Midwest)", 10678}, {35189, "Thrift", 10682}}},
        {"Chemicals", {{35116, "Chemical (Basic)", 10095}, {35117, "Chemical (Diversified)", 10096}, {35118, "Chemical (Specialty)", 10097}}},
        {"Computers",
         {{35119, "Computers/Peripherals", 10116}, {35120, "Computer Software/Svcs", 10117}, {35123, "E-Commerce", 15032},
          {35140, "Healthcare Information", 10156}, {35147, "Information Services", 15151}, {35150, "Internet", 12399},
          {35196, "Wireless Networking", 14745}}},
        {"Conglomerates", {{35121, "Diversified Co.", 10160}}},
        {"Construction",
         {{35112, "Building Materials", 10104}, {35115, "Cement && Aggregates", 10105}, {35131, "Environmental", 10144},
          {35142, "Homebuilding", 10083}, {35154, "Manuf. Housing/RV", 10127}}},
        {"Consumer Durables", {{35137, "Furn/Home Furnishings", 10090}, {35141, "Home Appliance", 10119}}},
        {"Consumer Non-Durables",
         {{35103, "Apparel", 10089}, {35144, "Household Products", 10099}, {35163, "Office Equip/Supplies", 10115},
          {35165, "Packaging && Container", 10092}, {35166, "Paper/Forest Products", 10091}, {35183, "Shoe", 10103},
          {35192, "Toiletries/Cosmetics", 10100}}},
        {"Diversified Services", {{35124, "Educational Services", 10389}, {35146, "Industrial Services", 10154}, {35145, "Human Resources", 15177}}},
        {"Drugs", {{35122, "Drug", 10098}, {35169, "Pharmacy Services", 10151}}},
        {"Electronics", {{35129, "Electronics", 10120}, {35171, "Precision Instrument", 10128}, {35182, "Semiconductor", 10121}, {35181, "Semiconductor Equip", 10190}}},
        {"Energy",
         {{35114, "Canadian Energy", 10081}, {35160, "Natural Gas (Distrib.)", 10141}, {35161, "Natural Gas (Div.)", 10142},
          {35164, "Oilfield Svcs/Equip.", 10113}, {35167, "Petroleum (Integrated)", 10101}, {35168, "Petroleum (Producing)", 10082},
          {35170, "Power", 15169}}},
        {"Financial Services",
         {{35132, "Financial Svcs. (Div.)", 10681}, {35152, "Investment Co.", 10691}, {35151, "Investment Co.(Foreign)", 10690},
          {35180, "Securities Brokerage", 10683}}},
        {"Food && Beverage",
         {{35109, "Beverage (Alcoholic)", 10085}, {35110, "Beverage (Soft Drink)", 10087}, {35133, "Food Processing", 10084},
          {35134, "Food Wholesalers", 10145}}},
        {"Health Services", {{35156, "Medical Services", 10158}, {35157, "Medical Supplies", 10159}, {35111, "Biotechnology", 15161}}},
        {"Insurance", {{35148, "Insurance (Life)", 10684}, {35149, "Insurance (Prop/Cas.)", 10686}}},
        {"Leisure", {{35143, "Hotel/Gaming", 10153}, {35174, "Recreation", 10157}, {35176, "Restaurant", 10150}}},
        {"Manufacturing", {{35128, "Electrical Equipment", 10118}, {35153, "Machinery", 10111}, {35158, "Metal Fabricating", 10110}, {35188, "Textile", 10088}}},
        {"Media",
         {{35100, "Advertising", 10155}, {35113, "Cable TV", 10707}, {35130, "Entertainment", 10943},
          {35135, "Foreign Electronics", 10162}, {35162, "Newspaper", 10094}, {35172, "Publishing", 10093}}},
        {"Metals && Mining",
         {{35138, "Precious Metals", 10079}, {35159, "Metals && Mining (Div.)", 10076}, {35184, "Steel (General)", 10106},
          {35185, "Steel (Integrated)", 10107}}},
        {"Real Estate", {{35175, "R.E.I.T.", 10687}}},
        {"Retailers",
         {{35139, "Grocery", 10148}, {35177, "Retail (Special Lines)", 10149}, {35178, "Retail Building Supply", 10146},
          {35179, "Retail Store", 10147}}},
        {"Telecom", {{35136, "Foreign Telecom.", 10136}, {35186, "Telecom. Equipment", 10135}, {35187, "Telecom. Services", 10134}}},
        {"Tobacco", {{35191, "Tobacco", 10086}}},
        {"Transportation", {{35102, "Air Transport", 10133}, {35155, "Maritime", 10132}, {35173, "Railroad", 10130}, {35193, "Trucking", 10131}}},
        {"Utilities",
         {{35125, "Electric Util. (Central)", 10139}, {35126, "Electric Utility (East)", 10138}, {35127, "Electric Utility (West)", 10140},
          {35194, "Utility (Foreign)", 10689}, {35195, "Water Utility", 10143}}},
    };
    return menus;
}

struct CodeItem {
    int command;
    const char* text;
    int code;  // index company id
};

const std::vector<CodeItem>& IndexItems()
{
    // The code is what FindCommand returns as the id of an Index command. AMEX has -9999 where the
    // other entries have a company id, so a caller must be ready for an id that names no company.
    static const std::vector<CodeItem> items = {
        {35244, "AMEX", -9999}, {35240, "Dow Jones Industrials", 10168}, {35245, "Morgan Stanley World", 10180},
        {35246, "NASDAQ Composite", 10169}, {35247, "NYSE", 10170}, {35248, "Russell 1000", 10171},
        {35249, "Russell 1000 Growth", 10172}, {35250, "Russell 1000 Value", 10173}, {35251, "Russell 2000", 10174},
        {35252, "Russell 3000", 10175}, {35253, "Russell Midcap", 10176}, {35254, "S&&P 500", 10166},
        {35255, "S&&P Midcap", 10177}, {35256, "S&&P Small Cap", 10178}, {35257, "Wilshire 5000 Value Wt'd", 10179},
    };
    return items;
}

// An item whose text is itself the value, such as an exchange or a grade. There is no separate
// code: the command does not carry the text, so a caller needs the menu item as well to know what
// was picked.
struct ListItem {
    int command;
    const char* text;
};

const std::vector<ListItem>& DomicileItems()
{
    // The order here is the menu order, which is not quite that of the ids: "IL" has 35963 but
    // follows "ID" with 35966. Never work out a code from its position or its command number.
    static const std::vector<ListItem> items = {
        {35947, "AD"}, {35948, "AN"}, {35949, "AU"}, {35950, "BG"}, {35951, "BM"}, {35952, "BR"}, {35953, "BS"},
        {35954, "CA"}, {35955, "CL"}, {35956, "DE"}, {35957, "DK"}, {35958, "ES"}, {35959, "FI"}, {35960, "FR"},
        {35961, "GB"}, {35962, "HK"}, {35964, "I1"}, {35965, "I2"}, {35966, "ID"}, {35963, "IL"}, {35968, "IT"},
        {35969, "JP"}, {35970, "KR"}, {35971, "KY"}, {35972, "LU"}, {35973, "MX"}, {35974, "NL"}, {35975, "NO"},
        {35976, "NY"}, {35977, "NZ"}, {35978, "PA"}, {35979, "PE"}, {35980, "RU"}, {35981, "SE"}, {35982, "SG"},
        {35983, "US"}, {35984, "VG"}, {35985, "ZA"},
    };
    return items;
}

// NDQ has an id far from the others, so these commands are recognised by looking them up in the
// list and not by a range of ids.
const std::vector<ListItem> kExchanges = {{35934, "AMS"}, {35935, "INDE"}, {36054, "NDQ"}, {35936, "NYS"},
                                          {35937, "OTC"}, {35938, "PSE"}, {35939, "TSE"}};
// Listed from best to worst, the reverse of the numbers FilterFieldCatalog::GradeNumber gives. The
// texts must stay spelled as that function knows them, or a grade picked here would read as
// missing.
const std::vector<ListItem> kGrades = {{35993, "A++"}, {35994, "A+"}, {35940, "A"},  {35995, "B++"}, {35996, "B+"},
                                       {35943, "B"},   {35999, "C++"}, {36000, "C+"}, {35946, "C"}};

struct RelativeItem {
    int command;
    const char* text;
    int code;
};
// Menu order and code order differ: the first item has code 8, and code 6 stands before 7. The
// code is what the caller receives, so items can be moved freely but must keep their codes.
const std::vector<RelativeItem> kRelativeDates = {
    {40038, "<Current Trading Day>", 8}, {35224, "< Last Trading Day >", 1}, {35225, "< Last Week >", 2},
    {36025, "< Last Month >", 3},        {35226, "< Last Quarter >", 4},     {35227, "< Last 6 Months >", 5},
    {35229, "< Year To Date >", 6},      {35228, "< Last Year >", 7},
};

Item Leaf(int command, const QString& text, bool grayed = false) { return Item{command, text, {}, grayed}; }
// A submenu has command 0, since picking it only opens its children.
Item Sub(const QString& text, std::vector<Item> items) { return Item{0, text, std::move(items), false}; }
Item Popup(const char* name, std::vector<Item> items) { return Item{0, QString::fromLatin1(name), std::move(items), false}; }
// A separator is an item with nothing set. BuildMenu returns the same empty item for a resource it
// does not know.
Item Separator() { return Item{}; }

// Makes the menu entry of a field. Fixed texts are used as they are; items without one show the
// list's current column heading where there is one, and a placeholder otherwise.
Item FieldItemOf(const FieldItem& f, const HeadingFn& heading)
{
    QString text = f.text ? QString::fromLatin1(f.text) : PlaceholderText(f.command);
    // The callback may be empty, in which case the placeholder stays.
    if (!f.text && heading) {
        // Turns the command into the column that shows the same field: 35014 gives 149 + 2 = 151,
        // the column of field 150, and 33041 gives 252, the column of field 251. This is the
        // "field id plus one" rule of the field catalog.
        const int column = f.command >= 35012 && f.command <= 35021 ? 149 + (f.command - 35012) : 252 + (f.command - 33041);
        const QString h = heading(column);
        // Headings are ordinary text, so each ampersand is doubled to keep the menu from taking it
        // as a shortcut mark: "R&D" becomes "R&&D". An empty heading leaves the placeholder, so no
        // item is ever blank.
        if (!h.isEmpty())
            text = QString(h).replace(QLatin1Char('&'), QStringLiteral("&&"));
    }
    return Leaf(f.command, text);
}

// Groups the flat list of alert events into submenus. The field menu and the date value menu get
// the same commands and differ only in the texts and in which items are grayed.
std::vector<Item> AlertSubmenus(bool valueMenu)
{
    std::vector<Item> subs;
    for (const AlertEvent& e : AlertEvents()) {
        const QString sub = QString::fromLatin1(e.submenu);
        // Only the last submenu is compared, so events of one submenu must stand next to each
        // other in AlertEvents. With the order X, Y, X the result would have two submenus named X.
        if (subs.empty() || subs.back().text != sub)
            subs.push_back(Sub(sub, {}));
        subs.back().items.push_back(Leaf(e.command, QString::fromLatin1(valueMenu ? e.valueText : e.text),
                                         valueMenu ? e.grayedInValueMenu : e.grayedInFieldMenu));
    }
    return subs;
}

std::vector<Item> FieldMenuItems(const HeadingFn& heading)
{
    // The alerts come first in the field menu; the company fields follow in table order.
    std::vector<Item> items{Sub(QStringLiteral("Analyst Alerts"), AlertSubmenus(false))};
    for (const FieldSubmenu& sub : FieldSubmenus()) {
        std::vector<Item> leaves;
        for (const FieldItem& f : sub.items)
            leaves.push_back(FieldItemOf(f, heading));
        items.push_back(Sub(QString::fromLatin1(sub.text), std::move(leaves)));
    }
    return items;
}

// The field submenus as the number value menu repeats them. Items whose field is not a
// number are shown grayed: choosing one would compare the line's number with a date or a
// currency code.
std::vector<Item> NumberValueFieldItems(const HeadingFn& heading)
{
    // Field ids that this menu leaves out altogether, unlike the grayed ones below. Field 207
    // removes two items, "Industry" and "Industry Name", because the test is by field and not by
    // command.
    static const std::vector<int> left = {207, 237, 238, 119, 178, 205, 197, 202, 203, 204, 206, 208};
    std::vector<Item> items;
    for (const FieldSubmenu& sub : FieldSubmenus()) {
        const QByteArrayView name(sub.text);
        std::vector<Item> leaves;
        // This item exists only here and is not in the field tables, which is why BuildCommands
        // adds 32915 by hand. It stands for a date, so it is grayed.
        if (name == "Latest Quarter")
            leaves.push_back(Leaf(32915, QStringLiteral("Quarter End Date"), true));
        for (const FieldItem& f : sub.items) {
            if (std::find(left.begin(), left.end(), f.fieldId) != left.end())
                continue;
            Item item = FieldItemOf(f, heading);
            // These two texts differ from the field menu, which writes them with an apostrophe.
            // Only the label changes; the command and the field stay the same.
            if (f.fieldId == 40)
                item.text = QStringLiteral("Shareholders Equity");
            else if (f.fieldId == 109)
                item.text = QStringLiteral("Shareholders Equity Latest Qtr");
            const FilterFieldInfo* info = FilterFieldCatalog::Info(f.fieldId);
            // With the omitted fields gone, this grays the dates 209 and 289 and the currency
            // codes 200 and 201. A field added to the tables with another kind is grayed without a
            // change here.
            item.grayed = !info || info->kind != KindNumber;
            leaves.push_back(std::move(item));
        }
        items.push_back(Sub(QString::fromLatin1(sub.text), std::move(leaves)));
    }
    return items;
}

std::vector<Item> IndustryItems()
{
    std::vector<Item> subs;
    for (const IndustrySubmenu& sub : IndustrySubmenus()) {
        std::vector<Item> leaves;
        for (const IndustryItem& i : sub.items)
            leaves.push_back(Leaf(i.command, QString::fromLatin1(i.text)));
        subs.push_back(Sub(QString::fromLatin1(sub.text), std::move(leaves)));
    }
    return subs;
}

// Turns a plain list into leaves in list order. None is grayed and none has children.
std::vector<Item> ListItems(const std::vector<ListItem>& list)
{
    std::vector<Item> items;
    for (const ListItem& i : list)
        items.push_back(Leaf(i.command, QString::fromLatin1(i.text)));
    return items;
}

// Gives every command id its meaning. Order matters: the assignments overwrite what is already
// there, so the loop over the fields enters a general Field action first and the lines after it
// replace that for fields that need special treatment.
std::unordered_map<int, Command> BuildCommands()
{
    std::unordered_map<int, Command> map;
    for (const FieldSubmenu& sub : FieldSubmenus())
        for (const FieldItem& f : sub.items) {
            const FilterFieldInfo* info = FilterFieldCatalog::Info(f.fieldId);
            // The kind comes from the field catalog, so it agrees with how the field is read. The
            // same command is shown by the field menu and by the number value menu, and both yield
            // Action::Field; the caller has to know which cell was open to tell a line's field
            // from its comparison value.
            map[f.command] = Command{Action::Field, f.fieldId, info ? info->kind : KindNumber};
        }
    map[32915] = Command{Action::Field, 93, KindDate};
    // Two menu items lead to the industry field, "Industry" under General Business and "Industry
    // Name" under Ratings. Both replace the plain Field action entered above, so they must be kept
    // alike.
    map[33094] = map[33029] = Command{Action::IndustryField, 207, KindText};
    // These fields take their values from short lists of their own. The loop has already entered
    // them as ordinary fields, so moving these lines above it would undo them.
    map[33024] = Command{Action::SpecialField, 178, KindGrade};
    map[33031] = Command{Action::SpecialField, 197, KindOptions};
    map[33034] = Command{Action::SpecialField, 200, KindCurrencyFinancials};
    map[33035] = Command{Action::SpecialField, 201, KindCurrencyPrice};
    map[33036] = Command{Action::SpecialField, 202, KindDomicile};
    map[33037] = Command{Action::SpecialField, 203, KindExchange};
    // An alert command keeps this one meaning whether it was picked as a line's field or as a date
    // value, because AlertSubmenus uses the same ids for both menus.
    for (const AlertEvent& e : AlertEvents())
        map[e.command] = Command{Action::AlertEvent, e.fieldId, 0};
    map[35932] = Command{Action::Connector, ConnectAnd, 0};
    map[35933] = Command{Action::Connector, ConnectOr, 0};
    // The third value tells apart menus that share an operator. OpGreater with 1 is the ">" of
    // numbers and with 0 the "Since" of dates; OpEqual with 0 is the "Equal" of numbers and with 1
    // the "Equals" of texts. Operator and flag have to be looked at together to find the text that
    // was chosen.
    map[35198] = Command{Action::Operator, OpGreater, 1};
    map[35199] = Command{Action::Operator, OpGreaterEqual, 1};
    map[35200] = Command{Action::Operator, OpLess, 0};
    map[35201] = Command{Action::Operator, OpLessEqual, 0};
    map[35202] = Command{Action::Operator, OpEqual, 0};
    map[35203] = Command{Action::Operator, OpNotEqual, 0};
    map[35221] = Command{Action::Operator, OpGreater, 0};
    map[35222] = Command{Action::Operator, OpGreaterEqual, 0};
    map[35029] = Command{Action::Operator, OpEqual, 1};
    map[35030] = Command{Action::Operator, OpNotEqual, 1};
    // These entries name an action but carry no value: the number, the symbol or the date has to
    // come from the user afterwards.
    map[35238] = Command{Action::CustomValue, 0, 0};
    map[35239] = Command{Action::Symbol, 0, 0};
    map[38030] = Command{Action::Blank, 0, 0};
    map[35223] = Command{Action::CustomDate, 0, 0};
    // The id is the code from the table and not a date, so the date itself has to be worked out by
    // whoever uses the command.
    for (const RelativeItem& r : kRelativeDates)
        map[r.command] = Command{Action::RelativeDate, r.code, 0};
    for (const CodeItem& i : IndexItems())
        map[i.command] = Command{Action::Index, i.code, 0};
    // An industry picked as the value of an industry line and one picked as a comparison in a
    // number line give the same result here. The kind of the line's field is what separates the
    // two cases.
    for (const IndustrySubmenu& sub : IndustrySubmenus())
        for (const IndustryItem& i : sub.items)
            map[i.command] = Command{Action::Industry, i.code, 0};
    // For Code commands the id is the field the code belongs to, not the code: every exchange
    // gives 203 and every domicile 202.
    for (const ListItem& i : kExchanges)
        map[i.command] = Command{Action::Code, 203, 0};
    for (const ListItem& i : DomicileItems())
        map[i.command] = Command{Action::Code, 202, 0};
    map[35986] = map[35987] = Command{Action::Code, 201, 0};
    map[35989] = map[35990] = Command{Action::Code, 200, 0};
    map[35988] = Command{Action::Code, 197, 0};
    // All nine grades map to the same value, so the command alone does not say which grade was
    // picked.
    for (const ListItem& i : kGrades)
        map[i.command] = Command{Action::Grade, 0, 0};
    // Entries of the right-click menu. They act on the grid or the filter and carry no field or
    // value.
    map[35206] = Command{Action::DeleteLine, 0, 0};
    map[35207] = Command{Action::ClearFilter, 0, 0};
    map[35205] = Command{Action::RunFilter, 0, 0};
    map[35230] = Command{Action::LoadFilter, 0, 0};
    return map;
}

// Help texts for commands that are not fields. Prompt looks here first, so an entry with the id of
// a column description would hide that description.
const std::unordered_map<int, QString>& Prompts()
{
    static const std::unordered_map<int, QString> prompts = {
        {35932, QStringLiteral("And condition")},
        {35933, QStringLiteral("Or condition")},
        {35238, QStringLiteral("User should type in a value.")},
        {35239, QStringLiteral("User should type in a company symbol to be used for the comparison.")},
        {35223, QStringLiteral("Enter a custom date")},
        {35224, QStringLiteral("Since last trading day")},
        {35225, QStringLiteral("Since last week")},
        {36025, QStringLiteral("Last Month")},
        {35226, QStringLiteral("Since last quarter")},
        {35227, QStringLiteral("Since last six months")},
        {35229, QStringLiteral("Since beginning of calendar year")},
        {35228, QStringLiteral("Since 1 year ago")},
        {35934, QStringLiteral("Amercian Stock Exchange")},
        {35935, QStringLiteral("Index")},
        {36054, QStringLiteral("NASDAQ")},
        {35936, QStringLiteral("New York Stock Exchange")},
        {35937, QStringLiteral("Over-the-counter")},
        {35938, QStringLiteral("Pacific Stock Exchange")},
        {35939, QStringLiteral("Toronto Stock Exchange")},
        {35986, QStringLiteral("Canadian Dollars")},
        {35989, QStringLiteral("Canadian Dollars")},
        {35987, QStringLiteral("United States Dollars")},
        {35990, QStringLiteral("United States Dollars")},
        {35988, QStringLiteral("Options are listed")},
    };
    return prompts;
}

} // namespace

// Makes a new tree on every call, so renamed columns show up the next time the menu opens. Only
// the field menu and the number value menu use the heading callback; the others ignore it.
Item BuildMenu(int resource, const HeadingFn& heading)
{
    switch (resource) {
    case FieldMenu:
        return Popup("filter", FieldMenuItems(heading));
    case NumberValueMenu: {
        // The three fixed choices come first, then the index and industry submenus, then the
        // fields to compare with. Each leaf needs an entry in BuildCommands, or choosing it gives
        // an empty command.
        std::vector<Item> items{Leaf(35238, QStringLiteral("< Custom Value >")), Leaf(35239, QStringLiteral("< Symbol >")),
                                Leaf(38030, QStringLiteral("< Blank >")), Separator()};
        std::vector<Item> indexes;
        for (const CodeItem& i : IndexItems())
            indexes.push_back(Leaf(i.command, QString::fromLatin1(i.text)));
        items.push_back(Sub(QStringLiteral("Index"), std::move(indexes)));
        items.push_back(Sub(QStringLiteral("Industry"), IndustryItems()));
        items.push_back(Separator());
        // The vector is a temporary that lives until the loop ends, so its submenus can be moved
        // out instead of copied.
        for (Item& sub : NumberValueFieldItems(heading))
            items.push_back(std::move(sub));
        return Popup("filter", std::move(items));
    }
    case IndustryMenu:
        return Popup("industry", IndustryItems());
    case DateValueMenu: {
        std::vector<Item> items{Leaf(35223, QStringLiteral("< Custom Date >")), Separator()};
        for (const RelativeItem& r : kRelativeDates)
            items.push_back(Leaf(r.command, QString::fromLatin1(r.text)));
        items.push_back(Separator());
        // Passing true selects the value texts and the value menu's own graying, so a date can be
        // compared with the date of an alert.
        items.push_back(Sub(QStringLiteral("Analyst Alerts"), AlertSubmenus(true)));
        return Popup("since", std::move(items));
    }
    case ConnectorMenu:
        return Popup("action", {Leaf(35932, QStringLiteral("And")), Leaf(35933, QStringLiteral("Or"))});
    case NumberOperatorMenu:
        return Popup("logic", {Leaf(35198, QStringLiteral(">")), Leaf(35199, QStringLiteral(">=")),
                               Leaf(35200, QStringLiteral("<")), Leaf(35201, QStringLiteral("<=")),
                               Leaf(35202, QStringLiteral("Equal")), Leaf(35203, QStringLiteral("Not Equal"))});
    case DateOperatorMenu:
        return Popup("time", {Leaf(35221, QStringLiteral("Since")), Leaf(35222, QStringLiteral("Not Since"))});
    case TextOperatorMenu:
        return Popup("alpha", {Leaf(35029, QStringLiteral("Equals")), Leaf(35030, QStringLiteral("Does Not Equal"))});
    case ExchangeMenu:
        return Popup("exchange_code", ListItems(kExchanges));
    case CurrencyMenu:
        return Popup("currency_code", {Leaf(35986, QStringLiteral("CAD")), Leaf(35987, QStringLiteral("USD"))});
    case FinancialsCurrencyMenu:
        return Popup("financials_code", {Leaf(35989, QStringLiteral("CAD")), Leaf(35990, QStringLiteral("USD"))});
    case OptionsMenu:
        return Popup("option_listed", {Leaf(35988, QStringLiteral("Yes"))});
    case DomicileMenu:
        return Popup("domicile_code", ListItems(DomicileItems()));
    case GradeMenu:
        return Popup("financial_strength", ListItems(kGrades));
    case RightClickMenu:
        return Popup("filterrclk", {Leaf(35205, QStringLiteral("Run Filter")), Leaf(35230, QStringLiteral("Load Filter")),
                                    Separator(), Leaf(35206, QStringLiteral("Delete Line")),
                                    Leaf(35207, QStringLiteral("Clear Filter"))});
    // An unknown resource gives an item with no text, no command and no children, so a caller
    // should test for children before showing it.
    default:
        return Item{};
    }
}

// Chooses the menu from the grid column and the kind of the line's field. Columns 1 and 2 ignore
// the kind; the operator and value columns depend on it, so the field has to be chosen before they
// have a menu.
int MenuForCell(int column, int fieldKind)
{
    if (column == 1)
        return ConnectorMenu;
    if (column == 2)
        return FieldMenu;
    if (column == 3) {
        switch (fieldKind) {
        // Grades share the operators of numbers because they are read as numbers from 0 to 8.
        // "Financial Strength > B++" can then match "A", as 6 is greater than 5.
        case KindNumber: case KindGrade: return NumberOperatorMenu;
        case KindDate: return DateOperatorMenu;
        case KindText: case KindCurrencyFinancials: case KindCurrencyPrice: case KindDomicile: case KindExchange:
        case KindOptions: return TextOperatorMenu;
        // A kind that is not listed gets no menu, which also covers a line whose field has no kind
        // yet.
        default: return NoMenu;
        }
    }
    if (column == 4) {
        switch (fieldKind) {
        // The industry field 207 is the only text field with a menu item, so a text line can be
        // given the industry list directly. Another text field in the menu would need a kind of
        // its own.
        case KindText: return IndustryMenu;
        case KindNumber: return NumberValueMenu;
        case KindDate: return DateValueMenu;
        case KindCurrencyFinancials: return CurrencyMenu;
        case KindCurrencyPrice: return FinancialsCurrencyMenu;
        case KindDomicile: return DomicileMenu;
        case KindExchange: return ExchangeMenu;
        case KindGrade: return GradeMenu;
        case KindOptions: return OptionsMenu;
        default: return NoMenu;
        }
    }
    return NoMenu;
}

// Translates a chosen menu id. An id that is not in the map gives a default Command and not an
// error, so the caller must check the action before using the id or kind.
Command FindCommand(int command)
{
    // Filled on the first call and kept, since the meanings do not depend on headings or on the
    // open filter.
    static const std::unordered_map<int, Command> commands = BuildCommands();
    // Uses find because the index operator would add an entry for an unknown id, and the map is
    // const.
    const auto it = commands.find(command);
    return it == commands.end() ? Command{} : it->second;
}

// Gives the help line for a menu id: first from the fixed prompts, then from the column whose text
// id equals the command, and an empty string when neither knows it. Index and industry items, for
// example, have no fixed prompt.
QString Prompt(int command)
{
    const auto it = Prompts().find(command);
    if (it != Prompts().end())
        return it->second;
    // The field items share their ids with the descriptions of the company-list columns.
    for (const ColumnInfo& column : ColumnCatalog())
        if (column.textId == command)
            return ColumnDescription(column.id);
    return {};
}

// Undoes the doubling for places that show a menu text outside a menu, such as a grid cell: "SG&&A
// Expenses" becomes "SG&A Expenses". A single ampersand is left alone, so "&General Business"
// keeps its shortcut mark.
QString PlainText(const QString& menuText)
{
    return QString(menuText).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

} // namespace filtermenus

/*
 * Holds the built-in screens as data and runs one of them on the company table. Build makes the
 * definitions once; Find, FindByCommand and Match look one up by number, menu command or name, and
 * two functions translate between industry commands and positions in the name list. Run sorts if
 * the preset has a key, lets WriteLines fill the criteria table and hands that to the engine.
 * Preset 60 has no definition: its single line comes from the industry name passed in.
 */
#include "screening/core/PresetScreens.h"

#include "companydb/core/CompanySort.h"

namespace presets {

namespace {

// WriteLines treats just these three fields as text, so a preset on another text field needs a
// change there too.
constexpr int kDomicile = 202;
constexpr int kExchange = 203;
constexpr int kIndustryName = 207;

PresetLine L(int field, int op, const char* value) { return PresetLine{field, op, QString::fromLatin1(value)}; }

// WriteLines joins lines with And, so the result means "none of these": I1 and I2 give domicile
// not I1 and domicile not I2.
std::vector<PresetLine> NotEach(int field, std::initializer_list<const char*> values)
{
    std::vector<PresetLine> lines;
    for (const char* v : values)
        lines.push_back(L(field, OpNotEqual, v));
    return lines;
}

// Takes `a` by value, so a list used by several presets stays as it was.
std::vector<PresetLine> Plus(std::vector<PresetLine> a, const std::vector<PresetLine>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Leaves sortKey at -1, which Run reads as no sort and no row limit, unless S is applied to the
// result. Without a menu text the menu shows the name.
PresetDefinition P(PresetScreen n, const char* name, int command, std::vector<PresetLine> lines, const char* menuText = nullptr)
{
    PresetDefinition d;
    d.number = n;
    d.name = QString::fromLatin1(name);
    d.command = command;
    d.menuText = menuText ? QString::fromLatin1(menuText) : d.name;
    d.lines = std::move(lines);
    return d;
}

// Turns a screen into a first-N list, with direction -1 putting the largest values first. Presets
// 9 and 10 share their lines and column 142; the direction alone picks the best or the worst 7.
PresetDefinition S(PresetDefinition d, ColumnId key, int direction, int limit)
{
    d.sortKey = key;
    d.direction = direction;
    d.limit = limit;
    return d;
}

std::vector<PresetDefinition> Build()
{
    // Presets 1, 3, 9 and 10 select industries by domicile I1 and preset 21 selects averages by
    // I2; screens using the next two lists leave those records out.
    const auto notI1 = std::vector<PresetLine>{L(kDomicile, OpNotEqual, "I1")};
    const auto notI1I2 = NotEach(kDomicile, {"I1", "I2"});
    const auto onlyI1 = std::vector<PresetLine>{L(kDomicile, OpEqual, "I1")};
    // The utility industries (and Canadian Energy) that "High Yielding non-utility
    // stocks" leaves out, tested by their industry name.
    const auto utilities = NotEach(kIndustryName, {"Electric Util. (Central)", "Electric Utility (East)",
                                                   "Electric Utility (West)", "Water Utility", "Canadian Energy"});
    // Compares two fields of the same company: field 5 must be less than field 53. The typed value
    // stays empty, and the last member makes WriteLines choose ValueOtherField.
    PresetLine belowBook{5, OpLess, QString(), 53};
    // Presets 61 and 63 to 65 name the domiciles they leave out, not those they keep, so a code in
    // none of their lists passes the domicile lines of all four. A new code has to be added to
    // each region it does not belong to.
    return {
        P(0, "Full Database", 35531, {}, "&Full Database"),
        P(1, "Industries, in alphabetical order", 35532,
          {L(kDomicile, OpEqual, "I1"), L(208, OpNotEqual, "4"), L(208, OpNotEqual, "10075")}),
        P(2, "Stocks - complete list", 35533, notI1),
        S(P(3, "Industries, in order of Industry Rank", 35534, onlyI1), 181, 1, kCompanyCapacity),
        P(4, "Timely Stocks in Timely Industries", 35535,
          Plus({L(3, OpLessEqual, "2"), L(180, OpLessEqual, "35")}, notI1I2)),
        P(5, "Timely Stocks (1-2 Kolvane)", 35536, Plus({L(3, OpLessEqual, "2")}, notI1I2)),
        P(6, "Conservative Stocks (1-2 Safety)", 35537, Plus({L(4, OpLess, "3")}, notI1I2)),
        S(P(7, "High Yielding Stocks", 35538, notI1), 12, -1, 100),
        S(P(8, "High 3-5 Yr Appreciation", 35539, notI1), 192, -1, 100),
        S(P(9, "Best Performing Industries - 13 Weeks", 35541, onlyI1, "Best Performing Industries -13 Weeks"), 142, -1, 7),
        S(P(10, "Worst Performing Industries - 13 Weeks", 35542, onlyI1), 142, 1, 7),
        S(P(11, "Best Performing Stocks - 13 Weeks", 35543, notI1), 142, -1, 50),
        S(P(12, "Worst Performing Stocks - 13 Weeks", 35544, notI1), 142, 1, 50),
        P(13, "Stocks below book value", 35545, {belowBook}, "Stocks Below Book Value"),
        S(P(14, "Low P/E's", 35546, notI1), 176, 1, 100),
        S(P(15, "High P/E's", 35547, notI1), 176, -1, 100),
        S(P(16, "High Total Return Stocks", 35548, notI1), 195, -1, 50),
        S(P(17, "Companies w/high return on capital", 35550, notI1, "Companies w/High Return on Capital"), 71, -1, 100),
        P(18, "Untimely Stocks (5 Kolvane)", 35552, Plus({L(3, OpEqual, "5")}, notI1I2)),
        S(P(19, "High Yielding non-utility stocks", 35553, Plus(utilities, notI1I2), "High Yielding non-Utility Stocks"),
          12, -1, 100),
        P(20, "High Growth Stocks", 35554, {L(85, OpGreater, "13"), L(195, OpGreater, "13")}),
        P(21, "Stock market averages", 35555, {L(kDomicile, OpEqual, "I2")}, "Stock Market Averages"),
        P(22, "Large Cap", 35560, Plus({L(12, OpGreaterEqual, "5000")}, notI1I2)),
        P(23, "Mid Cap", 35561, Plus({L(12, OpLess, "5000"), L(12, OpGreaterEqual, "1000")}, notI1I2)),
        P(24, "Small Cap", 35562, Plus({L(12, OpLess, "1000")}, notI1I2)),
        P(25, "SP 500 Stocks", 35556, {L(296, OpEqual, "1")}, "S && P 500"),
        P(26, "Stocks Moving Up in Rank", 35572, {L(293, OpEqual, "2")}, "Stocks Moving Up In Rank"),
        P(27, "Stocks Moving Down in Rank", 35573, {L(293, OpEqual, "1")}, "Stocks Moving Down In Rank"),
        P(28, "Stocks w/Rank Suspended", 35574, {L(293, OpEqual, "3")}),
        P(29, "New Analysts' Commentary", 35575, {L(291, OpEqual, "3")}),
        P(30, "New Supplements", 35576, {L(291, OpEqual, "1")}),
        P(31, "New Earnings", 35577, {L(294, OpEqual, "2")}),
        P(32, "Latest Dividends Declared", 35578, {L(295, OpEqual, "2")}),
        P(33, "Stocks Adj for Split/Stk Div'd", 35579, {L(292, OpEqual, "1")}),
        P(34, "Marrowby Quillane - 1700 Stocks", 35563, Plus({L(204, OpLess, "3000")}, notI1)),
        S(P(35, "Cash Generating Companies", 35540, notI1), 46, -1, 100),
        S(P(36, "High 3- to 5-Year Dividend Returns", 35549, notI1), 234, -1, 100),
        P(37, "Bargin Basement Stocks", 35551, {L(299, OpEqual, "1")}),
        P(38, "Dow Jones Industrial", 35557, {L(297, OpEqual, "1")}),
        P(39, "Dow Jones Transportation", 35558, {L(297, OpEqual, "2")}),
        P(40, "Dow Jones Utilities", 35559, {L(297, OpEqual, "3")}, "Dow Jones Utility"),
        P(61, "Foreign Only", 35565, Plus(NotEach(kDomicile, {"I1", "I2", "US"}), {L(kExchange, OpNotEqual, "INDE")})),
        P(62, "US Only", 35566, {L(kDomicile, OpEqual, "US")}),
        P(63, "Americas", 35567,
          Plus(NotEach(kDomicile, {"I1", "I2", "GB", "IT", "LU", "NL", "NO", "SE", "AT", "DE", "DK", "ES", "FR", "GR",
                                   "JP", "KR", "NZ", "SG", "AU", "HK", "ID", "MY", "PH", "TH"}),
               {L(kExchange, OpNotEqual, "INDE")})),
        P(64, "Europe", 35568,
          Plus(NotEach(kDomicile, {"I1", "I2", "US", "CA", "NZ", "SG", "AU", "HK", "ID", "MY", "PH", "TH"}),
               {L(kExchange, OpNotEqual, "INDE")})),
        P(65, "Pacific", 35569,
          Plus(NotEach(kDomicile, {"I1", "I2", "GB", "IT", "LU", "NL", "NO", "SE", "AT", "DE", "DK", "ES", "FR", "GR",
                                   "US", "CA"}),
               {L(kExchange, OpNotEqual, "INDE")})),
        P(66, "Canada", 35570, {L(kDomicile, OpEqual, "CA")}),
        P(67, "United Kingdom", 35571, {L(kDomicile, OpEqual, "GB")}),
    };
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

// An entry's position is its index, and the command mappings below depend on it, so a name put in
// the middle would shift the commands of those after it.
const QStringList& IndustryNames()
{
    static const QStringList names = {
        "Advertising", "Aerospace/Defense", "Air Transport", "Apparel", "Auto & Truck", "Auto Parts", "Bank",
        "Bank (Canadian)", "Bank (Midwest)", "Beverage (Alcoholic)", "Beverage (Soft Drink)", "Biotechnology",
        "Building Materials", "Cable TV", "Canadian Energy", "Cement & Aggregates", "Chemical (Basic)",
        "Chemical (Diversified)", "Chemical (Specialty)", "Computers/Peripherals", "Computer Software/Svcs",
        "Diversified Co.", "Drug", "E-Commerce", "Educational Services", "Electric Util. (Central)",
        "Electric Utility (East)", "Electric Utility (West)", "Electrical Equipment", "Electronics", "Entertainment",
        "Environmental", "Financial Svcs. (Div.)", "Food Processing", "Food Wholesalers", "Foreign Electronics",
        "Foreign Telecom.", "Furn/Home Furnishings", "Grocery", "Healthcare Information", "Home Appliance",
        "Homebuilding", "Hotel/Gaming", "Household Products", "Human Resources", "Industrial Services",
        "Information Services", "Insurance (Life)", "Insurance (Prop/Cas.)", "Internet", "Investment Co.(Foreign)",
        "Investment Co.", "Machinery", "Manuf. Housing/RV", "Maritime", "Medical Services", "Medical Supplies",
        "Metal Fabricating", "Metals & Mining (Div.)", "Natural Gas (Distrib.)", "Natural Gas (Div.)", "Newspaper",
        "Office Equip/Supplies", "Oilfield Svcs/Equip.", "Packaging & Container", "Paper/Forest Products",
        "Petroleum (Integrated)", "Petroleum (Producing)", "Pharmacy Services", "Power", "Precious Metals",
        "Precision Instrument", "Publishing", "Railroad", "Recreation", "R.E.I.T.", "Restaurant",
        "Retail (Special Lines)", "Retail Building Supply", "Retail Store", "Securities Brokerage",
        "Semiconductor Equip", "Semiconductor", "Shoe", "Steel (General)", "Steel (Integrated)", "Telecom. Equipment",
        "Telecom. Services", "Textile", "Thrift", "Tire & Rubber", "Tobacco", "Toiletries/Cosmetics", "Trucking",
        "Utility (Foreign)", "Water Utility", "Wireless Networking",
    };
    // Changing kIndustryCount stops the build here; the list above and both command mappings must
    // change with it.
    static_assert(kIndustryCount == 97);
    return names;
}

// Ids 35100-35137 give 0-37 and 35138 gives 70. That extra id pushes the next ones up by one, so
// 35139-35170 give 38-69; from 35171, which gives 71, the plain offset holds again.
int IndustryOfCommand(int command)
{
    if (command < kFirstIndustryCommand || command > kLastIndustryCommand)
        return -1;
    if (command <= 35137)
        return command - 35100;
    if (command == 35138)
        return 70;  // "Precious Metals" was added later under a free id
    if (command <= 35170)
        return command - 35101;
    return command - 35100;
}

// Inverse of IndustryOfCommand: 38 gives 35139, 69 gives 35170, 70 gives 35138 and 71 gives 35171.
// The two must change together, or a command would come back as another industry.
int CommandOfIndustry(int index)
{
    if (index < 0 || index >= kIndustryCount)
        return -1;
    if (index <= 37)
        return 35100 + index;
    if (index == 70)
        return 35138;
    if (index <= 69)
        return 35101 + index;
    return 35100 + index;
}

// Built on the first call and kept until the program ends, so the pointers Find and FindByCommand
// return stay valid.
const std::vector<PresetDefinition>& Definitions()
{
    static const std::vector<PresetDefinition> definitions = Build();
    return definitions;
}

// Numbers are not positions: nothing is defined from 41 to 60, so 61 sits at position 41. Preset
// 60 gives nullptr, and callers have to handle it separately.
const PresetDefinition* Find(PresetScreen number)
{
    for (const PresetDefinition& d : Definitions())
        if (d.number == number)
            return &d;
    return nullptr;
}

// Command ids do not follow preset numbers (8 is 35539, 9 is 35541, 35 is 35540). Industry
// commands give nullptr here.
const PresetDefinition* FindByCommand(int command)
{
    for (const PresetDefinition& d : Definitions())
        if (d.command == command)
            return &d;
    return nullptr;
}

// Compares stored names, not menu texts: "Dow Jones Utilities" gives 40, while the menu's "Dow
// Jones Utility" gives -1. `industry` is written only when an industry matches.
PresetScreen Match(const QString& name, QString* industry)
{
    if (SameName(name, QStringLiteral("Full Database")))
        return kPresetFullDatabase;
    auto inRange = [&](int first, int last) -> PresetScreen {
        for (int n = first; n <= last; ++n)
            if (const PresetDefinition* d = Find(n); d && SameName(name, d->name))
                return n;
        return -1;
    };
    if (PresetScreen n = inRange(1, 25); n >= 0)
        return n;
    for (const QString& entry : IndustryNames()) {
        if (SameName(name, entry)) {
            if (industry)
                *industry = entry;
            return kPresetIndustry;
        }
    }
    if (PresetScreen n = inRange(61, 67); n >= 0)
        return n;
    return inRange(26, 40);
}

// Replaces whatever the criteria table held; a number without a definition, other than 60, leaves
// it empty. The longest preset, 63, has 25 lines.
void WriteLines(PresetScreen number, const QString& industry, CriteriaTable& criteria)
{
    std::vector<PresetLine> lines;
    if (number == kPresetIndustry)
        lines.push_back(PresetLine{kIndustryName, OpEqual, industry});
    else if (const PresetDefinition* d = Find(number))
        lines = d->lines;
    criteria.ClearCriteria();
    int count = 0;
    for (const PresetLine& line : lines) {
        // Lines past kMaxCriteria are dropped, which would loosen the screen, since each line is
        // one more And condition.
        if (count >= kMaxCriteria)
            break;
        FilterCriterion& c = criteria.criteria[std::size_t(count++)];
        c.connector = ConnectAnd;
        c.valueKind = line.valueFieldId >= 0 ? ValueOtherField : ValueTyped;
        c.fieldId = line.fieldId;
        c.op = line.op;
        c.fieldKind = (line.fieldId == kDomicile || line.fieldId == kExchange || line.fieldId == kIndustryName) ? KindText
                                                                                                               : KindNumber;
        c.SetValueText(line.value);
        c.valueFieldId = line.valueFieldId;
    }
    criteria.count = count;
}

// The order of steps matters: the sort comes before the engine's run so that the row limit counts
// from the top of the preset's order, and the user's key is restored before the final sort, which
// reads it.
FilterRunResult Run(CompanyTable& table, FilterEngine& engine, CriteriaTable& criteria, PresetScreen number,
                    const QString& industry)
{
    SortState& sort = CurrentSortState();
    const ColumnId userField = sort.field;
    const int userDirection = sort.direction;

    table.ShowAllRows();
    criteria.ClearCriteria();
    FilterRunResult result;
    // An unknown number is treated as the full table and still reports success. Preset 60 is
    // tested by itself because Find returns nullptr for it.
    if (number == kPresetFullDatabase || (number != kPresetIndustry && !Find(number))) {
        table.UpdateFilteredRows();
        result.passed = true;
        result.visibleCount = table.VisibleCount();
        result.recordsText = FilterEngine::RecordsText(result.visibleCount);
        return result;
    }

    const PresetDefinition* d = Find(number);
    if (d && d->sortKey >= 0) {
        sort.field = d->sortKey;
        sort.direction = d->direction;
        SortCompanyRecords(table.Records());
        table.rowLimit = d->limit;
    }
    WriteLines(number, industry, criteria);
    result = engine.RunFilter(table, criteria);
    if (!result.passed) {
        // The engine keeps the previous result when nothing passes; a preset shows none.
        for (auto& record : table.Records())
            record->passing = 0;
    }
    // Left in place, the limit would carry over to later runs on this table.
    table.rowLimit = kCompanyCapacity;
    criteria.ClearCriteria();

    // Preset 3 leaves its key 181 in the shared state, so the sort below uses it too.
    if (number != 3) {
        sort.field = userField;
        sort.direction = userDirection;
    }
    SortCompanyRecords(table.Records());
    table.UpdateFilteredRows();
    // Counted again because the passing flags may have been cleared after the engine filled in its
    // result; `passed` stays as the engine set it.
    result.visibleCount = table.VisibleCount();
    result.recordsText = FilterEngine::RecordsText(result.visibleCount);
    return result;
}

} // namespace presets

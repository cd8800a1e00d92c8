/*
 * Maps each analyst alert event to the place where its date is stored, and lists the events for
 * the menus. One constant table holds a row per event in menu order; AlertEvents hands it out
 * unchanged. AlertSlotOf works from a second table, derived from the first at its first call and
 * indexed by field id minus 300, so a lookup needs no search. Six weekly slots that have no menu
 * row are merged into that second table. A new event needs a row in the first table and a matching
 * kAlertEventCount.
 */
#include "screening/core/AlertEvents.h"

namespace {

// Menu order of "Analyst Alerts": submenu, command, item text, field id, date slot,
// value-menu text, grayed in the value menu, grayed in the field menu.
const std::array<AlertEvent, kAlertEventCount> kEvents = {{
    {"Company Information", 35037, "Name Change", 300, {AlertTableKind::Weekly, 4}, "Name Change", false, false},
    {"Company Information", 35038, "Ticker Change", 301, {AlertTableKind::Weekly, 8}, "Ticker Change", false, false},
    {"Profitability Ratios", 35040, "Return on Common Equity Increased", 302, {AlertTableKind::Weekly, 12}, "Return on Common Equity Increased", false, false},
    {"Profitability Ratios", 35041, "Return on Common Equity Decreased", 303, {AlertTableKind::Weekly, 16}, "Return on Common Equity Decreased", false, false},
    {"Profitability Ratios", 35042, "Return on Assets Increased", 304, {AlertTableKind::Weekly, 20}, "Return on Assets Increased", false, false},
    {"Profitability Ratios", 35043, "Return on Assets Decreased", 305, {AlertTableKind::Weekly, 24}, "Return on Assets Decreased", false, false},
    {"Profitability Ratios", 35044, "Inventory Turnover Increased", 306, {AlertTableKind::Weekly, 28}, "Inventory Turnover Increased", false, false},
    {"Profitability Ratios", 35045, "Inventory Turnover Decreased", 307, {AlertTableKind::Weekly, 32}, "Inventory Turnover Decreased", false, false},
    {"Profitability Ratios", 35215, "Accounts Receivable Turnover Increased", 308, {AlertTableKind::Weekly, 36}, "Accounts Receivable Turnover Increased", false, false},
    {"Profitability Ratios", 35216, "Accounts Receivable Turnover Decreased", 309, {AlertTableKind::Weekly, 40}, "Accounts Receivable Turnover Decreased", false, false},
    {"Profitability Ratios", 35217, "Fixed Asset Turnover Increased", 310, {AlertTableKind::Weekly, 44}, "Fixed Asset Turnover Increased", false, false},
    {"Profitability Ratios", 35218, "Fixed Asset Turnover Decreased", 311, {AlertTableKind::Weekly, 48}, "Fixed Asset Turnover Decreased", false, false},
    {"Risk Ratios", 35052, "Receivables Have Increased", 312, {AlertTableKind::Weekly, 52}, "Receivables Have Increased", false, false},
    {"Risk Ratios", 35054, "Excessive Rise In Accounts Payable", 313, {AlertTableKind::Weekly, 56}, "Excessive Rise In Accounts Payable", false, false},
    {"Risk Ratios", 35055, "Debt To Equity Ratio Increased", 314, {AlertTableKind::Weekly, 60}, "Debt To Equity Ratio Increased", false, false},
    {"Risk Ratios", 35056, "Debt To Equity Ratio Decreased", 315, {AlertTableKind::Weekly, 64}, "Debt To Equity Ratio Decreased", false, false},
    {"Risk Ratios", 35211, "Days Accounts Receivable Out'g Increased", 316, {AlertTableKind::Weekly, 68}, "Days Accounts Receivable Out'g Increased", false, false},
    {"Risk Ratios", 35212, "Days Accounts Receivable Out'g Decreased", 317, {AlertTableKind::Weekly, 72}, "Days Accounts Receivable Out'g Decreased", false, false},
    {"Risk Ratios", 35213, "Days Accounts Payable Out'g Increased", 318, {AlertTableKind::Weekly, 76}, "Days Accounts Payable Out'g Increased", false, false},
    {"Risk Ratios", 35214, "Days Accounts Payable Out'g Decreased", 319, {AlertTableKind::Weekly, 80}, "Days Accounts Payable Out'g Decreased", false, false},
    {"Growth Rates Trends", 35057, "Annual Revenue Growth Above 5-Yr Avg", 323, {AlertTableKind::Weekly, 84}, "Annual Revenue Growth Above 5-Yr Avg", false, false},
    {"Growth Rates Trends", 35058, "Annual Revenue Growth Below 5-Yr Avg", 322, {AlertTableKind::Weekly, 88}, "Annual Revenue Growth Below 5-Yr Avg", false, false},
    {"Growth Rates Trends", 35059, "Annual Earnings Growth Above 5-Yr Avg", 321, {AlertTableKind::Weekly, 92}, "Annual Earnings Growth Above 5-Yr Avg", false, false},
    {"Growth Rates Trends", 35060, "Annual Earnings Growth Below 5-Yr Avg", 320, {AlertTableKind::Weekly, 96}, "Annual Earnings Growth Below 5-Yr Avg", false, false},
    {"Growth Rates Trends", 35061, "Latest Qtr Revenue Growth Above 5-Yr Avg", 324, {AlertTableKind::Weekly, 100}, "Latest Qtr Revenue Growth Above 5-Yr Avg", false, false},
    {"Growth Rates Trends", 35062, "Latest Qtr Revenue Growth Below 5-Yr Avg", 325, {AlertTableKind::Weekly, 104}, "Latest Qtr Revenue Growth Below 5-Yr Avg", false, false},
    {"Growth Rates Trends", 35063, "Latest Qtr Earnings Growth Above 5-Yr Avg", 326, {AlertTableKind::Weekly, 108}, "Latest Qtr Earnings Growth Above 5-Yr Avg", false, false},
    {"Growth Rates Trends", 35064, "Latest Qtr Earnings Growth Below 5-Yr Avg", 327, {AlertTableKind::Weekly, 112}, "Latest Qtr Earnings Growth Below 5-Yr Avg", false, false},
    {"Stock Price", 35065, "Relative Strength Has Increased", 328, {AlertTableKind::Daily, 4}, "Relative Strength Has Increased", false, false},
    {"Stock Price", 35066, "Relative Strength Has Decreased", 329, {AlertTableKind::Daily, 8}, "Relative Strength Has Decreased", false, false},
    {"Stock Price", 35067, "New 52-Week High", 330, {AlertTableKind::Daily, 12}, "New 52-Week High", false, false},
    {"Stock Price", 35068, "New 52-Week Low", 331, {AlertTableKind::Daily, 16}, "New 52-Week Low", false, false},
    {"Stock Price", 35069, "Upcoming Stock Split", 332, {AlertTableKind::Weekly, 116}, "Stock Split Announced", false, false},
    {"Stock Price", 35070, "Stock Has Split", 335, {AlertTableKind::Weekly, 128}, "Stock Has Split", false, false},
    {"Stock Price", 35208, "Stock Up On Heavy Volume", 336, {AlertTableKind::Daily, 20}, "Stock Up On Heavy Volume", false, false},
    {"Stock Price", 35209, "Stock Down On Heavy Volume", 337, {AlertTableKind::Daily, 24}, "Stock Down On Heavy Volume", false, false},
    {"Stock Price", 36032, "Gapped Up On Open", 374, {AlertTableKind::Daily, 28}, "Gapped Up On Open", false, false},
    {"Stock Price", 36033, "Gapped Down On Open", 375, {AlertTableKind::Daily, 32}, "Gapped Down On Open", false, false},
    {"Stock Price", 35900, "Crossed Above 50 Day Moving Avg", 364, {AlertTableKind::Daily, 36}, "Crossed Above 50 Day Moving Avg", false, false},
    {"Stock Price", 35901, "Crossed Below 50 Day Moving Avg", 363, {AlertTableKind::Daily, 40}, "Crossed Below 50 Day Moving Avg", false, false},
    {"Stock Price", 35902, "Crossed Above 200 Day Moving Avg", 366, {AlertTableKind::Daily, 44}, "Crossed Above 200 Day Moving Avg", false, false},
    {"Stock Price", 35903, "Crossed Below 200 Day Moving Avg", 365, {AlertTableKind::Daily, 48}, "Crossed Below 200 Day Moving Avg", false, false},
    {"Earnings", 35231, "Positive Surprise", 368, {AlertTableKind::Weekly, 224}, "Positive Surprise", true, false},
    {"Earnings", 35232, "Negative Surprise", 367, {AlertTableKind::Weekly, 228}, "Negative Surprise", true, false},
    {"Earnings", 35233, "Exceeded Analyst Estimates for Last 2 Qtrs", 370, {AlertTableKind::Weekly, 232}, "Exceeded Analyst Estimates for Last 2 Qtrs", true, false},
    {"Earnings", 35234, "Disappointed for Last 2 Qtrs", 369, {AlertTableKind::Weekly, 236}, "Disappointed for Last 2 Qtrs", true, false},
    {"Earnings", 35235, "Earnings Estimate Increased", 372, {AlertTableKind::Weekly, 240}, "Earnings Estimate Increased", true, false},
    {"Earnings", 35236, "Earnings Estimate Decreased", 371, {AlertTableKind::Weekly, 244}, "Earnings Estimate Decreased", true, false},
    {"Earnings", 35237, "Earnings Release Date", 373, {AlertTableKind::Weekly, 248}, "Earnings Release Date", true, false},
    {"Dividends", 35219, "Dividend Rate Has Increased", 338, {AlertTableKind::Weekly, 132}, "Dividend Rate Has Increased", true, false},
    {"Dividends", 35220, "Dividend Rate Has Decreased", 339, {AlertTableKind::Weekly, 136}, "Dividend Rate Has Decreased", true, false},
    {"Ownership", 35071, "Insider Holdings Have Increased", 340, {AlertTableKind::Weekly, 140}, "Insider Holdings Have Increased", true, true},
    {"Ownership", 35072, "Insider Holdings Have Decreased", 341, {AlertTableKind::Weekly, 144}, "Insider Holdings Have Decreased", true, true},
    {"Ownership", 35073, "Institutional Holdings Have Increased", 342, {AlertTableKind::Weekly, 148}, "Institutional Holdings Have Increased", false, false},
    {"Ownership", 35074, "Institutional Holdings Have Decreased", 343, {AlertTableKind::Weekly, 152}, "Institutional Holdings Have Decreased", false, false},
    {"Latest Financial Performance", 35075, "Gross Profit Margin Increased", 344, {AlertTableKind::Weekly, 156}, "Gross Profit Margin Increased", false, false},
    {"Latest Financial Performance", 35076, "Gross Profit Margin Decreased", 345, {AlertTableKind::Weekly, 160}, "Gross Profit Margin Decreased", false, false},
    {"Latest Financial Performance", 35077, "Net Profit Margin Increased", 346, {AlertTableKind::Weekly, 164}, "Net Profit Margin Increased", false, false},
    {"Latest Financial Performance", 35078, "Net Profit Margin Decreased", 347, {AlertTableKind::Weekly, 168}, "Net Profit Margin Decreased", false, false},
    {"Latest Financial Performance", 35079, "Repeated Profit Margin Increases", 348, {AlertTableKind::Weekly, 172}, "Repeated Profit Margin Increases", true, false},
    {"Latest Financial Performance", 35080, "Repeated Profit Margin Decreases", 349, {AlertTableKind::Weekly, 176}, "Repeated Profit Margin Decreases", true, false},
    {"Latest Financial Performance", 35081, "Repeated Income Increases", 350, {AlertTableKind::Weekly, 180}, "Repeated Income Increases", true, false},
    {"Latest Financial Performance", 35082, "Repeated Income Decreases", 351, {AlertTableKind::Weekly, 184}, "Repeated Income Decreases", true, false},
    {"Analyst Rankings", 35084, "Tevrant Rank Has Increased", 352, {AlertTableKind::Weekly, 188}, "Tevrant Rank Has Increased", false, false},
    {"Analyst Rankings", 35085, "Tevrant Rank Has Decreased", 353, {AlertTableKind::Weekly, 192}, "Tevrant Rank Has Decreased", false, false},
    {"Analyst Rankings", 35086, "Kolvane Rank Has Increased", 354, {AlertTableKind::Weekly, 196}, "Kolvane Rank Has Increased", false, false},
    {"Analyst Rankings", 35087, "Kolvane Rank Has Decreased", 355, {AlertTableKind::Weekly, 200}, "Kolvane Rank Has Decreased", false, false},
    {"Analyst Rankings", 35210, "Supplemental Report Issued", 356, {AlertTableKind::Weekly, 204}, "Supplemental Report Issued", false, false},
}};

// Weekly slotTable that no menu item offers but that a line read from a file may name.
struct UnofferedSlot {
    // Must lie within 300-375, because it is used minus 300 as an unchecked index into the
    // 76-entry slot table. It must also not repeat an id of kEvents, since these entries are
    // written later and would replace the event's slot.
    int fieldId;
    // Byte offset from the start of the weekly record, so a multiple of 4 from 4 to 248: bytes 0-3
    // hold the company id and the last int32 slot ends at byte 252, the record size.
    int offset;
};
// These entries fill the holes that the menu events leave in the weekly record. Fields 333 and 334
// at 120 and 124 lie between field 332 at 116 and field 335 at 128; fields 357 to 360 at 208 to
// 220 lie between field 356 at 204 and field 368 at 224. With the 56 weekly events of the menu
// they account for all 62 date slots of the record. Every entry is weekly, so the table kind is
// not stored here.
constexpr UnofferedSlot kUnoffered[] = {{333, 120}, {334, 124}, {357, 208}, {358, 212}, {359, 216}, {360, 220}};

} // namespace

// The rows come in menu order, not in field id order: field 323 stands before 322, and 374 before
// 364. Code that looks for a given field must compare fieldId and must not compute a row number
// from it.
const std::array<AlertEvent, kAlertEventCount>& AlertEvents()
{
    // The array is constant and lives as long as the program, so callers may keep the reference or
    // pointers to its rows.
    return kEvents;
}

// The offset has to come from a table because it does not follow from the field id. Counting on
// from field 300 at offset 4 would put field 323 at 96, but its slot is at 84 and 96 belongs to
// field 320. Some ids also lead to the daily table, which counts its offsets from 4 again: field
// 300 is weekly offset 4 and field 328 is daily offset 4. Callers must therefore use the table
// kind together with the offset.
AlertSlot AlertSlotOf(int fieldId)
{
    // Built once: the engine asks for every line of every run.
    static const std::array<AlertSlot, 76> slotTable = [] {
        // One entry for each id from 300 to 375. The braces start every entry with kind None and
        // offset 0, and entries that neither loop below writes keep that state. These are the
        // indexes 61 and 62, for fields 361 and 362, so their slots report IsValid as false.
        std::array<AlertSlot, 76> table{};
        // Relies on each row having a field id in range. If kAlertEventCount were raised without
        // adding a row, the array would end in a zeroed event; its field id 0 minus 300 would turn
        // into a huge unsigned index and the write would land outside the table.
        for (const AlertEvent& event : kEvents)
            table[std::size_t(event.fieldId - 300)] = event.slot;
        // The order of the two loops does not matter as long as the two lists share no field id,
        // which holds for the present rows.
        for (const UnofferedSlot& extra : kUnoffered)
            table[std::size_t(extra.fieldId - 300)] = {AlertTableKind::Weekly, extra.offset};
        // The finished table is stored in the static, and language rules run this initializer only
        // once even if several threads make the first call together.
        return table;
    }();
    // The range test has to come before the subscript, which is unchecked: field 299 would give
    // -1, which becomes a huge std::size_t. The result for such an id is a default slot, the same
    // answer that 361 and 362 get from the table.
    if (!IsAlertField(fieldId))
        return {};
    // For example, field 328 reads index 28 and gives the daily table at offset 4.
    return slotTable[std::size_t(fieldId - 300)];
}

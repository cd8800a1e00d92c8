/*
 * Describes the columns of a company record in one compile-time table and answers questions about
 * a column by its id. A caller passes a ColumnId, FindColumn turns it into a row of that table,
 * and the row's type and byte offset tell the value functions which bytes of a CompanyRecord to
 * load and how to read them. A second table holds the column categories, and a display order is
 * computed from the positions in the rows. The tables are constants that these functions just
 * read, so there is no set-up call and no order of calls to keep.
 */
#include "companydb/core/FieldCatalog.h"

#include "platform/core/Missing.h"

#include <cstring>

namespace {

// One row a column, and the row index is the id. Rows don't follow the byte layout: Stock Price,
// id 6, sits at offset 1168, while ids 5 and 7 sit at 52 and 60. Offset, type and size must agree
// with CompanyRecord, because values are read straight from its bytes; moving a member there means
// changing its offset here. A new column goes at the end with the next id, since inserting one in
// the middle would renumber those after it.
constexpr std::array<ColumnInfo, kColumnCount> kCatalog = {{
    {0, 1114, FieldType::Char, 1, 0, 149, 1, "News"},
    {1, 0, FieldType::Text, 31, 0, 33092, 3, "Company Name"},
    {2, 31, FieldType::Text, 9, 0, 33093, 4, "Ticker Symbol"},
    {3, 40, FieldType::Text, 10, 0, 33094, 5, "Industry"},
    {4, 50, FieldType::Int16, 2, 0, 33095, 6, "Tevrant Rank"},
    {5, 52, FieldType::Int16, 2, 0, 33096, 10, "Safety Rank"},
    {6, 1168, FieldType::Float, 4, 0, 33099, 13, "Stock Price"},
    {7, 60, FieldType::Float, 4, 0, 33105, 23, "P/E Trailing 12 Mo"},
    {8, 64, FieldType::Float, 4, 0, 33103, 21, "Relative P/E Ratio"},
    {9, 68, FieldType::Float, 4, 0, 33098, 12, "Beta"},
    {10, 72, FieldType::Float, 4, 0, 33107, 25, "High Price 52-Week"},
    {11, 76, FieldType::Float, 4, 0, 33108, 26, "Low Price 52-Week"},
    {12, 80, FieldType::Float, 4, 0, 33110, 28, "Div'd Yield"},
    {13, 84, FieldType::Float, 4, 0, 33111, 29, "Market Cap $ (Mil)"},
    {14, 88, FieldType::Float, 4, 1, 33113, 32, "Sales Trail 12 Mo"},
    {15, 92, FieldType::Float, 4, 1, 33123, 42, "Net Income Trail 12 Mo"},
    {16, 96, FieldType::Float, 4, 0, 33109, 27, "Indicated Annual Dividend"},
    {17, 100, FieldType::Float, 4, 0, 33101, 19, "EPS Trail 12 Mo"},
    {18, 104, FieldType::Float, 4, 0, 33106, 24, "Earnings Yield Trail 12 Mo"},
    {19, 108, FieldType::Time, 4, 0, 36039, 30, "Fiscal Year End Date"},
    {20, 112, FieldType::Float, 4, 1, 33112, 31, "Reported Annual Sales"},
    {21, 116, FieldType::Float, 4, 1, 33114, 33, "Gross Income"},
    {22, 120, FieldType::Float, 4, 1, 33119, 38, "Depreciation"},
    {23, 124, FieldType::Float, 4, 1, 33120, 39, "Other Income"},
    {24, 128, FieldType::Float, 4, 4, 33153, 72, "Income Tax Rate"},
    {25, 132, FieldType::Float, 4, 1, 33122, 41, "Net Income"},
    {26, 136, FieldType::Float, 4, 2, 33126, 45, "Cash"},
    {27, 140, FieldType::Float, 4, 2, 33127, 46, "Accounts Receivable"},
    {28, 144, FieldType::Float, 4, 2, 33128, 47, "Inventories"},
    {29, 148, FieldType::Float, 4, 2, 33129, 48, "Other Current Assets"},
    {30, 152, FieldType::Float, 4, 2, 33130, 49, "Total Current Assets"},
    {31, 156, FieldType::Float, 4, 2, 33134, 53, "Net Plant"},
    {32, 160, FieldType::Float, 4, 2, 33135, 54, "Total Assets"},
    {33, 164, FieldType::Float, 4, 2, 33136, 55, "Short-Term Debt"},
    {34, 168, FieldType::Float, 4, 2, 33137, 56, "Accounts Payable"},
    {35, 172, FieldType::Float, 4, 2, 33138, 57, "Other Current Liabilities"},
    {36, 176, FieldType::Float, 4, 2, 33139, 58, "Total Current Liabilities"},
    {37, 180, FieldType::Float, 4, 2, 33141, 60, "Deferred Taxes"},
    {38, 184, FieldType::Float, 4, 2, 33142, 61, "Long-Term Debt"},
    {39, 188, FieldType::Float, 4, 2, 33143, 62, "Preferred Equity"},
    {40, 192, FieldType::Float, 4, 2, 33144, 63, "Common Equity"},
    {41, 196, FieldType::Float, 4, 2, 33145, 64, "Shareholders Equity"},
    {42, 200, FieldType::Float, 4, 2, 33147, 66, "Common Shares Outstanding"},
    {43, 204, FieldType::Float, 4, 2, 33146, 65, "Total Capital"},
    {44, 208, FieldType::Float, 4, 3, 33148, 67, "Capital Spending"},
    {45, 212, FieldType::Float, 4, 3, 33149, 68, "Cash Flow"},
    {46, 216, FieldType::Float, 4, 3, 33150, 69, "Free Cash Flow"},
    {47, 220, FieldType::Float, 4, 2, 33140, 59, "Working Capital"},
    {48, 224, FieldType::Float, 4, 5, 33193, 92, "Avg Basic Shares"},
    {49, 228, FieldType::Float, 4, 5, 33191, 90, "Sales per share"},
    {50, 232, FieldType::Float, 4, 6, 33171, 99, "Price/Sales Ratio"},
    {51, 236, FieldType::Float, 4, 6, 33173, 101, "Avg Annual P/E Ratio"},
    {52, 240, FieldType::Float, 4, 5, 33197, 96, "Div'ds Declared per share"},
    {53, 244, FieldType::Float, 4, 6, 33174, 102, "Avg Annual Dividend Yield"},
    {54, 248, FieldType::Float, 4, 5, 33198, 97, "Book Value per share"},
    {55, 252, FieldType::Float, 4, 6, 33175, 103, "Price to Book Value Qtr"},
    {56, 256, FieldType::Int16, 2, 6, 33176, 104, "Price To Book Value"},
    {57, 260, FieldType::Float, 4, 5, 33192, 91, "Cash Flow per share"},
    {58, 264, FieldType::Int16, 2, 6, 33172, 100, "% FCF/Price Latest Qtr"},
    {59, 268, FieldType::Float, 4, 5, 33199, 98, "Capl Spending per share"},
    {60, 272, FieldType::Float, 4, 1, 33115, 34, "Gross Margin"},
    {61, 276, FieldType::Int16, 2, 4, 33151, 70, "% SG & A to Gross Income"},
    {62, 278, FieldType::Int16, 2, 4, 33152, 71, "% SG & A to Sales"},
    {63, 280, FieldType::Float, 4, 1, 33118, 37, "Operating Margin"},
    {64, 284, FieldType::Float, 4, 1, 33125, 44, "Net Profit Margin Trail 12 Mo"},
    {65, 288, FieldType::Float, 4, 1, 33124, 43, "Profit Margin"},
    {66, 292, FieldType::Float, 4, 4, 33154, 73, "Return on Sales"},
    {67, 296, FieldType::Int16, 2, 4, 33155, 74, "Return on Common Equity"},
    {68, 298, FieldType::Int16, 2, 4, 33156, 75, "Return on Shareholders Equity"},
    {69, 300, FieldType::Int16, 2, 4, 33157, 76, "Return on Total Assets"},
    {70, 302, FieldType::Int16, 2, 4, 33159, 78, "Return on Total Capital"},
    {71, 304, FieldType::Int16, 2, 4, 33160, 79, "% Retained to Common Equity"},
    {72, 308, FieldType::Float, 4, 4, 33161, 80, "Dividend Payout"},
    {73, 312, FieldType::Int16, 2, 4, 33162, 81, "% All Divs/Net Inc Trail 12 mo"},
    {74, 316, FieldType::Float, 4, 4, 33163, 82, "Current Ratio Latest Qtr"},
    {75, 320, FieldType::Float, 4, 4, 33164, 83, "Quick Ratio Latest Qtr"},
    {76, 324, FieldType::Float, 4, 4, 33165, 84, "% LTD/Capital"},
    {77, 328, FieldType::Float, 4, 4, 33167, 85, "% LTD/Capital Latest Qtr"},
    {78, 332, FieldType::Int16, 2, 4, 35022, 86, "% Debt/Capital Latest Qtr"},
    {79, 334, FieldType::Int16, 2, 4, 33168, 87, "% Shr Equity to Total Assets"},
    {80, 336, FieldType::Float, 4, 4, 33169, 88, "% Common Equity/Capital"},
    {81, 340, FieldType::Float, 4, 4, 33170, 89, "ROE Latest Qtr"},
    {82, 344, FieldType::Int16, 2, 18, 33004, 232, "% EPS Chg from Last Qtr"},
    {83, 346, FieldType::Int16, 2, 18, 33005, 233, "% EPS 12-Month Chg Latest Qtr"},
    {84, 348, FieldType::Float, 4, 8, 32901, 123, "Sales Growth 5-Year"},
    {85, 352, FieldType::Float, 4, 8, 32904, 126, "Cash Flow Growth 5-Year"},
    {86, 356, FieldType::Float, 4, 8, 32907, 129, "EPS Growth 5-Year"},
    {87, 360, FieldType::Float, 4, 8, 32910, 132, "Dividend Growth 5-Year"},
    {88, 364, FieldType::Float, 4, 8, 32913, 135, "Book Value Growth 5-Year"},
    {89, 368, FieldType::Float, 4, 8, 32900, 122, "Sales Growth 1-Year"},
    {90, 372, FieldType::Float, 4, 8, 32903, 125, "Cash Flow Growth 1-Year"},
    {91, 376, FieldType::Float, 4, 8, 32906, 128, "EPS Growth 1-Year"},
    {92, 380, FieldType::Float, 4, 8, 32909, 131, "Dividend Growth 1-Year"},
    {93, 384, FieldType::Float, 4, 8, 32912, 134, "Book Value Growth 1-Year"},
    {94, 388, FieldType::Time, 4, 9, 32915, 137, "Quarter End Date"},
    {95, 392, FieldType::Float, 4, 9, 35025, 138, "Sales Latest Qtr"},
    {96, 396, FieldType::Float, 4, 9, 32917, 139, "Depreciation Latest Qtr"},
    {97, 400, FieldType::Float, 4, 9, 32918, 140, "Net Income Latest Qtr"},
    {98, 404, FieldType::Float, 4, 9, 32919, 141, "EPS 10Q Latest Qtr"},
    {99, 408, FieldType::Float, 4, 9, 32933, 155, "Bank SL Loans Latest Qtr"},
    {100, 412, FieldType::Float, 4, 9, 32934, 156, "Bank SL Deposits Latest Qtr"},
    {101, 416, FieldType::Float, 4, 9, 32935, 157, "Insurance Premiums Latest Qtr"},
    {102, 420, FieldType::Float, 4, 9, 32920, 142, "Dividend Latest Qtr"},
    {103, 424, FieldType::Float, 4, 9, 32921, 143, "Inventories Latest Qtr"},
    {104, 428, FieldType::Float, 4, 9, 32922, 144, "Current Assets Latest Qtr"},
    {105, 432, FieldType::Float, 4, 9, 32923, 145, "Curr Assets/Share Latest Qtr"},
    {106, 436, FieldType::Float, 4, 9, 32924, 146, "Current Liabilities Latest Qtr"},
    {107, 440, FieldType::Float, 4, 9, 32925, 147, "Long-Term Debt Latest Qtr"},
    {108, 444, FieldType::Float, 4, 9, 32926, 148, "Preferred Equity Latest Qtr"},
    {109, 448, FieldType::Float, 4, 9, 32927, 149, "Common Equity Latest Qtr"},
    {110, 452, FieldType::Float, 4, 9, 32928, 150, "Shareholders Equity Latest Qtr"},
    {111, 456, FieldType::Float, 4, 9, 32929, 151, "Common Shares Outstg Latest Qtr"},
    {112, 460, FieldType::Float, 4, 9, 32930, 152, "Working Capital Latest Qtr"},
    {113, 464, FieldType::Float, 4, 9, 32931, 153, "Gross Billings Latest Qtr"},
    {114, 468, FieldType::Float, 4, 9, 32932, 154, "Total Deposits Latest Qtr"},
    {115, 472, FieldType::Float, 4, 10, 32936, 158, "Loans"},
    {116, 476, FieldType::Float, 4, 10, 32937, 159, "Loan Loss Provisions"},
    {117, 480, FieldType::Float, 4, 10, 32938, 160, "Benefits and Reserves"},
    {118, 484, FieldType::Float, 4, 10, 32939, 161, "FHLB Advances"},
    {119, 488, FieldType::Float, 4, 10, 32940, 162, "Net Interest Income"},
    {120, 492, FieldType::Float, 4, 10, 35596, 163, "Non-interest Income"},
    {121, 496, FieldType::Float, 4, 10, 32941, 164, "Mortgage Loans per share"},
    {122, 500, FieldType::Float, 4, 10, 32942, 165, "Savings Deposits per share"},
    {123, 504, FieldType::Int16, 2, 10, 32943, 166, "% Interest Income"},
    {124, 506, FieldType::Int16, 2, 10, 32944, 167, "% Interest Cost to Gross Income "},
    {125, 508, FieldType::Int16, 2, 10, 32945, 168, "% Loans to Total Assets"},
    {126, 512, FieldType::Float, 4, 11, 32946, 169, "Premiums"},
    {127, 516, FieldType::Float, 4, 11, 32947, 170, "Insurance in Force"},
    {128, 520, FieldType::Float, 4, 11, 32948, 171, "Investment Income"},
    {129, 524, FieldType::Float, 4, 11, 32949, 172, "Total Premiums per share"},
    {130, 528, FieldType::Float, 4, 11, 32950, 173, "Underwriting Inc per share"},
    {131, 532, FieldType::Float, 4, 11, 32951, 174, "Investment Inc per share"},
    {132, 536, FieldType::Int16, 2, 11, 32952, 175, "% Expense to Premiums Written"},
    {133, 538, FieldType::Int16, 2, 11, 32953, 176, "% Loss to Premiums Earned"},
    {134, 540, FieldType::Int16, 2, 12, 32954, 177, "% Commissions"},
    {135, 542, FieldType::Int16, 2, 12, 32955, 178, "% Investment Banking"},
    {136, 544, FieldType::Int16, 2, 12, 32956, 179, "% Principal Transactions"},
    {137, 546, FieldType::Int16, 2, 12, 32957, 180, "% Other Revenue"},
    {138, 548, FieldType::Float, 4, 13, 32958, 181, "Number of Stores"},
    {139, 552, FieldType::Float, 4, 13, 32959, 182, "Inventory Turnover"},
    {140, 556, FieldType::Float, 4, 14, 35003, 184, "Total Return 1-Week"},
    {141, 560, FieldType::Float, 4, 14, 35004, 185, "Total Return 4-Week"},
    {142, 564, FieldType::Float, 4, 14, 35005, 186, "Total Return 13-Week"},
    {143, 568, FieldType::Float, 4, 14, 35006, 187, "Total Return 26-Week"},
    {144, 572, FieldType::Float, 4, 14, 35007, 188, "Total Return YTD"},
    {145, 576, FieldType::Float, 4, 14, 35008, 189, "Total Return 1-Year"},
    {146, 580, FieldType::Float, 4, 14, 35009, 190, "Total Return 3-Year"},
    {147, 584, FieldType::Float, 4, 14, 35010, 191, "Total Return 5-Year"},
    {148, 588, FieldType::Float, 4, 14, 35011, 192, "Total Return 10-Year"},
    {149, 592, FieldType::Float, 4, 15, 35012, 193, "Total Return 1999"},
    {150, 596, FieldType::Float, 4, 15, 35013, 194, "Total Return 1998"},
    {151, 600, FieldType::Float, 4, 15, 35014, 195, "Total Return 1996"},
    {152, 604, FieldType::Float, 4, 15, 35015, 196, "Total Return 1995"},
    {153, 608, FieldType::Float, 4, 15, 35016, 197, "Total Return 1994"},
    {154, 612, FieldType::Float, 4, 15, 35017, 198, "Total Return 1993"},
    {155, 616, FieldType::Float, 4, 15, 35018, 199, "Total Return 1992"},
    {156, 620, FieldType::Float, 4, 15, 35019, 200, "Total Return 1991"},
    {157, 624, FieldType::Float, 4, 15, 35020, 201, "Total Return 1990 "},
    {158, 628, FieldType::Float, 4, 15, 35021, 202, "Total Return 1989"},
    {159, 632, FieldType::Int16, 2, 16, 35590, 203, "Relative Strength 1 Week"},
    {160, 634, FieldType::Int16, 2, 16, 35591, 204, "Relative Strength 1 Month"},
    {161, 636, FieldType::Int16, 2, 16, 35592, 205, "Relative Strength 3 Months"},
    {162, 640, FieldType::Float, 4, 16, 32979, 212, "Liquidity Ratio"},
    {163, 644, FieldType::Float, 4, 16, 32980, 213, "Short Interest"},
    {164, 648, FieldType::Float, 4, 16, 32981, 214, "Short Interest Ratio"},
    {165, 652, FieldType::Float, 4, 17, 32985, 215, "Beta 3-Year"},
    {166, 656, FieldType::Float, 4, 17, 32986, 216, "Beta 5-Year"},
    {167, 660, FieldType::Float, 4, 17, 32987, 217, "Beta 10-Year"},
    {168, 664, FieldType::Float, 4, 17, 32988, 218, "Std Dev 3-Year"},
    {169, 668, FieldType::Float, 4, 17, 32989, 219, "Std Dev 5-Year"},
    {170, 672, FieldType::Float, 4, 17, 32990, 220, "Std Dev 10-Year"},
    {171, 676, FieldType::Float, 4, 17, 32991, 221, "1 Day Money Flow"},
    {172, 680, FieldType::Float, 4, 17, 32992, 222, "1 Week Money Flow"},
    {173, 684, FieldType::Float, 4, 17, 32993, 223, "1 Month Money Flow"},
    {174, 688, FieldType::Float, 4, 20, 33021, 251, "Current Dividend"},
    {175, 692, FieldType::Float, 4, 0, 33100, 18, "Current EPS"},
    {176, 696, FieldType::Float, 4, 0, 33102, 20, "Current P/E Ratio"},
    {177, 700, FieldType::Int16, 2, 20, 33022, 252, "% Current Yield"},
    {178, 704, FieldType::Float, 4, 20, 33023, 253, "Earnings Predictability"},
    {179, 708, FieldType::Text, 6, 20, 33024, 254, "Financial Strength"},
    {180, 714, FieldType::Int16, 2, 20, 33025, 255, "Growth Persistence"},
    {181, 716, FieldType::Int16, 2, 20, 33030, 259, "Industry Rank"},
    {182, 718, FieldType::Int16, 2, 0, 33027, 8, "Kolvane Rank"},
    {183, 720, FieldType::Int16, 2, 20, 33026, 256, "Price Stability Rank"},
    {184, 722, FieldType::Int16, 2, 0, 33097, 11, "Technical Rank"},
    {185, 724, FieldType::Int16, 2, 18, 33001, 229, "Est % EPS Chg Fiscal Year"},
    {186, 726, FieldType::Int16, 2, 18, 33002, 230, "Est % EPS Chg 1 Qtr Out"},
    {187, 728, FieldType::Int16, 2, 18, 35026, 231, "Est % EPS Chg 2 Qtrs Out"},
    {188, 732, FieldType::Float, 4, 18, 33006, 236, "Est EPS 1st Qtr Out "},
    {189, 736, FieldType::Float, 4, 18, 33007, 237, "Est EPS 2nd Qtr Out"},
    {190, 740, FieldType::Float, 4, 18, 33008, 238, "Est EPS 3rd Qtr Out "},
    {191, 744, FieldType::Float, 4, 18, 33009, 239, "Est EPS 4th Qtr Out"},
    {192, 748, FieldType::Int16, 2, 19, 33011, 241, "Proj 3-5 Yr % Price Change"},
    {193, 752, FieldType::Float, 4, 19, 33012, 242, "Proj 3-5 Yr % Annual Total Return"},
    {194, 756, FieldType::Float, 4, 19, 33017, 247, "Proj Book Value Growth Rate"},
    {195, 760, FieldType::Float, 4, 19, 33016, 246, "Proj Dividend Growth Rate"},
    {196, 764, FieldType::Float, 4, 19, 33015, 245, "Proj EPS Growth Rate"},
    {197, 768, FieldType::Float, 4, 19, 33019, 249, "Proj 3-5 Yr Relative P/E"},
    {198, 772, FieldType::Text, 6, 21, 33031, 260, "Options Listing"},
    {199, 778, FieldType::Int16, 2, 21, 33032, 261, "% Insider Holdings"},
    {200, 780, FieldType::Int16, 2, 21, 33033, 262, "% Institutional Holdings"},
    {201, 782, FieldType::Text, 4, 21, 33034, 263, "Currency Code-Financials "},
    {202, 786, FieldType::Text, 4, 21, 33035, 264, "Currency Code-Price"},
    {203, 790, FieldType::Text, 3, 21, 33036, 265, "Domicile Code"},
    {204, 793, FieldType::Text, 7, 21, 33037, 266, "Exchange Code"},
    {205, 800, FieldType::Int32, 4, 21, 2708, 267, "QE Page Number"},
    {206, 804, FieldType::Text, 8, 20, 33028, 257, "SIC Code"},
    {207, 812, FieldType::Int32, 4, 21, 33039, 268, "Supplemental Page"},
    {208, 816, FieldType::Text, 28, 20, 33029, 258, "Industry Name"},
    {209, 844, FieldType::Int32, 4, 21, 33040, 269, "ID"},
    {210, 848, FieldType::Time, 4, 18, 32994, 224, "EPS Latest Qtr End Date"},
    {211, 852, FieldType::Float, 4, 18, 32997, 225, "EPS Latest Qtr"},
    {212, 856, FieldType::Float, 4, 18, 32998, 226, "EPS 1 Qtr Ago  "},
    {213, 860, FieldType::Float, 4, 18, 32999, 227, "EPS 2 Qtrs Ago"},
    {214, 864, FieldType::Float, 4, 18, 33000, 228, "EPS 3 Qtrs Ago"},
    {215, 868, FieldType::Float, 4, 0, 33104, 22, "Median P/E"},
    {216, 872, FieldType::Float, 4, 1, 33117, 36, "Operating Income"},
    {217, 876, FieldType::Float, 4, 1, 33116, 35, "SG & A Expenses"},
    {218, 880, FieldType::Float, 4, 1, 33121, 40, "Income Before Taxes"},
    {219, 884, FieldType::Float, 4, 2, 33131, 50, "Intangibles"},
    {220, 888, FieldType::Float, 4, 2, 33132, 51, "Gross Plant"},
    {221, 892, FieldType::Float, 4, 2, 33133, 52, "Accumulated Depreciation"},
    {222, 896, FieldType::Float, 4, 5, 33195, 94, "Basic Earn P/Sh"},
    {223, 900, FieldType::Float, 4, 5, 33196, 95, "Diluted Earn P/Sh"},
    {224, 904, FieldType::Float, 4, 7, 33177, 105, "Est Annual Sales"},
    {225, 908, FieldType::Float, 4, 7, 33178, 106, "Est Operating Margin"},
    {226, 912, FieldType::Float, 4, 7, 33179, 107, "Est Depreciation"},
    {227, 916, FieldType::Float, 4, 7, 33180, 108, "Est Net Before Taxes"},
    {228, 920, FieldType::Float, 4, 7, 33181, 109, "Est Tax Rate"},
    {229, 924, FieldType::Float, 4, 7, 33182, 110, "Est Net After Taxes"},
    {230, 928, FieldType::Float, 4, 7, 33183, 111, "Est Profit Margin"},
    {231, 932, FieldType::Float, 4, 7, 33184, 112, "Est Sales/Share"},
    {232, 936, FieldType::Float, 4, 7, 33185, 113, "Est Cash Flow/Share"},
    {233, 940, FieldType::Float, 4, 7, 33186, 114, "Est EPS Current Fiscal Year"},
    {234, 944, FieldType::Float, 4, 7, 33187, 116, "Est Dividends/Share"},
    {235, 948, FieldType::Float, 4, 7, 33188, 117, "Est Book Value/Share"},
    {236, 952, FieldType::Float, 4, 7, 33189, 118, "Est Long-Term Debt"},
    {237, 956, FieldType::Float, 4, 7, 33190, 119, "Est Shareholders Equity"},
    {238, 960, FieldType::Float, 4, 7, 35599, 120, "Est Return on Total Capital"},
    {239, 964, FieldType::Float, 4, 7, 35600, 121, "Est Return on Shareholders Equity "},
    {240, 968, FieldType::Float, 4, 19, 33018, 248, "Proj 3-5 Yr P/E"},
    {241, 972, FieldType::Float, 4, 19, 33010, 240, "Proj 3-5 Yr EPS"},
    {242, 976, FieldType::Float, 4, 19, 33020, 250, "Proj 3-5 Yr Dividend Yield"},
    {243, 980, FieldType::Float, 4, 8, 32914, 136, "Book Value Growth 10-Year"},
    {244, 984, FieldType::Float, 4, 8, 32905, 127, "Cash Flow Growth 10-Year"},
    {245, 988, FieldType::Float, 4, 8, 32911, 133, "Dividend Growth 10-Year"},
    {246, 992, FieldType::Float, 4, 8, 32908, 130, "EPS Growth 10-Year"},
    {247, 996, FieldType::Float, 4, 8, 32902, 124, "Sales Growth 10-Year"},
    {248, 1000, FieldType::Float, 4, 19, 33014, 244, "Proj Cash Flow Growth Rate"},
    {249, 1004, FieldType::Float, 4, 19, 33013, 243, "Proj Sales Growth Rate"},
    {250, 1008, FieldType::Float, 4, 5, 33194, 93, "Avg Diluted Shares"},
    {251, 1012, FieldType::Float, 4, 4, 33158, 77, "Return on Total Assets Latest Qtr"},
    {252, 1016, FieldType::Float, 4, 22, 33041, 270, "User-Defined 1"},
    {253, 1020, FieldType::Float, 4, 22, 33042, 271, "User-Defined 2"},
    {254, 1024, FieldType::Float, 4, 22, 33043, 272, "User-Defined 3"},
    {255, 1028, FieldType::Float, 4, 22, 33044, 273, "User-Defined 4"},
    {256, 1032, FieldType::Float, 4, 22, 33045, 274, "User-Defined 5"},
    {257, 1036, FieldType::Float, 4, 22, 33046, 275, "User-Defined 6"},
    {258, 1040, FieldType::Float, 4, 22, 33047, 276, "User-Defined 7"},
    {259, 1044, FieldType::Float, 4, 22, 33048, 277, "User-Defined 8"},
    {260, 1048, FieldType::Float, 4, 22, 33049, 278, "User-Defined 9"},
    {261, 1052, FieldType::Float, 4, 22, 33050, 279, "User-Defined 10"},
    {262, 1056, FieldType::Float, 4, 22, 33051, 280, "User-Defined 11"},
    {263, 1060, FieldType::Float, 4, 22, 33052, 281, "User-Defined 12"},
    {264, 1064, FieldType::Float, 4, 22, 33053, 282, "User-Defined 13"},
    {265, 1068, FieldType::Float, 4, 22, 33054, 283, "User-Defined 14"},
    {266, 1072, FieldType::Float, 4, 22, 33055, 284, "User-Defined 15"},
    {267, 1076, FieldType::Float, 4, 22, 33056, 285, "User-Defined 16"},
    {268, 1080, FieldType::Float, 4, 22, 33057, 286, "User-Defined 17"},
    {269, 1084, FieldType::Float, 4, 22, 33058, 287, "User-Defined 18"},
    {270, 1088, FieldType::Float, 4, 22, 33059, 288, "User-Defined 19"},
    {271, 1092, FieldType::Float, 4, 22, 33060, 289, "User-Defined 20"},
    {272, 1104, FieldType::Char, 1, 0, 150, 2, "Alert"},
    {273, 1106, FieldType::Char, 1, 0, 33166, 7, "Tev. Rank Chg"},
    {274, 1107, FieldType::Char, 1, 0, 33200, 9, "Kol.Rank Chg"},
    {275, 1096, FieldType::Time, 4, 18, 35027, 234, "Expected Reporting Date"},
    {276, 1110, FieldType::Char, 1, 18, 35028, 235, "Est By"},
    {277, 1100, FieldType::Float, 4, 7, 35024, 115, "Est EPS Next Fiscal Year"},
    {278, 1132, FieldType::Int32, 4, 16, 36005, 207, "Avg Trading Volume Last 2 Weeks"},
    {279, 1136, FieldType::Int32, 4, 16, 35595, 208, "Avg Trading Volume Last Month"},
    {280, 1140, FieldType::Int32, 4, 16, 36012, 209, "Avg Trading Volume Last 3 Months"},
    {281, 1144, FieldType::Int32, 4, 16, 36009, 210, "Avg Trading Volume Last 6 Months"},
    {282, 1148, FieldType::Int32, 4, 16, 36008, 211, "Avg Trading Volume Last Year"},
    {283, 1152, FieldType::Float, 4, 14, 36004, 183, "% Price Change Last Trading Day"},
    {284, 1164, FieldType::Int32, 4, 16, 35593, 206, "Volume Last Trading Day"},
    {285, 1176, FieldType::Float, 4, 0, 36038, 15, "% Change"},
    {286, 1180, FieldType::Float, 4, 0, 36034, 14, "Change"},
    {287, 1172, FieldType::Time, 4, 0, 36037, 16, "Time"},
    {288, 1184, FieldType::Int32, 4, 0, 156, 17, "Volume"},
}};

// The first number of a row is the category that the rows of kCatalog refer to, and it equals the
// row's index, so new categories belong at the end. The two texts are kept separately because they
// differ in more than the marks: "Estimate" stands beside "Esti&mates". In the last text "&" marks
// the letter after it as the keyboard shortcut and "&&" stands for a plain ampersand, so "Trading
// && &Volume" reads "Trading & Volume" with V as its key.
constexpr std::array<CategoryInfo, kCategoryCount> kCategories = {{
    {0, "General Business", 35607, "&General Business"},
    {1, "Income Statement", 35608, "In&come Statement"},
    {2, "Balance Sheet", 35609, "&Balance Sheet"},
    {3, "Other Annual Data", 35610, "&Other Annual Data"},
    {4, "Annual Ratios", 35611, "&Annual Ratios"},
    {5, "Per Share", 35612, "&Per Share"},
    {6, "Per Share Ratio", 35613, "P&er Share Ratios"},
    {7, "Estimate", 35614, "Esti&mates"},
    {8, "Growth Rates", 35615, "Gro&wth Rates"},
    {9, "Latest Quarter", 35616, "Latest &Quarter"},
    {10, "Bank/Thrift", 35617, "Bank&/Thrift"},
    {11, "Insurance", 35618, "&Insurance"},
    {12, "Brokerage", 35619, "Bro&kerage"},
    {13, "Retail Store", 35620, "Retai&l Store"},
    {14, "Total Returns", 35621, "&Total Returns"},
    {15, "Annual Returns", 35622, "Ann&ual Returns"},
    {16, "Trading & Volume", 35623, "Trading && &Volume"},
    {17, "MPT Statistics", 35624, "MPT &Statistics"},
    {18, "Earnings Per Share", 35625, "&Earnings Per Share"},
    {19, "Projections", 35626, "Pro&jections"},
    {20, "Ratings", 35627, "&Ratings"},
    {21, "Identification", 35628, "Identi&fication"},
    {22, "User-Defined", 35629, "User &Defined"},
}};

// Walks the catalog at compile time and tests what the lookups below take for granted. It covers
// ids and ranges; whether a type fits the record member at its offset, and whether two rows share
// a position, has to be watched by whoever edits the table.
constexpr bool CatalogIsConsistent()
{
    // Going up to kColumnCount also catches a table with too few rows: the rest of the array would
    // be filled with zeros, and a zero id fails the comparison with its index.
    for (int i = 0; i < kColumnCount; ++i) {
        // The row is taken by index rather than by a search, the same way FindColumn does it, so
        // the test covers exactly that use.
        const ColumnInfo& c = kCatalog[i];
        // An id that differs from its index would make FindColumn return another column's row. The
        // second half keeps reads inside the record: Volume, id 288, starts at 1184 and takes 4
        // bytes, so the record must have at least 1188. A field may end exactly at the record's
        // size, hence ">" and not ">=".
        if (c.id != i || c.offset < 0 || c.offset + c.size > kCompanyRecordSize)
            return false;
        // Categories count from 0 but positions from 1, so the bounds differ: a category equal to
        // kCategoryCount is refused, while a position equal to kColumnCount is the last valid one.
        // BuildDefaultOrder subtracts 1 from the position and needs this range to stay inside its
        // array.
        if (c.category < 0 || c.category >= kCategoryCount || c.position < 1 || c.position > kColumnCount)
            return false;
    }
    // Reached when no row failed; the loop stops at the first bad row without telling which one it
    // was.
    return true;
}
// Turns a bad row into a build error instead of a wrong read at run time. When it fires after an
// edit, look first for a skipped or repeated id, then for an offset, category or position out of
// range.
static_assert(CatalogIsConsistent());

// Inverts the catalog: the rows give a position for each id, and the result gives an id for each
// position. This takes one pass and no sorting, because the position itself names the slot. It
// needs the positions to be 1 to kColumnCount with each used once; if two rows shared one, the
// later row would overwrite the earlier and some other slot would stay unfilled.
constexpr std::array<ColumnId, kColumnCount> BuildDefaultOrder()
{
    // The braces set each slot to 0 first, which a constexpr function needs before C++20. As 0 is
    // also the id of a real column, News, a slot left unfilled would look like a second News
    // column and not like a gap.
    std::array<ColumnId, kColumnCount> order{};
    // Rows are visited by id, so the slots are filled out of order: News (id 0, position 1) goes
    // to slot 0, Company Name (id 1, position 3) to slot 2, and Alert (id 272, position 2) fills
    // slot 1 only near the end.
    for (const ColumnInfo& c : kCatalog)
        order[c.position - 1] = c.id;
    // The finished order therefore begins 0, 272, 1, 2: News, Alert, Company Name, Ticker Symbol.
    return order;
}

// Computed by the compiler from kCatalog, so to move a column in the default order, change the
// positions in the rows; there is no second list to keep in step.
constexpr std::array<ColumnId, kColumnCount> kDefaultOrder = BuildDefaultOrder();

// Reads a T from the record's bytes at the given offset. The caller picks T from the column's
// type, and sizeof(T), not the size in the catalog row, decides how many bytes are read, so a row
// with the wrong type would take in a neighbour's bytes or miss some of its own. The offset isn't
// tested here; it has to come from a catalog row.
template <typename T>
T LoadAt(const CompanyRecord& record, int offset)
{
    // Left unset on purpose of the next step, which overwrites all of its bytes.
    T value;
    // The copy works at any offset and keeps to the aliasing rules, which reading through a cast T
    // pointer would not promise. The bytes are taken as they lie, with no swapping, so the record
    // must already be in the machine's own byte order.
    std::memcpy(&value, reinterpret_cast<const char*>(&record) + offset, sizeof(T));
    return value;
}

} // namespace

// The one place where an id becomes a row; the other functions that take an id go through it. The
// pointer refers to the constant table, so it stays valid for the whole run and the caller must
// not free it. An id that IsValidColumn refuses gives nullptr, which callers have to test for.
const ColumnInfo* FindColumn(ColumnId id)
{
    // The test must come before the index, since the array access does no range check of its own.
    // Indexing directly is right because the static_assert above holds each id equal to its index.
    return IsValidColumn(id) ? &kCatalog[id] : nullptr;
}

// This and the two functions below return references to compile-time constants: nothing is copied,
// and they can be used even while other global objects are still being constructed.
const std::array<ColumnInfo, kColumnCount>& ColumnCatalog() { return kCatalog; }
const std::array<CategoryInfo, kCategoryCount>& CategoryTable() { return kCategories; }
// Index 0 holds the column at position 1, so the column at position p is found at p - 1.
const std::array<ColumnId, kColumnCount>& DefaultColumnOrder() { return kDefaultOrder; }

// Builds a new QString from the caption at each call. Blanks at the end of a caption are kept, as
// in "Total Return 1990 ", so a comparison with text from elsewhere may need trimming first.
QString ColumnCaption(ColumnId id)
{
    const ColumnInfo* c = FindColumn(id);
    // An unknown id gives a null QString, which also counts as empty, so a caller can test the
    // result with isEmpty().
    return c ? QString::fromLatin1(c->caption) : QString();
}

// Gives the category number stored in the column's row, which is also the index of its row in
// CategoryTable.
ColumnCategory CategoryOfColumn(ColumnId id)
{
    const ColumnInfo* c = FindColumn(id);
    // -1 stands for an unknown id because 0 is a real category, General Business. Test for it
    // before using the result as an index.
    return c ? c->category : -1;
}

// Gives a numeric column as a double, whatever its stored type; 16-bit and 32-bit integers and
// floats all fit a double exactly. A missing-value marker in the record is converted like any
// other number and not turned into MISSING_DOUBLE, so ask IsColumnMissing before calculating with
// the result.
double ColumnStoredValue(const CompanyRecord& record, ColumnId id)
{
    const ColumnInfo* c = FindColumn(id);
    // An unknown id gives the same answer as a text column, so the result alone doesn't tell the
    // two apart.
    if (!c)
        return MISSING_DOUBLE;
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a FieldType is added. IsColumnMissing has a switch of its own that needs the same
    // addition.
    switch (c->type) {
    case FieldType::Int16: return LoadAt<int16_t>(record, c->offset);
    case FieldType::Int32:
    case FieldType::Time: return LoadAt<int32_t>(record, c->offset);
    case FieldType::Float: return LoadAt<float>(record, c->offset);
    // Whether plain char is signed depends on the platform. The cast settles it, so a stored byte
    // 0xFF reads as -1 everywhere and not as 255 on some machines.
    case FieldType::Char: return static_cast<signed char>(LoadAt<char>(record, c->offset));
    // Text has no numeric value; it leaves the switch for the MISSING_DOUBLE below.
    case FieldType::Text: break;
    }
    return MISSING_DOUBLE;
}

// Tells whether the record holds no value for the column, by the rule of the column's type. It
// reads the raw field again instead of testing the double from ColumnStoredValue, so the test sees
// the value in the type it was stored in. For a text column this is the usable question, as its
// stored value is MISSING_DOUBLE even when text is there.
bool IsColumnMissing(const CompanyRecord& record, ColumnId id)
{
    const ColumnInfo* c = FindColumn(id);
    // A column that doesn't exist counts as missing, in line with the MISSING_DOUBLE that
    // ColumnStoredValue returns for it.
    if (!c)
        return true;
    switch (c->type) {
    case FieldType::Int16: return IsMissing(LoadAt<int16_t>(record, c->offset));
    case FieldType::Int32: return IsMissing(LoadAt<int32_t>(record, c->offset));
    case FieldType::Float: return IsMissing(LoadAt<float>(record, c->offset));
    // Time fields are stored as int32_t just like Int32 ones, so the C++ type can't tell them
    // apart; the catalog's type does, and sends dates to IsNoDate instead of IsMissing.
    case FieldType::Time: return IsNoDate(LoadAt<int32_t>(record, c->offset));
    // No byte value is set aside as a marker here: a Char column counts as present even when its
    // byte is 0.
    case FieldType::Char: return false;
    // Looks at the first byte alone: a zero there means empty text, whatever bytes follow. Text
    // made of blanks counts as present.
    case FieldType::Text: return reinterpret_cast<const char*>(&record)[c->offset] == 0;
    }
    // Reached only if the type is none of the values listed above; such a field is reported as
    // missing rather than read.
    return true;
}

/*
 * Decides which columns the company list can show together and stores a user's choice as a view
 * file. The column sets of the menu commands and the fields of each picker category come from one
 * constant table; the picker's labels come from a second. LoadColumnView reads a file and passes
 * its bytes to ParseColumnView, which tells two binary forms apart by their first four bytes and
 * hands them to the matching parser. SaveColumnView writes only the newer of the two forms. A
 * parse gives either a complete layout or an outcome that says why there is none, not a partly
 * filled layout.
 */
#include "companydb/core/ColumnViews.h"

#include "platform/core/SafeSave.h"
#include "platform/core/Text1252.h"

#include <QDir>
#include <QFile>
#include <cstring>

namespace {

// Fields of each category in picker order.
const std::array<std::vector<ColumnId>, kCategoryCount>& Categories()
{
    // A row's position is its category number: CategoryFields indexes the table with it directly,
    // and ColumnSetForCommand with the command's distance from kFirstColumnSetCommand. Moving a
    // row therefore changes what a command shows, while the order within a row is just the order
    // of the columns. Ids 1 and 2 occur only in the first row, which matters to
    // ColumnSetForCommand, as it puts these two before the fields of a row.
    static const std::array<std::vector<ColumnId>, kCategoryCount> table = {{
        {0, 272, 1, 2, 3, 4, 273, 182, 274, 5, 184, 9, 6, 286, 285, 287, 288, 175, 17, 176, 8, 215, 7, 18, 10, 11,
         16, 12, 13, 19},
        {20, 14, 21, 60, 217, 216, 63, 22, 23, 218, 25, 15, 65, 64},
        {26, 27, 28, 29, 30, 219, 220, 221, 31, 32, 33, 34, 35, 36, 47, 37, 38, 39, 40, 41, 43, 42},
        {44, 45, 46},
        {61, 62, 24, 66, 67, 68, 69, 251, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81},
        {49, 57, 48, 250, 222, 223, 52, 54, 59},
        {50, 58, 51, 53, 55, 56},
        {224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 277, 234, 235, 236, 237, 238, 239},
        {89, 84, 247, 90, 85, 244, 91, 86, 246, 92, 87, 245, 93, 88, 243},
        {94, 95, 96, 97, 98, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 99, 100, 101},
        {115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125},
        {126, 127, 128, 129, 130, 131, 132, 133},
        {134, 135, 136, 137},
        {138, 139},
        {283, 140, 141, 142, 143, 144, 145, 146, 147, 148},
        {149, 150, 151, 152, 153, 154, 155, 156, 157, 158},
        {159, 160, 161, 284, 278, 279, 280, 281, 282, 162, 163, 164},
        {165, 166, 167, 168, 169, 170, 171, 172, 173},
        {210, 211, 212, 213, 214, 185, 186, 187, 82, 83, 275, 276, 188, 189, 190, 191},
        {192, 241, 193, 249, 248, 196, 195, 194, 240, 197, 242},
        {174, 177, 178, 180, 183, 181, 179, 206, 208},
        {199, 200, 201, 202, 198, 203, 204, 205, 207, 209},
        {252, 253, 254, 255, 256, 257, 258, 259, 260, 261, 262, 263, 264, 265, 266, 267, 268, 269, 270, 271},
    }};
    return table;
}

// "General Business" puts each rank change before its rank and the time of the last
// sale before the change columns.
const std::vector<ColumnId> kGeneralBusinessSet = {0,   272, 1,   2,   3,  273, 4,   274, 182, 5,
                                                   184, 9,   6,   287, 286, 285, 288, 175, 17,  176,
                                                   8,   215, 7,   18,  10, 11,  16,  12,  13,  19};

// The opening bytes of the newer form. As a list of single characters it has no closing NUL, so
// sizeof counts exactly the 18 bytes that are written and compared. Its first four bytes, read as
// a little-endian number, are 0x0001FFFF or 131071, far above a column id, and ParseColumnView
// relies on that to tell the forms apart.
constexpr char kLayoutMagic[] = {'\xFF', '\xFF', '\x01', '\x00', '\x0C', '\x00', 'C', 'G', 'X',
                                 'G',    'r',    'i',    'd',    'P',    'a',    'r', 'a', 'm'};
constexpr int kLayoutMagicSize = int(sizeof kLayoutMagic);
constexpr int32_t kLayoutVersion = 1;
// The older form is a run of fixed-size records: a four-byte id, in long records a four-byte
// width, then 81 bytes of caption. That makes 4 + 4 + 81 = 89 bytes, or 4 + 81 = 85 without the
// width.
constexpr int kLongRecord = 89;
constexpr int kShortRecord = 85;
constexpr int kCaptionBytes = 81;

// A cursor over the bytes of a view. A read either succeeds whole and moves on, or returns false
// and leaves both the position and the output as they were, so callers can chain reads with || and
// stop at the first that fails. It keeps a reference to the byte array, which must outlive it.
class Reader {
public:
    explicit Reader(const QByteArray& bytes, int at = 0) : m_bytes(bytes), m_at(at) {}
    bool Int32(int32_t& v)
    {
        if (m_at + 4 > m_bytes.size())
            return false;
        // Copied rather than read through a cast pointer, because after a caption of odd length
        // the next number need not be aligned. The bytes are taken in the machine's own order, as
        // PutInt32 writes them.
        std::memcpy(&v, m_bytes.constData() + m_at, 4);
        m_at += 4;
        return true;
    }
    bool Bytes(int n, QByteArray& out)
    {
        // The length comes from the file, so it is checked against what is left before mid, which
        // would otherwise return a shorter array without complaint.
        if (n < 0 || m_at + n > m_bytes.size())
            return false;
        out = m_bytes.mid(m_at, n);
        m_at += n;
        return true;
    }
    bool AtEnd() const { return m_at >= m_bytes.size(); }

private:
    const QByteArray& m_bytes;
    int m_at;
};

void PutInt32(QByteArray& out, int32_t v)
{
    char b[4];
    std::memcpy(b, &v, 4);
    out.append(b, 4);
}

// Starts from a fresh result, so a parser that gives up half way through its columns returns none
// of those already collected.
ColumnViewRead Outcome(ViewOutcome outcome)
{
    ColumnViewRead read;
    read.outcome = outcome;
    return read;
}

// Parses the older form. The file has no header and no count: the records run to the end of the
// bytes, and the record size has to be worked out from the total. Captions are read only to judge
// whether the file is usable and are not put into the layout. One bad record refuses the whole
// file.
ColumnViewRead ParseRecordForm(const QByteArray& bytes)
{
    // Three long records make 267 bytes, which 89 divides, so they are read with widths; three
    // short ones make 255, which leaves 77, so the short size is used.
    const int size = bytes.size() % kLongRecord == 0 ? kLongRecord : kShortRecord;
    ColumnViewRead read;
    read.outcome = ViewOutcome::Layout;
    bool news = false, name = false, alert = false;
    // A tail of fewer than four bytes cannot hold an id and is ignored. The condition also
    // guarantees that the read of the id below succeeds.
    for (int at = 0; at + 4 <= bytes.size(); at += size) {
        // Reached when another record follows a layout that already has as many columns as the
        // catalog; the file is then refused rather than cut.
        if (int(read.layout.columns.size()) >= kColumnCount)
            return Outcome(ViewOutcome::DefaultLayout);
        Reader r(bytes, at);
        ViewColumn column;
        int32_t id = 0;
        r.Int32(id);
        if (!IsValidColumn(id))
            return Outcome(ViewOutcome::DefaultLayout);
        column.id = id;
        if (size == kLongRecord) {
            int32_t width = 0;
            // A width outside 1 to 9999 does not refuse the file; the column just keeps the width
            // a new ViewColumn starts with.
            if (r.Int32(width) && width > 0 && width < 10000)
                column.width = width;
        }
        QByteArray caption;
        const int captionAt = at + (size == kLongRecord ? 8 : 4);
        // mid stops at the end of the data, so a last record that is cut short gives a shorter
        // caption and not a read past the end. The text ends at the first NUL, or fills all 81
        // bytes when there is none.
        caption = bytes.mid(captionAt, kCaptionBytes);
        const int nul = caption.indexOf('\0');
        if (nul >= 0)
            caption.truncate(nul);
        // Records of an older program whose short captions mark them as another
        // layout: the whole file is refused.
        if (id <= 256 && caption.size() < 4)
            return Outcome(ViewOutcome::IncompatibleDefault);
        // These note that the news, name and alert columns occur somewhere in the file, whatever
        // their position.
        news |= id == 0;
        name |= id == 1;
        alert |= id == 272;
        read.layout.columns.push_back(column);
    }
    // This form stores no frozen count, so it is derived: three when columns 0, 1 and 272 are all
    // present, as in the General Business set, which freezes three as well. With one of them
    // missing, nothing is frozen.
    read.layout.frozen = news && name && alert ? 3 : 0;
    return read;
}

// Parses the form SerializeColumnView writes: the magic bytes, then version, column count and
// frozen count, then for each column its id, width, caption length and caption. Fields must be
// read in exactly that order, since nothing in the file marks where one starts. Bytes after the
// last column are not looked at.
ColumnViewRead ParseLayoutForm(const QByteArray& bytes)
{
    if (bytes.size() < kLayoutMagicSize || std::memcmp(bytes.constData(), kLayoutMagic, kLayoutMagicSize) != 0)
        return Outcome(ViewOutcome::DefaultLayout);
    Reader r(bytes, kLayoutMagicSize);
    int32_t version = 0, count = 0, frozen = 0;
    if (!r.Int32(version) || version != kLayoutVersion || !r.Int32(count) || !r.Int32(frozen))
        return Outcome(ViewOutcome::DefaultLayout);
    // Checked before the loop, so a damaged count cannot drive it. A count of zero passes and
    // gives an empty layout, with zero as the only frozen count allowed.
    if (count < 0 || count > kColumnCount || frozen < 0 || frozen > count)
        return Outcome(ViewOutcome::DefaultLayout);
    ColumnViewRead read;
    read.outcome = ViewOutcome::Layout;
    read.layout.frozen = frozen;
    for (int i = 0; i < count; ++i) {
        int32_t id = 0, width = 0, length = 0;
        QByteArray caption;
        // The order of the tests matters: the length must have been read and found to lie in 0 to
        // 255 before Bytes uses it. The upper limit matches the cut SerializeColumnView makes.
        if (!r.Int32(id) || !r.Int32(width) || !r.Int32(length) || length < 0 || length > 255 ||
            !r.Bytes(length, caption))
            return Outcome(ViewOutcome::DefaultLayout);
        // Stricter than the older form, where a bad width is dropped: here it refuses the file.
        // Both 0 and 10000 are accepted.
        if (!IsValidColumn(id) || width < 0 || width > 10000)
            return Outcome(ViewOutcome::DefaultLayout);
        read.layout.columns.push_back({id, width, text1252::Decode(caption)});
    }
    return read;
}

} // namespace

// Turns a menu command into the columns to show and how many of them stay frozen at the left. The
// General Business command has its own list because its order differs from the picker's. The
// commands after it, up to the last column set, take a row of the category table. A command
// outside these cases gets a set as ColumnSet initialises it.
ColumnSet ColumnSetForCommand(int command)
{
    ColumnSet set;
    if (command == kGeneralBusinessCommand) {
        set.ids = kGeneralBusinessSet;
        set.frozen = 3;
    } else if (command > kGeneralBusinessCommand && command <= kLastColumnSetCommand) {
        // Name and ticker lead each category set and are the two frozen columns, so a row still
        // says which company it is when scrolled sideways. The row with fields 138 and 139, for
        // example, gives 1, 2, 138, 139.
        set.ids = {1, 2};
        const auto& fields = Categories()[size_t(command - kFirstColumnSetCommand)];
        set.ids.insert(set.ids.end(), fields.begin(), fields.end());
        set.frozen = 2;
    } else if (command == kShowAllColumnsCommand) {
        // The ids stay empty here; only the frozen count is set.
        set.frozen = 3;
    }
    return set;
}

// Gives the fields in picker order, without the name and ticker that ColumnSetForCommand adds. The
// reference stays valid for the life of the program: it points into the constant table or, for a
// number out of range, to one shared empty list.
const std::vector<ColumnId>& CategoryFields(ColumnCategory category)
{
    static const std::vector<ColumnId> none;
    if (category < 0 || category >= kCategoryCount)
        return none;
    return Categories()[size_t(category)];
}

QString FieldLabel(ColumnId id)
{
    // The picker's own labels (the annual returns carry fixed years there, while the
    // grid captions them by the year of the prices).
    struct Label {
        ColumnId id;
        const char* text;
    };
    // Searched from the top by id, so an entry's place does not matter, but with two entries for
    // one id the first would win. The table covers 0 to 251 and 272 to 288.
    static constexpr Label kLabels[] = {
        {0, "News"},
        {1, "Company Name"},
        {2, "Ticker"},
        {3, "Industry"},
        {4, "Tevrant Rank"},
        {5, "Safety Rank"},
        {6, "Stock Price"},
        {7, "P/E Trailing 12 Mo"},
        {8, "Relative P/E Ratio"},
        {9, "Beta"},
        {10, "High Price 52-Week"},
        {11, "Low Price 52-Week"},
        {12, "Divd Yield"},
        {13, "Market Cap $ (Mil)"},
        {14, "Sales Trail 12 Mo"},
        {15, "Net Income Trail 12 Mo"},
        {16, "Indicated Annual Dividend"},
        {17, "EPS Trail 12 Mo"},
        {18, "Earnings Yield Trail 12 Mo"},
        {19, "Fiscal Year End Date"},
        {20, "Reported Annual Sales"},
        {21, "Gross Income"},
        {22, "Depreciation"},
        {23, "Other Income "},
        {24, "Income Tax Rate"},
        {25, "Net Income"},
        {26, "Cash"},
        {27, "Accounts Receivable"},
        {28, "Inventories"},
        {29, "Other Current Assets"},
        {30, "Total Current Assets"},
        {31, "Net Plant"},
        {32, "Total Assets"},
        {33, "Short-Term Debt"},
        {34, "Accounts Payable"},
        {35, "Other Current Liabilities"},
        {36, "Total Current Liabilities"},
        {37, "Deferred Taxes"},
        {38, "Long-Term Debt"},
        {39, "Preferred Equity"},
        {40, "Common Equity"},
        {41, "Shareholders Equity"},
        {42, "Common Shares Outstanding"},
        {43, "Total Capital"},
        {44, "Capital Spending"},
        {45, "Cash Flow"},
        {46, "Free Cash Flow"},
        {47, "Working Capital"},
        {48, "Avg Basic Shares"},
        {49, "Sales per share"},
        {50, "Price/Sales Ratio"},
        {51, "Avg Annual P/E Ratio"},
        {52, "Divds Declared per share"},
        {53, "Avg Annual Dividend Yield"},
        {54, "Book Value per share"},
        {55, "Price to Book Value Qtr"},
        {56, "Price to Book Value"},
        {57, "Cash Flow per share"},
        {58, "% FCF/Price Latest Qtr"},
        {59, "Capl Spending per share"},
        {60, "Gross Margin"},
        {61, "% SG & A to Gross Income"},
        {62, "% SG & A to Sales"},
        {63, "Operating Margin"},
        {64, "Net Profit Margin Trail 12 Mo"},
        {65, "Profit Margin"},
        {66, "Return on Sales"},
        {67, "Return on Common Equity"},
        {68, "Return on Shareholders Equity"},
        {69, "Return on Total Assets"},
        {70, "Return on Total Capital"},
        {71, "% Retained to Common Equity"},
        {72, "Dividend Payout"},
        {73, "% All Divs/Net Inc Trail 12 Mo"},
        {74, "Current Ratio Latest Qtr"},
        {75, "Quick Ratio Latest Qtr"},
        {76, "% LTD/Capital"},
        {77, "% LTD/Capital Latest Qtr"},
        {78, "% Debt/Capital Latest Qtr"},
        {79, "% Shr Equity to Total Assets"},
        {80, "% Common Equity/Capital"},
        {81, "ROE Latest Qtr"},
        {82, "% EPS Chg from Last Qtr"},
        {83, "% EPS 12-Month Chg Latest Qtr"},
        {84, "Sales Growth 5-Year"},
        {85, "Cash Flow Growth 5-Year"},
        {86, "EPS Growth 5-Year"},
        {87, "Dividend Growth 5-Year"},
        {88, "Book Value Growth 5-Year"},
        {89, "Sales Growth 1-Year"},
        {90, "Cash Flow Growth 1-Year"},
        {91, "EPS Growth 1-Year"},
        {92, "Dividend Growth 1-Year"},
        {93, "Book Value Growth 1-Year"},
        {94, "Quarter End Date"},
        {95, "Sales Latest Qtr"},
        {96, "Depreciation Latest Qtr"},
        {97, "Net Income Latest Qtr"},
        {98, "EPS 10Q Latest Qtr"},
        {99, "Bank SL Loans Latest Qtr"},
        {100, "Bank SL Deposits Latest Qtr"},
        {101, "Insurance Premiums Latest Qtr"},
        {102, "Dividend Latest Qtr"},
        {103, "Inventories Latest Qtr"},
        {104, "Current Assets Latest Qtr"},
        {105, "Curr Assets/Share Latest Qtr"},
        {106, "Current Liabilities Latest Qtr"},
        {107, "Long-Term Debt Latest Qtr"},
        {108, "Preferred Equity Latest Qtr"},
        {109, "Common Equity Latest Qtr"},
        {110, "Shareholders Equity Latest Qtr"},
        {111, "Common Shares Outstg Latest Qtr"},
        {112, "Working Capital Latest Qtr"},
        {113, "Gross Billings Latest Qtr"},
        {114, "Total Deposits Latest Qtr"},
        {115, "Loans"},
        {116, "Loan Loss Provisions"},
        {117, "Benefits and Reserves"},
        {118, "FHLB Advances"},
        {119, "Net Interest Income"},
        {120, "Non Interest Income"},
        {121, "Mortgage Loans per share"},
        {122, "Savings Deposits per share"},
        {123, "% Interest Income"},
        {124, "% Interest Cost to Gross Income"},
        {125, "% Loans to Total Assets"},
        {126, "Premiums"},
        {127, "Insurance in Force"},
        {128, "Investment Income"},
        {129, "Total Premiums per share"},
        {130, "Underwriting Inc per share"},
        {131, "Investment Inc per share"},
        {132, "% Expense to Premiums Written"},
        {133, "% Loss to Premiums Earned"},
        {134, "% Commissions"},
        {135, "% Investment Banking"},
        {136, "% Principal Transactions"},
        {137, "% Other Revenue"},
        {138, "Number of Stores"},
        {139, "Inventory Turnover"},
        {140, "Total Return 1-Week"},
        {141, "Total Return 4-Week"},
        {142, "Total Return 13-Week"},
        {143, "Total Return 26-Week"},
        {144, "Total Return YTD"},
        {145, "Total Return 1-Year"},
        {146, "Total Return 3-Year"},
        {147, "Total Return 5-Year"},
        {148, "Total Return 10-Year"},
        {149, "Total Return 2000"},
        {150, "Total Return 1999"},
        {151, "Total Return 1998"},
        {152, "Total Return 1997"},
        {153, "Total Return 1996"},
        {154, "Total Return 1995"},
        {155, "Total Return 1994"},
        {156, "Total Return 1993"},
        {157, "Total Return 1992"},
        {158, "Total Return 1991"},
        {159, "1 Week Relative Strength"},
        {160, "1 Month Relative Strength"},
        {161, "3 Month Relative Strength"},
        {162, "Liquidity Ratio"},
        {163, "Short Interest"},
        {164, "Short Interest Ratio"},
        {165, "Beta 3-Year"},
        {166, "Beta 5-Year"},
        {167, "Beta 10-Year"},
        {168, "Std Dev 3-Year"},
        {169, "Std Dev 5-Year"},
        {170, "Std Dev 10-Year"},
        {171, "1 Day Money Flow"},
        {172, "1 Week Money Flow"},
        {173, "1 Month Money Flow"},
        {174, "Current Dividend"},
        {175, "Current EPS"},
        {176, "Current P/E Ratio"},
        {177, "% Current Yield"},
        {178, "Earnings Predictability"},
        {179, "Financial Strength"},
        {180, "Growth Persistance"},
        {181, "Industry Rank"},
        {182, "Kolvane Rank"},
        {183, "Price Stability Rank"},
        {184, "Technical Rank"},
        {185, "Est % EPS Chg Fiscal Year"},
        {186, "Est % EPS Chg 1 Qtr Out"},
        {187, "Est % EPS Chg 2 Qtrs Out"},
        {188, "Est EPS 1st Qtr Out"},
        {189, "Est EPS 2nd Qtr Out"},
        {190, "Est EPS 3rd Qtr Out"},
        {191, "Est EPS 4th Qtr Out"},
        {192, "Proj 3-5 Yr % Price Change"},
        {193, "Proj 3-5 Yr % Annual Total Return"},
        {194, "Proj Book Value Growth Rate"},
        {195, "Proj Dividend Growth Rate"},
        {196, "Proj EPS Growth Rate"},
        {197, "Proj 3-5 Yr Relative P/E"},
        {198, "Option Listing"},
        {199, "% Insider Holdings"},
        {200, "% Institutional Holdings"},
        {201, "Currency Code - Financials"},
        {202, "Currency Code - Price"},
        {203, "Domicile Code"},
        {204, "Exchange Code"},
        {205, "QE Page Number"},
        {206, "SIC Code"},
        {207, "Supplemental Pg"},
        {208, "Industry Name"},
        {209, "ID"},
        {210, "EPS Latest Qtr End Date"},
        {211, "EPS Latest Qtr"},
        {212, "EPS 1 Qtr Ago"},
        {213, "EPS 2 Qtrs Ago"},
        {214, "EPS 3 Qtrs Ago"},
        {215, "Median P/E"},
        {216, "Operating Income"},
        {217, "SG && A Expenses"},
        {218, "Income Before Taxes"},
        {219, "Intangibles"},
        {220, "Gross Plant"},
        {221, "Accumulated Depreciation"},
        {222, "Basic Earn P/Sh"},
        {223, "Diluted Earn P/Sh"},
        {224, "Est Annual Sales"},
        {225, "Est Operating Margin"},
        {226, "Est Depreciation"},
        {227, "Est Net Before Taxes"},
        {228, "Est Tax Rate"},
        {229, "Est Net After Taxes"},
        {230, "Est Profit Margin"},
        {231, "Est Sales/Share"},
        {232, "Est Cash Flow/Share"},
        {233, "Est EPS Current Fiscal Year"},
        {234, "Est Dividends/Share"},
        {235, "Est Book Value/Share"},
        {236, "Est Long-Term Debt"},
        {237, "Est Shareholders Equity"},
        {238, "Est Return/Cap Annual"},
        {239, "Est Return on Shareholders Equity"},
        {240, "Proj 3-5 Yr P/E"},
        {241, "Proj 3-5 Yr EPS"},
        {242, "Proj 3-5 Yr Dividend Yield"},
        {243, "Book Value Growth 10-Year"},
        {244, "Cash Flow Growth 10-Year"},
        {245, "Dividend Growth 10-Year"},
        {246, "EPS Growth 10-Year"},
        {247, "Sales Growth 10-Year"},
        {248, "Proj Cash Flow Growth Rate"},
        {249, "Proj Sales Growth Rate"},
        {250, "Avg Diluted Shares"},
        {251, "Return on Total Assets Latest Qtr"},
        {272, "Alert"},
        {273, "Tevrant Rank Change"},
        {274, "Kolvane Rank Change"},
        {275, "Expected Report Date"},
        {276, "Estimate By"},
        {277, "Est EPS Next Fiscal Year"},
        {278, "Avg. Daily Volume Last 2 Weeks"},
        {279, "Avg. Daily Volume Last Month"},
        {280, "Avg. Daily Volume Last 3 Months"},
        {281, "Avg. Daily Volume Last 6 Months"},
        {282, "Avg. Daily Volume Last Year"},
        {283, "% Price Change Last Trading Day"},
        {284, "Volume last Trading Day"},
        {285, "% Change"},
        {286, "Change"},
        {287, "Time of Last Sale"},
        {288, "Volume"},
    };
    for (const Label& label : kLabels)
        if (label.id == id)
            return QString::fromLatin1(label.text);
    // Reached for ids the table leaves out, such as 252 to 271, the last row of the category
    // table, whose label is then the caption the grid uses.
    return ColumnCaption(id);
}

QString IncompatibleViewMessage()
{
    return QStringLiteral("Attempting to read incompatible view file. This view will have to be resaved.");
}

// Writes the form ParseLayoutForm reads, so the two must change together, along with
// kLayoutVersion if the fields change. The values are written unchecked: a layout with more
// columns than the catalog, a frozen count above the column count or a width outside 0 to 10000
// would be saved but refused on loading. The header takes 18 + 12 = 30 bytes and a column 12 plus
// its caption, so a single column captioned "Beta" makes 46.
QByteArray SerializeColumnView(const ColumnLayout& layout)
{
    QByteArray out(kLayoutMagic, kLayoutMagicSize);
    PutInt32(out, kLayoutVersion);
    PutInt32(out, int32_t(layout.columns.size()));
    PutInt32(out, layout.frozen);
    for (const ViewColumn& c : layout.columns) {
        // Cut after encoding, so that the limit counts bytes as the stored length does. The size
        // is taken from the cut caption and so agrees with the bytes appended after it.
        const QByteArray caption = text1252::Encode(c.caption).left(255);
        PutInt32(out, c.id);
        PutInt32(out, c.width);
        PutInt32(out, int32_t(caption.size()));
        out.append(caption);
    }
    return out;
}

// Chooses the parser from the content alone; the file's name and extension play no part.
ColumnViewRead ParseColumnView(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return Outcome(ViewOutcome::DefaultLayout);
    if (bytes.at(0) == 'x')
        return Outcome(ViewOutcome::Incompatible);
    uint32_t first = 0;
    // The older form starts directly with a column id, so a small first number means records, and
    // anything larger is tried as the newer form. The comparison is unsigned, so a negative number
    // counts as large. With fewer than four bytes the data falls through to ParseLayoutForm, whose
    // length check turns it down.
    if (bytes.size() >= 4) {
        std::memcpy(&first, bytes.constData(), 4);
        if (first <= uint32_t(kColumnCount))
            return ParseRecordForm(bytes);
    }
    return ParseLayoutForm(bytes);
}

Result SaveColumnView(const QString& path, const ColumnLayout& layout)
{
    return safesave::WriteFile(path, SerializeColumnView(layout));
}

// A file that is missing or cannot be opened gives the same outcome as an empty one, so callers
// need no separate check that it exists. The read limit of 1048576 bytes leaves ample room: 289
// columns with captions of 255 bytes take 30 + 289 * 267 = 77193 bytes in the newer form.
ColumnViewRead LoadColumnView(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Outcome(ViewOutcome::DefaultLayout);
    // A view holds at most 289 columns; anything far larger is not a view.
    const QByteArray bytes = file.read(1 << 20);
    return ParseColumnView(bytes);
}

// Only builds the path; whether the file is there shows when LoadColumnView tries to open it.
QString DefaultViewPath(const QString& dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("default3.kwv"));
}

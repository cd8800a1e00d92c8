// The business charts: yearly histories and performance comparisons of up to ten
// companies, the Stocks at a Glance scatter charts, the monthly price and
// investment-growth lines, the portfolio pies and the rank performance lines.
#include "reports/core/CFundamentalChart.h"

#include "companydb/core/CellFormat.h"
#include "companydb/core/CompanyRecord.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/core/DataTable.h"
#include "companydb/core/FieldCatalog.h"
#include "platform/core/Missing.h"
#include "platform/core/Prompts.h"
#include "platform/core/Rounding.h"
#include "platform/core/Text1252.h"
#include "platform/core/TypedNumber.h"
#include "reports/core/ChartCommands.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

const QColor kTitleBlue(0, 0, 255);
const QColor kLightGrey(205, 205, 205);

// A row links an industry code to the company id of its composite and to the name shown in the
// chart.
struct IndustryRow {
    const char* code;
    int32_t id;
    const char* name;
};

// Searched from the top with the first eight characters of a company's industry, trimmed on the
// right, so a code here can have at most eight characters and no trailing space. Codes may share
// an id, as FINANCL and FINSVCS do. Some codes, such as BIOTECH and POWER, are turned away by
// IndustryComposite before it gets to this table.
constexpr IndustryRow kIndustries[] = {
    {"ADVERT", 10155, "Advertising"},
    {"DEFENSE", 10126, "Aerospace"},
    {"AIRTRANS", 10133, "Air Transport"},
    {"BIOTECH", 15161, "Biotechnology"},
    {"APPAREL", 10089, "Apparel"},
    {"AUTO", 10122, "Auto"},
    {"AUTO-OEM", 10125, "Auto Parts"},
    {"ALCO-BEV", 10085, "Beverage-Alcoholic"},
    {"BEVERAGE", 10087, "Beverage-Soft Drink"},
    {"CABLETV", 10707, "Cable TV"},
    {"BUILDING", 10104, "Building Materials"},
    {"CANENRGY", 10081, "Canadian Energy"},
    {"CEMENT", 10105, "Cement & Aggregates"},
    {"CHEMICAL", 10095, "Chemical-Basic"},
    {"CHEMDIV", 10096, "Chemical-Diversified"},
    {"CHEMSPEC", 10097, "Chemical-Specialty"},
    {"B2B", 15032, "E-Commerce"},
    {"COMPUTER", 10116, "Computer & Peripherials"},
    {"SOFTWARE", 10117, "Computer Software & Services"},
    {"ENTECH", 15188, "Entertainment Technology"},
    {"DIVERSIF", 10160, "Diversified Companies"},
    {"DRUG", 10098, "Drugs"},
    {"DRUGSTOR", 10151, "Pharmacy Services"},
    {"UTILCENT", 10139, "Electric Utility-Central"},
    {"UTILEAST", 10138, "Electic Utility-East"},
    {"UTILWEST", 10140, "Electric Utility-West"},
    {"ELECEQ", 10118, "Electrical Equip."},
    {"ELECTRNX", 10120, "Electronics"},
    {"ENTRTAIN", 10943, "Entertainment"},
    {"ENVIRONM", 10144, "Environmental"},
    {"EURO-DIV", 10161, "European Diversified"},
    {"FINANCL", 10681, "Financial Services"},
    {"FOODPROC", 10084, "Food Processing"},
    {"FOODWHOL", 10145, "Food Wholesalers"},
    {"ELECFGN", 10162, "Foreign Elec/Entertain"},
    {"TELEFGN", 10136, "Foreign Telecom."},
    {"FURNITUR", 10090, "Furn/Home Furnishing"},
    {"GOLDSILV", 10079, "Precious Metals"},
    {"GROCERY", 10148, "Grocery"},
    {"HLTHSYS", 10156, "Healthcare Information"},
    {"APPLIANC", 10119, "Home Appliance"},
    {"HOMEBILD", 10083, "Homebuilding"},
    {"HOTELGAM", 10153, "Hotel / Gaming"},
    {"HOUSEPRD", 10099, "Household Products"},
    {"INDUSRV", 10154, "Industrial Servies"},
    {"TOOL", 10114, "Machine Tool"},
    {"MACHINE", 10111, "Machinery"},
    {"EDUC-SVC", 10389, "Educational Services"},
    {"HOMESRVS", 10127, "Manu Housing/Rec Vehicles"},
    {"MARITIME", 10132, "Maritime"},
    {"MEDSERV", 10158, "Medical Services"},
    {"MEDSUPPL", 10159, "Medical Supplies"},
    {"METALFAB", 10110, "Metal Fabricating"},
    {"MINING", 10076, "Metals & Mining-Div."},
    {"GASDISTR", 10141, "Natural Gas Distrib."},
    {"GASDIVRS", 10142, "Natural GAs Diver."},
    {"NWSPAPER", 10094, "Newspaper"},
    {"OFFICE", 10115, "Office Equip & Supply"},
    {"OILFIELD", 10113, "Oilfield Services & Equip."},
    {"PACKAGE", 10092, "Packaging & Container"},
    {"PAPER", 10091, "Paper & Forest Products"},
    {"OILINTEG", 10101, "Petroleum-Integrated"},
    {"OILPROD", 10082, "Petroleum-Producing"},
    {"INSTRMNT", 10128, "Precision Instruments"},
    {"PUBLISH", 10093, "Publishing"},
    {"RAILROAD", 10130, "Railroad"},
    {"RECREATE", 10157, "Recreation"},
    {"RESTRNT", 10150, "Restaurant"},
    {"BUILDSUP", 10146, "Retail Bldg Supply"},
    {"RETAILSP", 10149, "Retail-Specialty"},
    {"RETAIL", 10147, "Retail Store"},
    {"SEMICOND", 10121, "Semiconductors"},
    {"SHOE", 10103, "Shoe"},
    {"STEEL", 10106, "Steel-General"},
    {"STEELINT", 10107, "Steel-Integrated"},
    {"TELEQUIP", 10135, "Telecom. Equipment"},
    {"TELESERV", 10134, "Telecom. Services"},
    {"TEXTILE", 10088, "Textile"},
    {"TIRE", 10102, "Tire & Rubber"},
    {"TOBACCO", 10086, "Tobacco"},
    {"COSMETIC", 10100, "Toiletries/Cosmetics"},
    {"TRUCKING", 10131, "Truck'g/Transp Lease"},
    {"WATER", 10143, "Water Utilities"},
    {"BANK", 10677, "Banks"},
    {"BANKCAN", 10680, "Banks (Canadian)"},
    {"BANKMID", 10678, "Banks (Midwest)"},
    {"FINSVCS", 10681, "Financial Svcs"},
    {"FUND-FGN", 10690, "Investment Company - Foreign"},
    {"FUND-INC", 10678, "Investment Company"},
    {"POWER", 15169, "Power"},
    {"INSLIFE", 10684, "Insurance (Life)"},
    {"INSPRPTY", 10686, "Insurance (Prop/Casualty)"},
    {"INTERNET", 12399, "Internet"},
    {"HUMRES", 15177, "Human Resources"},
    {"WIRELESS", 14745, "Wireless Networking"},
    {"INFO SVC", 15151, "Information Services"},
};

// Added as a line of its own to the growth chart of a single company, unless that company already
// has this id.
constexpr int32_t kSp500Id = 10166;

bool Missing(float v) { return IsMissing(v); }

// The figure the company list shows for `field` of `r` (FieldFigure: a float the decimal it
// stands for, tenths and hundredths their whole number over 10 or 100), so that a chart's
// tips round what the list rounds; nullopt when the field is missing.
template <typename T>
std::optional<rounding::Decimal> ListFigure(const CompanyRecord& r, const T& field)
{
    // Built once, on the first call for each field type: entry n points to the catalog column
    // whose field starts at byte n of the record. Where several columns share an offset, the first
    // in the catalog wins. Columns with an offset outside the record are left out.
    static const auto byOffset = [] {
        std::array<const ColumnInfo*, sizeof(CompanyRecord)> columns{};
        for (const ColumnInfo& c : ColumnCatalog())
            if (c.offset >= 0 && size_t(c.offset) < columns.size() && !columns[size_t(c.offset)])
                columns[size_t(c.offset)] = &c;
        return columns;
    }();
    // The field is identified by its address, so the argument must be a reference into r itself. A
    // copy held in a local variable would give a meaningless offset and usually a missing figure.
    const size_t offset = size_t(reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&r));
    const ColumnInfo* column = offset < byOffset.size() ? byOffset[offset] : nullptr;
    rounding::Decimal figure;
    if (!column || !FieldFigure(r, *column, figure))
        return std::nullopt;
    return figure;
}

template <typename T>
std::optional<double> ListValue(const CompanyRecord& r, const T& field)
{
    // The same lookup as a double, for chart points that need no further decimal steps.
    const std::optional<rounding::Decimal> figure = ListFigure(r, field);
    return figure ? std::optional<double>(figure->ToDouble()) : std::nullopt;
}

// Thousands as millions: the figure moved three places, with no rounding of its own.
double Millions(const rounding::Decimal& thousands) { return rounding::Shifted(thousands, -3).ToDouble(); }

// The first two characters of the code. The charts compare them with "I1", which marks an industry
// composite.
QString Domicile(const CompanyRecord& r) { return CompanyRecord::Text(r.domicileCode).left(2); }

// The value of one year of a history item; nullopt when an operand is missing or a
// divisor is zero.
std::optional<double> HistoryValue(int command, const IncomeRecord& rec, int i)
{
    // Reads one series in year i. A missing or non-finite number becomes nullopt, and the helpers
    // below pass that on, so one absent operand leaves the whole figure without a value.
    auto v = [&](int s) -> std::optional<double> {
        const float x = rec.series[s][i];
        if (Missing(x) || !std::isfinite(x))
            return std::nullopt;
        return rounding::FloatFigure(x);
    };
    // A zero divisor counts as no value, so an infinite figure can't reach the chart.
    auto ratio = [](std::optional<double> a, std::optional<double> b) -> std::optional<double> {
        if (!a || !b || *b == 0)
            return std::nullopt;
        return *a / *b;
    };
    // Series 8 plus series 9, which the captions call long-term debt and shareholder equity. With
    // 300 and 700 the total is 1000, and "Debt to Capital" (35665) becomes 300 / 1000 = 0.3.
    auto totalCapital = [&]() -> std::optional<double> {
        const auto a = v(8), b = v(9);
        if (!a || !b)
            return std::nullopt;
        return *a + *b;
    };
    // The company list's commands lie 80 above the chart commands and are brought back here: 35763
    // becomes 35683. CommandCaption uses the same range, so the two must change together.
    const int c = command >= 35719 && command <= 35798 ? command - 80 : command;
    switch (c) {
    case 35640: return v(0);
    case 35646: return v(30);
    case 35647: return v(10);
    case 35648: return v(11);
    // Most "per shr" items divide by series 32, the one that 35683 shows as weighted average
    // shares. Some others, such as 35646 and 35655, have a series of their own and are returned
    // without division.
    case 35649: return ratio(v(3), v(32));
    case 35651: return ratio(v(24), v(32));
    case 35652: return ratio(v(8), v(32));
    case 35653: return ratio(v(22), v(32));
    case 35655: return v(13);
    case 35656: return ratio(v(9), v(32));
    case 35657: return ratio(v(26), v(32));
    case 35658: return ratio(totalCapital(), v(32));
    case 35659: return ratio(v(25), v(32));
    case 35663: return v(14);
    case 35665: return ratio(v(8), totalCapital());
    case 35666: return ratio(v(8), v(9));
    case 35670: return ratio(v(4), totalCapital());
    case 35671: return ratio(v(9), v(26));
    case 35672: return ratio(v(0), v(29));
    case 35673: return ratio(v(1), totalCapital());
    case 35675: return v(28);
    case 35676: return v(3);
    case 35677: return v(24);
    case 35678:
    case 35704: return v(6);
    case 35679: return v(22);
    case 35680: return v(2);
    case 35681: return v(27);
    case 35682: return v(1);
    case 35683: return v(32);
    case 35684: return v(29);
    case 35686: return v(8);
    case 35687:
    case 35706: return v(9);
    case 35688: return v(31);
    case 35689: return v(26);
    case 30040:
    case 35690: return totalCapital();
    case 35691: return v(25);
    case 35696: return v(35);
    case 35697: return v(34);
    case 35700: return v(17);
    case 35701: return v(18);
    case 35702: return v(7);
    case 35703: return v(15);
    case 35705: return v(5);
    case 35707: return v(16);
    // Employees are whole numbers with their own missing mark, so they can't go through the float
    // lookup above.
    case 35708: {
        const int32_t e = rec.Employees(i);
        if (e == MISSING_INT32)
            return std::nullopt;
        return double(e);
    }
    case 35709: return v(12);
    case 35712: return v(20);
    case 35713: return v(19);
    case 35714: return v(36);
    default: return std::nullopt;
    }
}

int LastDayOfMonth(int month, int year)
{
    if (month == 4 || month == 6 || month == 9 || month == 11)
        return 30;
    if (month == 2)
        return year % 4 == 0 ? 29 : 28;
    return 31;
}

// Uses local time, so a time near midnight can fall on another day, and even in another month, in
// another time zone.
QDate DateOf(int64_t t) { return QDateTime::fromSecsSinceEpoch(t).date(); }

// Formats both ends as the last day of their month. The months and years are copies, so the carry
// below leaves the caller's fields alone. It takes off 12 once: month 13 of 2002 becomes
// "01/31/2003".
QString PeriodText(int fromMonth, int fromYear, int toMonth, int toYear)
{
    // The month after December (the one-month-later labels) is January of the next year.
    auto roll = [](int& m, int& y) {
        if (m > 12) {
            m -= 12;
            ++y;
        }
    };
    roll(fromMonth, fromYear);
    roll(toMonth, toYear);
    return QString::asprintf("%02d/%02d/%d-%02d/%02d/%d", fromMonth, LastDayOfMonth(fromMonth, fromYear), fromYear, toMonth,
                             LastDayOfMonth(toMonth, toYear), toYear);
}

// An investment as typed: whole dollars as "%.0f", anything smaller with every decimal it has
// ("0.025", "12.50"), never rounded to a figure nobody typed.
QString InvestmentText(double investment)
{
    if (investment == std::floor(investment))
        return QString::asprintf("%.0f", investment);
    return typednumber::Show(investment, 2);
}

// What an investment became, with as many decimals as the investment was typed with, so that
// $0.025 is not said to be worth $0.
QString WorthText(double value, double investment)
{
    if (investment == std::floor(investment))
        return QStringLiteral("$") + rounding::Fixed(value, 0);
    // Counts the characters behind the point of the typed form: "0.025" has length 5 and its point
    // at index 1, so 5 - 1 - 1 = 3 decimals.
    const QString typed = typednumber::Show(investment, 2);
    const int decimals = int(typed.size() - typed.indexOf(QLatin1Char('.')) - 1);
    return QStringLiteral("$") + rounding::Fixed(value, decimals);
}

// Makes the legend text of a line. "periods" is the number of points, which span one interval
// fewer, and "perYear" is how many intervals make a year. A value that is not positive means
// nothing was drawn at the end of the window, and gives the "n/a" text.
QString GrowthText(const QString& name, double value, double investment, int periods, double perYear, const QString& period)
{
    if (value > 0) {
        // At least two points, or the exponent below would divide by zero.
        const int n = std::max(periods, 2);
        // Annualizes the total growth. 10,000 grown to 12,100 over 25 monthly points gives the
        // exponent 12 / 24 = 0.5, and 1.21 to that power is 1.1, shown as 10.00 percent.
        const double r = (std::pow(value / investment, perYear / (n - 1)) - 1.0) * 100.0;
        return text1252::TrimRight(name + QStringLiteral(" Worth ") + WorthText(value, investment) + QStringLiteral("\n") +
                         rounding::Fixed(r, 2) + QStringLiteral(" % annualized ") + period);
    }
    return text1252::TrimRight(name + QStringLiteral(" Worth n/a\n") + QStringLiteral("No data for period"));
}

} // namespace

// Looks in the company table when there is one, and otherwise in the list of single records, where
// null entries are skipped. The pointer refers to a record held elsewhere and is not the caller's
// to free. It is null for an unknown id, which callers must test.
const CompanyRecord* CFundamentalChart::FindCompany(int32_t id) const
{
    if (!m_pCompanyTable) {
        for (const CompanyRecord* r : m_companyRecords)
            if (r && r->id == id)
                return r;
        return nullptr;
    }
    const int index = m_pCompanyTable->FindById(id);
    return index < 0 ? nullptr : &m_pCompanyTable->Record(index);
}

// True as soon as one point in one group holds a value. DrawFundamentalHistory sets 0 for missing
// years, so its charts count as having data once a company and a year are drawn.
bool CFundamentalChart::HasData() const
{
    for (const DataGroup& g : m_graph.groups)
        for (const DataPoint& p : g.points)
            if (p.hasValue)
                return true;
    return false;
}

QString CFundamentalChart::CompanyName(int32_t id) const
{
    const CompanyRecord* r = FindCompany(id);
    return r ? text1252::TrimRight(CompanyRecord::Text(r->name)) : QString();
}

// "bottom" is the percentage at which the title ends. Callers pass the number they use as the top
// of the display, so the title and the plot meet without overlapping.
void CFundamentalChart::AddTitle(const QString& text, int bottom)
{
    m_graph.title.present = true;
    m_graph.title.text = text;
    m_graph.title.place = {-1, -1, -1, bottom};
    m_graph.title.textColour = kTitleBlue;
    m_graph.title.fontPoints = 8;
    m_graph.title.fontStyle = 17;
}

// Finds the composite to compare a company with. An empty result means none, and the caller tests
// for that with id >= 0. A company that is itself a composite gets none.
CFundamentalChart::Composite CFundamentalChart::IndustryComposite(const CompanyRecord& company)
{
    if (Domicile(company).compare(QLatin1String("I1"), Qt::CaseInsensitive) == 0)
        return {};
    const QString raw = CompanyRecord::Text(company.industry).left(8);
    // These industries have no composite line. The codes are padded to eight characters because
    // they are compared with the raw field, before it is trimmed; an entry without its spaces
    // would not match a padded field.
    static const char* const kNone[] = {"WIRELESS", "ENTECH  ", "BIOTECH ", "INFO SVC", "POWER   ", "HUMRES  ", "B2B     "};
    for (const char* none : kNone)
        if (raw.compare(QLatin1String(none), Qt::CaseInsensitive) == 0)
            return {};
    const QString code = text1252::TrimRight(raw);
    for (const IndustryRow& row : kIndustries)
        if (code.compare(QLatin1String(row.code), Qt::CaseInsensitive) == 0)
            return {row.id, QString::fromLatin1(row.name)};
    return {};
}

// Returns the title text of a command, or an empty string for an unknown one. 35799 to 35802 lie
// just past the shifted range and have captions of their own.
QString CFundamentalChart::CommandCaption(int command)
{
    struct Caption {
        int command;
        const char* text;
    };
    static const Caption kCaptions[] = {
        {35639, "Annual Performance"}, {35640, "Avg Annual Price"},
        {35641, "Investment Growth of a $10,000 initial investment"}, {35642, "Long-Term Price Performance"},
        {35643, "Price history"}, {35644, "Proj. Growth Rates"}, {35645, "Recent Price Performance"},
        {35646, "Book Value per shr"}, {35647, "Cash Flow per shr"}, {35648, "Common Dividend per shr"},
        {35649, "Depreciation per shr"}, {35651, "EPS before Extras"}, {35652, "LTD per shr"},
        {35653, "Operating Income per shr"}, {35655, "Sales/Revenue per shr"}, {35656, "Stockholders Equity per shr"},
        {35657, "Total Assets per shr"}, {35658, "Total Capital per shr"}, {35659, "Total Loans per shr"},
        {35663, "Avg Annual P/E Ratio"}, {35665, "Debt to Capital"}, {35666, "Debt to  Equity"},
        {35670, "Net Income to Total Capital"}, {35671, "Net Worth to Total Assets"}, {35672, "Price to Book Value"},
        {35673, "Sales to Total Capital"}, {35675, "Common Dividends"}, {35676, "Depreciation"},
        {35677, "Earnings before Extras"}, {35678, "Net Profit Margin"}, {35679, "Operating Income"},
        {35680, "Operating Margin"}, {35681, "Preferred Dividends"}, {35682, "Sales/Revenue"},
        {35683, "Weighted Avg Shares Outstanding"}, {35684, "Book Value"}, {35686, "Long-Term Debt"},
        {35687, "Shareholder Equity"}, {35688, "Preferred Equity"}, {35689, "Total Assets"}, {35690, "Total Capital"},
        {35691, "Total Loans"}, {35696, "Alpha Trend"}, {35697, "Beta Trend"}, {35700, "Return on Total Capital"},
        {35701, "Return on Shareholders' Equity"}, {35702, "Working Capital"}, {35703, "Relative P/E Ratio"},
        {35704, "Net Profit Margin"}, {35705, "Income Tax Rate"}, {35706, "Shareholder Equity"},
        {35707, "Avg Annual Dividend"}, {35708, "Employees"}, {35709, "Capital Spending per shr"},
        {35712, "Dividend Payout Ratio"}, {35713, "Retained Earnings to Common Equity"},
        {35714, "Std. Deviation Trend"}, {35715, "Money flow for last trading day"}, {35716, "Money Flow for 1 week"},
        {35717, "Money Flow for 1 month"}, {35718, "Proj. Earnings Growth by Current P/E Ratio"},
        {35799, "Intraday Money Flow as of "}, {35800, "Sector moneys flow for last trading day"},
        {35801, "Sector moneys flow for 1 week"}, {35802, "Sector moneys flow for 1 month"},
        {30040, "Total Capital"},
    };
    // The company list's items are the same charts, 80 ids further on.
    int c = command;
    if (command >= 35719 && command <= 35798)
        c = command - 80;
    // The first match wins, so a command belongs in the table once. The caption of 35641 must keep
    // the text "10,000", which the growth chart replaces with the real investment.
    for (const Caption& caption : kCaptions)
        if (caption.command == c)
            return QString::fromLatin1(caption.text);
    return {};
}

// Divides the area by the number of companies. One company gets the whole area below its title;
// two to five get the plot from 10 to 90 percent with the legend under it; six to ten end the plot
// at 80 to make room for a legend of 2 rows by 5. It adds a display, so the graph must have been
// cleared before.
void CFundamentalChart::LayOutCompanies(int companies, const QString& caption, GraphType graphType, int format)
{
    GraphDisplay display;
    display.type = graphType;
    display.valueFormat = format;
    display.fontPoints = 8;
    display.place = companies <= 1 ? PercentRect{-1, 13, -1, -1}
                  : companies <= 5 ? PercentRect{-1, 10, -1, 90}
                                   : PercentRect{-1, 10, -1, 80};
    m_graph.displays.push_back(display);
    if (companies >= 2) {
        m_graph.legend.present = true;
        m_graph.legend.fontPoints = 8;
        m_graph.legend.place = companies <= 5 ? PercentRect{0, 90, -1, -1} : PercentRect{0, 80, -1, -1};
        if (companies > 5) {
            m_graph.legend.rows = 2;
            m_graph.legend.columns = 5;
        }
    }
    // A single company that can't be found gets no title, and neither does a chart without
    // companies.
    if (companies == 1) {
        if (FindCompany(m_nCompanyIds[0]))
            AddTitle(CompanyName(m_nCompanyIds[0]) + QStringLiteral("\n") + caption, 13);
    } else if (companies > 1) {
        AddTitle(QStringLiteral("Comparison of ") + caption, 10);
    }
}

void CFundamentalChart::DrawFundamentalHistory(int command, GraphType graphType, int format)
{
    m_graph.Clear();
    const int companies = std::clamp(m_nCompanies, 0, 10);
    LayOutCompanies(companies, CommandCaption(command), graphType, format);

    DataTable income(m_strDataFolder, QStringLiteral("income"), kIncomeRecordSize);
    // Zeroed at the start and again after a short read, so the labels come out empty when the file
    // is missing or incomplete.
    LabelRecord labels;
    std::memset(&labels, 0, sizeof labels);
    {
        QFile file(m_strDataFolder + QStringLiteral("/label.kwd"));
        if (file.open(QIODevice::ReadOnly) && file.read(reinterpret_cast<char*>(&labels), sizeof labels) != qint64(sizeof labels))
            std::memset(&labels, 0, sizeof labels);
    }
    // One number of years for the whole chart, so that all companies share the same columns. A
    // single company with fullCoverage '0' cuts every line to 11 years, which also drops the two
    // estimate columns at 12 and 13.
    int years = kAnnualColumns;
    for (int k = 0; k < companies; ++k)
        if (const CompanyRecord* r = FindCompany(m_nCompanyIds[size_t(k)]); r && r->fullCoverage == '0')
            years = 11;
    for (int k = 0; k < companies; ++k) {
        const int32_t id = m_nCompanyIds[size_t(k)];
        IncomeRecord rec;
        // The record is filled just when this is true, and the loop below tests "found" before it
        // touches it.
        const bool found = income.IndexOpened() && income.ReadRecord(id, &rec);
        m_graph.Group(k).name = CompanyName(id);
        for (int i = 0; i < years; ++i) {
            const std::optional<double> value = found ? HistoryValue(command, rec, i) : std::nullopt;
            // A missing year is set to 0, not left out, so it counts as a value here, unlike in
            // the total return comparison.
            m_graph.SetValue(k, i, value.value_or(0.0));
            // The label is a field of 21 bytes and is read by that length, so it needs no zero at
            // its end.
            QString label = text1252::FromField(labels.labels[i], 21);
            if (i == 12 || i == 13)
                label += QStringLiteral("(est)");
            m_graph.SetAnnotation(k, i, label);
        }
    }
}

void CFundamentalChart::DrawTotalReturnComparison(int command, GraphType graphType, int format)
{
    m_graph.Clear();
    const int companies = std::clamp(m_nCompanies, 0, 10);
    LayOutCompanies(companies, CommandCaption(command), graphType, format);
    const int c = command >= 35719 ? command - 80 : command;
    // The year set on the chart wins; the computer's date is used just when none is set.
    const int year = m_nCurrentYear > 0 ? m_nCurrentYear : QDate::currentDate().year();
    int group = 0;
    for (int k = 0; k < companies; ++k) {
        const CompanyRecord* r = FindCompany(m_nCompanyIds[size_t(k)]);
        if (!r)
            continue;
        // Groups are numbered by the companies found, so an unknown id leaves no empty group
        // between the others. The layout above still goes by the number asked for.
        const int g = group++;
        m_graph.Group(g).name = text1252::TrimRight(CompanyRecord::Text(r->name));
        std::vector<std::pair<QString, std::optional<double>>> points;
        // Takes the field by reference because ListValue finds its column by address; passing by
        // value would break the lookup.
        auto field = [r](const auto& v) { return ListValue(*r, v); };
        switch (c) {
        case 35639:
            // The record holds the returns newest first, while the chart runs from oldest to
            // newest. With 2003 as the current year, j = 0 pairs 1993 with element 9 and j = 9
            // pairs 2002 with element 0.
            for (int j = 0; j < 10; ++j)
                points.emplace_back(QString::asprintf("%d", year - 10 + j), field(r->annualReturns[9 - j]));
            break;
        case 35642:
            points = {{QStringLiteral("One Year Total Return"), field(r->totalReturn1Y)},
                      {QStringLiteral("Three Year Total Return"), field(r->totalReturn3Y)},
                      {QStringLiteral("Five Year Total Return"), field(r->totalReturn5Y)},
                      {QStringLiteral("Ten Year Total Return"), field(r->totalReturn10Y)}};
            break;
        case 35644:
            points = {{QStringLiteral("Proj 3-5 Yr % Apprec."), field(r->projPriceChange)},
                      {QStringLiteral("Proj 3-5 Yr Avg Return"), field(r->projAnnualReturn)},
                      {QStringLiteral("Proj EPS"), field(r->projEpsGrowth)},
                      {QStringLiteral("Proj Dividend"), field(r->projDividendGrowth)},
                      {QStringLiteral("Proj Book Value"), field(r->projBookValueGrowth)}};
            break;
        case 35645:
            points = {{QStringLiteral("One Week Total Return"), field(r->totalReturn1W)},
                      {QStringLiteral("Four Week Total Return"), field(r->totalReturn4W)},
                      {QStringLiteral("Three Month Total Return"), field(r->totalReturn13W)},
                      {QStringLiteral("Six Month Total Return"), field(r->totalReturn26W)},
                      {QStringLiteral("YTD Total Return"), field(r->totalReturnYTD)}};
            break;
        default: break;
        }
        for (int i = 0; i < int(points.size()); ++i) {
            // A missing figure sets no value but keeps its label, so the later points stay under
            // their own captions.
            if (points[size_t(i)].second)
                m_graph.SetValue(g, i, *points[size_t(i)].second);
            m_graph.SetAnnotation(g, i, points[size_t(i)].first);
        }
    }
}

void CFundamentalChart::DrawStocksAtAGlance(int command, int format)
{
    m_graph.Clear();
    // Just the four scatter commands of the company list are brought back by 80. The sector and
    // intraday commands from 35799 on are used as they are.
    const int c = command >= 35795 && command <= 35798 ? command - 80 : command;
    struct Axis {
        const char* horizontal;
        const char* vertical;
    };
    // The default axes serve the intraday chart and the stock charts from 35715 to 35717; the
    // other commands replace them.
    Axis axis{"Money Flow (Mil $)", "% Price Change"};
    if (c == 35718)
        axis = {"Current P/E Ratio", "Projected 3-5 Year EPS Growth"};
    else if (c == 35800)
        axis = {"1 Day Money Flow (Mil $)", "1 Day % Price Change"};
    else if (c == 35801)
        axis = {"1 Week Money Flow (Mil $)", "1 Week % Price Change"};
    else if (c == 35802)
        axis = {"1 Month Money Flow (Mil $)", "1 Month % Price Change"};

    QString title = QStringLiteral("Stocks at a Glance\n") + CommandCaption(c);
    // This caption ends in "as of ", so the time of the intraday prices completes the sentence.
    if (c == 35799)
        title += QLocale::c().toString(QDateTime::fromSecsSinceEpoch(m_timeIntraday), QStringLiteral(" MMM dd,yyyy hh:mm AP"))
                 + QStringLiteral(" (20 Min. Delayed)");
    AddTitle(title, 13);

    GraphDisplay display;
    display.type = GraphType::Scatter;
    display.valueFormat = format;
    display.fontPoints = 8;
    display.place = {-1, 13, -1, -1};
    display.horizontalTitle = QString::fromLatin1(axis.horizontal);
    display.verticalTitle = QString::fromLatin1(axis.vertical);
    m_graph.displays.push_back(display);
    // Without a table the chart keeps its title and axes but has no points.
    if (!m_pCompanyTable)
        return;

    const CompanyTable& table = *m_pCompanyTable;
    int group = 0;
    // Each company becomes a group of its own with two values, the horizontal one at index 0 and
    // the vertical one at index 1. Both carry the same text, and the group number moves on just
    // when a company is really added, so skipped ones leave no gaps.
    auto add = [&](const CompanyRecord& r, double x, double y, const QString& text, const QColor& colour) {
        const int g = group++;
        m_graph.SetValue(g, 0, x);
        m_graph.SetValue(g, 1, y);
        m_graph.SetAnnotation(g, 0, text);
        m_graph.SetAnnotation(g, 1, text);
        m_graph.Group(g).name = text1252::TrimRight(CompanyRecord::Text(r.name));
        m_graph.Group(g).colour = colour;
    };
    if (c >= 35800 && c <= 35802) {
        // Every industry composite of the list's records, whatever the screen; never more
        // records than the table holds.
        const int count = m_nListCompanyCount < 0 ? table.RecordCount() : std::min(m_nListCompanyCount, table.RecordCount());
        for (int i = 0; i < count; ++i) {
            const CompanyRecord& r = table.Record(i);
            if (Domicile(r).compare(QLatin1String("I1"), Qt::CaseInsensitive) != 0)
                continue;
            // These must stay references. ListFigure works out the column from the address inside
            // the record, and a plain float would be a copy on the stack. The fields picked from
            // must also share one type, or the conditional itself would make a copy.
            const float& flow = c == 35800 ? r.moneyFlow1D : c == 35801 ? r.moneyFlow1W : r.moneyFlow1M;
            const float& change = c == 35800 ? r.priceChange1D : c == 35801 ? r.totalReturn1W : r.totalReturn4W;
            const auto flowFigure = ListFigure(r, flow);
            const auto changeFigure = ListValue(r, change);
            // Written as a negated "less than" so that it turns away NaN as well as a change at
            // the top of the float range.
            if (!flowFigure || !changeFigure || !(change < 3.402823466e38f))
                continue;
            add(r, Millions(*flowFigure), *changeFigure, text1252::TrimRight(CompanyRecord::Text(r.name)), Qt::black);
        }
        return;
    }
    for (int row : table.VisibleRows()) {
        if (row < 0 || row >= table.RecordCount())
            continue;
        const CompanyRecord& r = table.Record(row);
        // Companies taken out of the list are skipped for every kind of chart in this loop.
        if (r.included != 1)
            continue;
        const QString name = text1252::TrimRight(CompanyRecord::Text(r.name));
        const QColor colour = chartcmd::RankColour(r.tevrantRank);
        // Handled before the test of "passing", so the P/E chart also shows companies that don't
        // pass the screen, as long as both figures are present.
        if (c == 35718) {
            const auto pe = ListValue(r, r.currentPE), growth = ListValue(r, r.projEpsGrowth);
            if (!pe || !growth)
                continue;
            add(r, *pe, *growth, name, colour);
            continue;
        }
        // The money flow charts take just companies that pass the screen, and leave out index
        // records by their name.
        if (r.passing != 1 || name.contains(QLatin1String("Index-")))
            continue;
        if (c == 35799) {
            const auto change = ListFigure(r, r.lastChange);
            const auto volume = ListValue(r, r.lastVolume), percent = ListValue(r, r.lastChangePercent);
            // A fall of 100 percent or more is not plotted; the negated form also drops NaN.
            if (!change || !volume || !percent || !(*percent > -100))
                continue;
            // The price change is moved three places before it is multiplied. A volume of 2,000
            // and a change of 1.50 give 2,000 * 0.0015 = 3, which is in millions when the volume
            // counts thousands.
            add(r, *volume * Millions(*change), *percent,
                name + QStringLiteral("\n%1% Change").arg(rounding::Fixed(*percent, 2)), colour);
            continue;
        }
        // References for the same reason as in the sector loop. The weekly and monthly charts set
        // the money flow against total returns over one and four weeks, and just the daily one
        // uses a price change.
        const float& flow = c == 35715 ? r.moneyFlow1D : c == 35716 ? r.moneyFlow1W : r.moneyFlow1M;
        const float& change = c == 35715 ? r.priceChange1D : c == 35716 ? r.totalReturn1W : r.totalReturn4W;
        const auto flowFigure = ListFigure(r, flow);
        const auto changeFigure = ListValue(r, change);
        if (!flowFigure || !changeFigure)
            continue;
        add(r, Millions(*flowFigure), *changeFigure, name, colour);
    }
}

void CFundamentalChart::DrawTimeSeriesChart(int command, GraphType graphType, int format)
{
    m_graph.Clear();
    // 35721 is the company list's form of 35641. The two draw the same lines, but 35721 labels
    // them one month later.
    const bool growth = command == 35641 || command == 35721;
    // Kept apart from m_nCompanies, which is changed further down. Layout and title go by the
    // number of companies asked for, not by the lines added for comparison.
    const int requested = std::clamp(m_nCompanies, 0, 10);
    GraphDisplay display;
    display.type = graphType;
    display.valueFormat = format;
    display.logScale = m_bLogScale;
    display.fontPoints = 8;
    display.place = requested >= 2 ? PercentRect{-1, 10, -1, 75}
                  : growth         ? PercentRect{-1, 13, -1, 75}
                                   : PercentRect{-1, 13, -1, -1};
    m_graph.displays.push_back(display);

    DataTable series;
    // Both failures are told to the user and leave a chart with a display but no lines. The index
    // and the data file are tested apart so that each gets its own message.
    if (!series.OpenFiles(m_strDataFolder + QStringLiteral("/ts.kwx"), m_strDataFolder + QStringLiteral("/ts.kwd"),
                          kTimeSeriesRecordSize)) {
        prompts::Show(QStringLiteral("Monthly Time Series Index File could not be opened."));
        return;
    }
    if (!series.DataExists()) {
        prompts::Show(QStringLiteral("Monthly Time Series Data File could not be opened."), QString());
        return;
    }

    // The series: one company's growth is compared with the S&P 500 and its industry.
    std::vector<std::pair<int32_t, QString>> lines;
    for (int k = 0; k < requested; ++k)
        lines.emplace_back(m_nCompanyIds[size_t(k)], CompanyName(m_nCompanyIds[size_t(k)]));
    // Just a growth chart of one company gets the extra lines, at most two: the S&P 500 and the
    // industry composite when there is one.
    if (requested == 1 && growth) {
        const int32_t id = m_nCompanyIds[0];
        if (id != kSp500Id)
            lines.emplace_back(kSp500Id, QStringLiteral("S&P 500 w/Div Reinv."));
        if (const CompanyRecord* r = FindCompany(id)) {
            const Composite composite = IndustryComposite(*r);
            if (composite.id >= 0)
                lines.emplace_back(composite.id, composite.name);
        }
        // The added lines become companies of the chart object too, in the order they are drawn,
        // so the id at index k belongs to group k.
        m_nCompanies = int(lines.size());
        for (size_t k = 0; k < lines.size(); ++k)
            m_nCompanyIds[k] = lines[k].first;
    }

    QString text = CommandCaption(growth ? 35641 : 35643);
    // Replaces the amount in the growth caption: 2500 turns "$10,000" into "$2500". The price
    // caption has no such text and stays as it is.
    if (m_fInvestment != 10000.0)
        text.replace(QStringLiteral("10,000"), InvestmentText(m_fInvestment));
    if (requested == 1)
        AddTitle(CompanyName(m_nCompanyIds[0]) + QStringLiteral("\n") + text, 13);
    else if (requested > 1)
        AddTitle(QStringLiteral("Comparison of ") + text, 10);

    // Positions of the months in the series: position 120 is the month of m_timeLast.
    const QDate last = DateOf(m_timeLast), first = DateOf(m_timeFirst), from = DateOf(m_timeFrom), to = DateOf(m_timeTo);
    const int lastMonth = last.month();
    // Turns a year and month into an index from 0 to 120. If the series ends in June 2003, March
    // 2003 is year index 10 and gives 120 + 3 - 6 = 117. Dates outside the series are held at its
    // ends.
    auto position = [&](int yearIndex, int month) { return std::clamp(yearIndex * 12 + month - lastMonth, 0, 120); };
    // The start is counted from the year of m_timeFirst and the end from the year of m_timeLast.
    // The two scales agree when those years are ten apart.
    const int F = position(from.year() - first.year(), from.month());
    const int T = position(to.year() - last.year() + 10, to.month());

    std::vector<TimeSeriesRecord> records(lines.size());
    std::vector<bool> found(lines.size(), false);
    for (size_t k = 0; k < lines.size(); ++k)
        found[k] = series.ReadRecord(lines[k].first, &records[k]);
    // Zero and negative values count as absent too, because the values serve as divisors below and
    // may be drawn on a logarithmic scale.
    auto present = [](const TimeSeriesRecord& r, int p) {
        const float v = r.monthValues[p];
        return !IsMissing(v) && std::isfinite(v) && v > 0;
    };

    // The window all lines share: it starts after the newest gap of any line. A line with
    // fewer than two months to show draws nothing and leaves the window to the others (it
    // must not shrink the window to nothing and so blank every line).
    int S = 0, C = 121;
    for (size_t k = 0; k < lines.size(); ++k) {
        int h = T;
        // Walks back from the end month while values are present and stops at the newest unusable
        // position, or just before F when there is no gap. A line without a record stays at h = T
        // and is passed over below.
        if (found[k])
            while (h >= 0 && h >= F && present(records[k], h))
                --h;
        if (h == -1 || T - h < 2)
            continue;
        // The latest start wins. With T = 120 and F = 60, a complete line gives h = 59, so S = 60
        // and C = 61. A second line with a gap at 80 moves this to S = 81 and C = 40, and both are
        // then drawn from 81 on.
        if (h >= S) {
            S = h + 1;
            C = T - h;
        }
    }
    m_nCommonStart = S;

    m_nFromMonth = from.month();
    m_nFromYear = from.year();
    m_nToMonth = to.month();
    m_nToYear = to.year();
    // The month may become 13 here, and the year is not carried in the fields; PeriodText does
    // that on its own copies.
    if (command == 35721) {
        ++m_nFromMonth;
        ++m_nToMonth;
    }
    const QString period = PeriodText(m_nFromMonth, m_nFromYear, m_nToMonth, m_nToYear);
    const int oldest = std::max(T - C + 1, 0);
    const QDate labelEnd = command == 35721 ? to.addMonths(1) : to;
    for (size_t k = 0; k < lines.size(); ++k) {
        const int g = int(k);
        const TimeSeriesRecord& r = records[k];
        double factor = 0;
        // Each month's value is the decimal it stands for, as the report pages print them.
        if (found[k]) {
            // Scales the line so that it is worth the investment in the first shared month. With
            // 10,000 and a value of 25 there, the factor is 400, and a later 30 shows as 12,000.
            if (growth && S >= 0 && S <= 120 && present(r, S))
                factor = m_fInvestment / rounding::FloatFigure(r.monthValues[S]);
            else if (!growth && present(r, T) && !IsMissing(r.referenceValue))
                factor = rounding::FloatFigure(r.referenceValue) / rounding::FloatFigure(r.monthValues[T]);
        }
        double lastValue = 0;
        m_graph.Group(g);
        for (int p = T; p >= oldest; --p) {
            if (!found[k] || factor == 0 || !present(r, p) || p < F)
                continue;
            const double value = rounding::FloatFigure(r.monthValues[p]) * factor;
            // Counted from the oldest month of the shared window, so the same index means the same
            // month in every line, even where a line has no value.
            const int index = p - oldest;
            m_graph.SetValue(g, index, value);
            // Counts back from the end label by whole months. Qt moves a day that doesn't exist to
            // the end of the month, so stepping back from the 31st can't skip one.
            const QDate month = labelEnd.addMonths(p - T);
            m_graph.SetAnnotation(g, index, QLocale::c().monthName(month.month(), QLocale::ShortFormat) + QLatin1Char(' ') +
                                                QString::number(month.year()).right(2));
            // Just the value of the end month goes into the legend. A line with nothing there
            // keeps 0 and reads "Worth n/a".
            if (p == T)
                lastValue = value;
        }
        m_graph.Group(g).name = GrowthText(lines[k].second, lastValue, m_fInvestment, C, 12.0, period);
    }
    if (lines.size() >= 2) {
        m_graph.legend.present = true;
        m_graph.legend.fontPoints = 8;
        m_graph.legend.place = {0, 75, -1, -1};
        // Gives enough cells for the possible numbers of lines: 2 by 2 up to four, 2 by 4 up to
        // eight, and 3 by 4 for nine or ten.
        m_graph.legend.rows = lines.size() <= 8 ? 2 : 3;
        m_graph.legend.columns = lines.size() <= 4 ? 2 : 4;
    }
    if (m_bOffScreen)
        SaveJpeg(600, 400, QStringLiteral("chart.jpg"));
}

// Draws one account's holdings as shares of a whole, by asset class for kind 0 and by one of four
// ranks for kinds 1 to 4. A saved picture gets a legend below the pie, while the one on screen has
// a title and texts at the slices.
void CFundamentalChart::DrawPortfolioPies(const std::vector<PieHolding>& holdings, const PieAccount& account, int kind, bool save)
{
    m_graph.Clear();
    // Keeps the kind inside the title and picture tables, whose order it follows.
    kind = std::clamp(kind, 0, 4);
    static const char* const kTitles[] = {"Asset Allocation", "Tevrant Rank", "Kolvane Rank", "Technical Rank", "Safety File"};
    static const char* const kPictures[] = {"asset.jpg", "time.jpg", "perf.jpg", "tech.jpg", "safety.jpg"};
    static const char* const kAssets[] = {"Equity", "Mutual Fund", "CD", "Bonds", "Option", "Index", "Other", "Cash/Money Mkt"};
    static const char* const kRanks[] = {"Rank 1", "Rank 2", "Rank 3", "Rank 4", "Rank 5", "Not Ranked"};

    GraphDisplay display;
    display.type = GraphType::Pie;
    display.fontPoints = 7;
    display.place = save ? PercentRect{-1, -1, -1, 66} : PercentRect{-1, 13, -1, -1};
    display.sliceTexts = !save;
    m_graph.displays.push_back(display);
    if (save) {
        m_graph.legend.present = true;
        m_graph.legend.place = {0, 66, -1, -1};
        m_graph.legend.fontPoints = 7;
        m_graph.legend.rows = 4;
        m_graph.legend.columns = 2;
    } else {
        AddTitle(QString::fromLatin1(kTitles[kind]), 13);
    }

    const int categories = kind == 0 ? 8 : 6;
    std::vector<double> sums(size_t(categories), 0.0);
    double total = 0;
    int positions = 0;
    for (const PieHolding& h : holdings) {
        ++positions;
        if (h.accountId != account.id)
            continue;
        if (kind == 0) {
            int category;
            // Maps the asset class of a holding to an index of kAssets. Several classes share a
            // slice, and an unknown one goes to "Other" at index 6.
            switch (h.assetClass) {
            case 2: case 8: case 9: category = 0; break;
            case 5: category = 1; break;
            case 1: category = 2; break;
            case 0: category = 3; break;
            case 6: category = 4; break;
            case 3: category = 5; break;
            case 4: case 11: category = 7; break;
            default: category = 6; break;
            }
            // A negative holding in the cash slice is left out of both the slice and the total.
            if (category == 7 && h.marketValue < 0)
                continue;
            sums[size_t(category)] += h.marketValue;
            if (h.marketValue >= 0)
                total += h.marketValue;
        } else {
            if (!(h.marketValue > 0))
                continue;
            // Kind 1 reads ranks[0] and kind 4 reads ranks[3]; kind 0 never gets here, so the
            // index can't be negative.
            const int rank = h.ranks[kind - 1];
            // Ranks 1 to 5 go to slots 0 to 4, and anything else to slot 5, "Not Ranked": rank 3
            // adds to slot 2, rank 0 to slot 5.
            sums[size_t(rank >= 1 && rank <= 5 ? rank - 1 : 5)] += h.marketValue;
            total += h.marketValue;
        }
    }
    // The account's own cash joins the cash slice just in the asset pie, and just when the account
    // counts it and it is positive.
    if (kind == 0 && account.cashCounts && account.cash > 0) {
        sums[7] += account.cash;
        total += account.cash;
    }
    for (int i = 0; i < categories; ++i) {
        // Values are fractions of the total: 250 out of 1,000 gives 0.25. Without holdings or with
        // a total of 0 the slices are set to 0, which avoids dividing by zero.
        m_graph.SetValue(0, i, positions > 0 && total > 0 ? sums[size_t(i)] / total : 0.0);
        m_graph.SetAnnotation(0, i, QString::fromLatin1(kind == 0 ? kAssets[i] : kRanks[i]));
    }
    m_graph.Group(0).name = QString::fromLatin1(kTitles[kind]);
    if (save)
        SaveJpeg(200, 200, QString::fromLatin1(kPictures[kind]));
}

void CFundamentalChart::DrawRankPerformance()
{
    m_graph.Clear();
    GraphDisplay display;
    display.type = GraphType::Line;
    display.valueFormat = 1;
    display.logScale = true;
    display.fontPoints = 8;
    display.place = {-1, 15, -1, 70};
    m_graph.displays.push_back(display);

    QFile file(m_strDataFolder + QStringLiteral("/rankperf.kwd"));
    // A missing file leaves the chart without lines, title or legend, and no picture is written.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    // A record is 24 bytes: a 32-bit time and five floats, one for each rank. The whole division
    // drops an unfinished record at the end, so 1,250 bytes give 52 weeks.
    const int weeks = int(bytes.size() / 24);
    std::vector<int32_t> dates(static_cast<size_t>(weeks));
    std::vector<std::array<float, 5>> factors(static_cast<size_t>(weeks));
    for (int j = 0; j < weeks; ++j) {
        // Copied instead of read through a cast pointer, since the bytes of the file have no
        // guaranteed alignment.
        std::memcpy(&dates[size_t(j)], bytes.constData() + j * 24, 4);
        std::memcpy(factors[size_t(j)].data(), bytes.constData() + j * 24 + 4, 20);
    }
    auto fmt = [](int32_t t, const char* pattern) {
        return QLocale::c().toString(QDateTime::fromSecsSinceEpoch(t), QString::fromLatin1(pattern));
    };
    // Takes the first and last records as the ends of the period, so the file must be in date
    // order. It may hold no record at all, hence the test before front and back.
    const QString period = weeks > 0 ? fmt(dates.front(), "MMM dd yy") + QLatin1Char('-') + fmt(dates.back(), "MMM dd yy") : QString();
    for (int r = 1; r <= 5; ++r) {
        const int g = r - 1;
        m_graph.Group(g);
        for (int j = 0; j < weeks; ++j) {
            // The file holds growth factors, turned into the worth of a 10,000 investment: a
            // factor of 1.5 is drawn as 15,000.
            m_graph.SetValue(g, j, rounding::FloatFigure(factors[size_t(j)][size_t(g)]) * 10000.0);
            // Just the first line sets the month labels, because the five lines share the same
            // weeks.
            if (g == 0)
                m_graph.SetAnnotation(g, j, fmt(dates[size_t(j)], "MMM yy"));
        }
        const double last = weeks > 0 ? rounding::FloatFigure(factors.back()[size_t(g)]) * 10000.0 : 0.0;
        // With weekly points, 52 intervals make a year: 105 records span 104 weeks, which gives
        // the exponent 52 / 104 = 0.5.
        m_graph.Group(g).name = GrowthText(QString::asprintf("Rank %d", r), last, 10000.0, weeks, 52.0, period);
    }
    m_graph.legend.present = true;
    m_graph.legend.place = {0, 70, -1, -1};
    m_graph.legend.fontPoints = 7;
    m_graph.legend.rows = 3;
    m_graph.legend.columns = 2;
    AddTitle(QStringLiteral("Growth of a $10,000 Investment\nusing\nMarrowby's Tevrant(tm) Ranking System"), 15);
    SaveJpeg(600, 400, QStringLiteral("rank.jpg"));
}

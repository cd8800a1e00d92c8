/*
 * Runs the editor for one user-defined field: the user builds a formula by double-clicking names
 * and operators, then clears, verifies, calculates or closes. Text on screen reaches the
 * definitions held by m_fields through TakeName and TakeFormula, so Verify, Calculate and Done
 * call these first. Set-up waits for the first show, when currentField picks the field to edit.
 * Done, Escape and the window's close button all end in OnDone, which saves; there is no
 * cancelling. Record values are touched under the view's tableLock, and the list is refreshed
 * after the lock is released.
 */
#include "userfields/ui/CUserDefinedDlg.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/ui/CQLView.h"
#include "platform/core/Missing.h"
#include "platform/core/Profile.h"
#include "platform/core/ProgramEnding.h"
#include "platform/core/Prompts.h"
#include "platform/ui/HelpPopups.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <algorithm>
#include <ctime>

namespace {

// Limit of the editor, below the 80 bytes a record can store: a longer name found in a file is
// reported but still kept.
constexpr int kMaxNameLength = 60;

constexpr int kMaxFormulaLength = 1030;
const QString kProfileSection = QStringLiteral("User Defined");
const QString kListBy = QStringLiteral("ListBy");

QStringList L(std::initializer_list<const char*> texts)
{
    QStringList out;
    for (const char* t : texts)
        out << QString::fromLatin1(t);
    return out;
}

// The year depends on the desktop's time zone: midnight UTC on New Year's Day still gives the old
// year in New York.
int LocalYear(int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_year + 1900;
}

// FormulaName turns the hyphen back into a space, so a double-click puts "3 5 Year" into the
// formula again.
QString TreeText(QString historicalName)
{
    // The history names say "3 5 Year"; the tree shows the span as "3-5".
    return historicalName.replace(QStringLiteral(" 3 5 Year"), QStringLiteral(" 3-5 Year"));
}

} // namespace

CUserDefinedDlg::CUserDefinedDlg(CQLView& view, QWidget* parent) : QDialog(parent ? parent : &view), m_view(view)
{
    const AppSettings& settings = theApp().Settings();
    m_fields = std::make_unique<UserDefinedFields>(view.table, settings.dataFolder, BaseYearOf(settings.weeklyDataDate));
    // m_fields keeps this callback and the next, both holding a reference to the view, so the view
    // must outlive the dialog.
    m_fields->SetCompanyDataSaver([&view] { view.SaveStaticFile(); });
    m_fields->SetColumnTitles([&view](ColumnId id) {
        // Shown columns are numbered from 1 and columnIds from 0; row 0 of the grid gives the
        // header text. A column that is not in the list falls back to the catalog's caption.
        for (int c = 1; c <= view.columnCount; ++c)
            if (view.columnIds[size_t(c - 1)] == id)
                return view.ComposeStyle(0, c).GetValue();
        return ColumnCaption(id);
    });
    // The annual-return entries carry the years of the list's column titles, which
    // count back from the intraday prices date.
    m_returnsYear = LocalYear(settings.intradayPricesDate);

    setWindowTitle(QStringLiteral("User-Defined Field Editor"));
    setStyleSheet(QStringLiteral("CUserDefinedDlg { background: white; }"));
    auto* grid = new QGridLayout(this);
    auto* nameLabel = new QLabel(QStringLiteral("&Field Name:"), this);
    grid->addWidget(nameLabel, 0, 0, 1, 2);
    nameEdit = new QLineEdit(this);
    nameLabel->setBuddy(nameEdit);
    // Typing stops at 60 characters; a longer stored name is shown whole (and said to be
    // too long when it is taken), as the edit's limit never cuts what is already there.
    nameEdit->installEventFilter(this);
    grid->addWidget(nameEdit, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Select From:  ( double click on item to select )"), this), 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("Operator:"), this), 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Formula:"), this), 2, 2);
    fieldTree = new QTreeWidget(this);
    fieldTree->setHeaderHidden(true);
    fieldTree->setMinimumSize(240, 300);
    grid->addWidget(fieldTree, 3, 0);
    operatorList = new QListWidget(this);
    operatorList->setSortingEnabled(true);
    grid->addWidget(operatorList, 3, 1);
    formulaEdit = new QPlainTextEdit(this);
    formulaEdit->setMinimumWidth(300);
    grid->addWidget(formulaEdit, 3, 2);
    auto* radios = new QHBoxLayout;
    byCategory = new QRadioButton(QStringLiteral("&List by Category"), this);
    alphabetical = new QRadioButton(QStringLiteral("List &Alphabetically"), this);
    radios->addWidget(byCategory);
    radios->addWidget(alphabetical);
    grid->addLayout(radios, 4, 0);
    clearButton = new QPushButton(QStringLiteral("&Clear"), this);
    verifyButton = new QPushButton(QStringLiteral("&Verify"), this);
    calculateButton = new QPushButton(QStringLiteral("&Calculate"), this);
    doneButton = new QPushButton(QStringLiteral("&Done"), this);
    grid->addWidget(clearButton, 4, 1, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(verifyButton);
    buttons->addWidget(calculateButton);
    buttons->addStretch();
    buttons->addWidget(doneButton);
    grid->addLayout(buttons, 4, 2);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in the name box
    // would then press one of them.
    for (QPushButton* b : {clearButton, verifyButton, calculateButton, doneButton})
        b->setAutoDefault(false);

    // Selecting precedes the double-click signal, so selectedFieldText already names the clicked
    // entry when OnFieldDblClk appends it.
    connect(fieldTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { OnFieldSelChanged(item); });
    connect(fieldTree, &QTreeWidget::itemDoubleClicked, this, [this] { OnFieldDblClk(); });
    connect(operatorList, &QListWidget::itemDoubleClicked, this, [this] { OnOperatorDblClk(); });
    connect(clearButton, &QPushButton::clicked, this, &CUserDefinedDlg::OnClear);
    connect(verifyButton, &QPushButton::clicked, this, &CUserDefinedDlg::OnVerify);
    connect(calculateButton, &QPushButton::clicked, this, &CUserDefinedDlg::OnCalculate);
    connect(doneButton, &QPushButton::clicked, this, &CUserDefinedDlg::OnDone);
    // `clicked` is sent for the user's click and not for setChecked, so the choice made in
    // OnInitDialog neither fills the tree twice nor rewrites the profile.
    connect(byCategory, &QRadioButton::clicked, this, [this] {
        FillFieldTreeByCategory();
        Profile::User().WriteInt(kProfileSection, kListBy, 0);
    });
    connect(alphabetical, &QRadioButton::clicked, this, [this] {
        FillFieldTreeAlphabetical();
        Profile::User().WriteInt(kProfileSection, kListBy, 1);
    });

    // Context help: F1 on a control, or a right click on it (inside a list, a tree or the
    // formula box the click lands on its viewport).
    HelpPopups::Install(this,
                        {{alphabetical, 0x81880513u}, {calculateButton, 0x8188050Fu}, {byCategory, 0x818803F3u},
                         {clearButton, 0x818803FEu}, {nameEdit, 0x81880511u}, {formulaEdit, 0x81880510u},
                         {formulaEdit->viewport(), 0x81880510u}, {operatorList, 0x81880512u},
                         {operatorList->viewport(), 0x81880512u}, {fieldTree, 0x818803EDu},
                         {fieldTree->viewport(), 0x818803EDu}, {verifyButton, 0x8188045Fu}},
                        [] { return theApp().Settings().installFolder; });
}

CUserDefinedDlg::~CUserDefinedDlg() = default;

const QStringList& CUserDefinedDlg::OperatorEntries()
{
    // The part before the first blank is what a double-click inserts, the rest explains it: "<=
    // (Less than or equal to)" gives "<=" and "pow( x,y )" gives "pow(". A new entry must keep its
    // token free of blanks.
    static const QStringList entries = L({"+ (Add)", "- (Subtract)", "* (Multiply)", "/ (Divide)", "( (Parenthesis)",
                                          ") (Parenthesis)", "< (Less than)", "> (Greater than)",
                                          "<= (Less than or equal to)", ">= (Greater than or equal to)", "=   (Equal to)",
                                          "<>  (Not Equal to)", "AND (boolean)", "OR  (boolean)", "exp( x ) ", "log( x ) ",
                                          "ln( x ) ", "sqrt( x )", "pow( x,y )", "sum( x,y,... )  ", "avg( x,y,... )",
                                          "max( x,y,... )", "min( x,y,... )"});
    return entries;
}

// Takes out the characters of a displayed name that would act as operators or parentheses in a
// formula: "Price/Sales Ratio" becomes "Price to Sales Ratio" and "Beta 3-Year" becomes "Beta 3
// Year". A hyphen or parenthesis leaves a blank behind, so "Market Cap $ (Mil)" ends up with a
// double blank and a trailing one.
QString CUserDefinedDlg::FormulaName(const QString& entry)
{
    QString text = entry;
    for (QChar c : {QLatin1Char('-'), QLatin1Char('('), QLatin1Char(')')})
        text.replace(c, QLatin1Char(' '));
    return text.replace(QLatin1Char('/'), QStringLiteral(" to "));
}

// currentField is read at the first show and not in the constructor, so it can still be set in
// between. Later shows skip the set-up and keep the text on screen.
void CUserDefinedDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CUserDefinedDlg::OnInitDialog()
{
    m_initialised = true;
    if (Profile::User().GetInt(kProfileSection, kListBy, 0) != 0) {
        alphabetical->setChecked(true);
        FillFieldTreeAlphabetical();
    } else {
        byCategory->setChecked(true);
        FillFieldTreeByCategory();
    }
    operatorList->clear();
    operatorList->addItems(OperatorEntries());
    if (!m_fields->DefinitionsLoaded())
        m_fields->LoadDefinitions();
    // Numbers out of range are clamped to 0-19, which is why the index is read back from m_fields
    // below instead of using currentField.
    m_fields->SetCurrentField(currentField);
    const UserFieldDefinition& def = m_fields->Definitions()[size_t(m_fields->CurrentField())];
    fieldName = def.Name();
    nameEdit->setText(fieldName);
    formulaEdit->setPlainText(def.FormulaText());
    // OnDone compares the box with this text, so a formula that was only looked at is saved again
    // without the constant check.
    m_savedFormula = def.FormulaText();
    nameEdit->setFocus();
}

// Builds the tree's content anew on each call: the fixed groups, then the years, the stored user
// names and the history fields. The texts are more than labels, as a double-click sends them
// through FormulaName into the formula; a reworded entry therefore puts a different name there.
std::vector<std::pair<QString, QStringList>> CUserDefinedDlg::Categories() const
{
    std::vector<std::pair<QString, QStringList>> c = {
        {"General Business",
         L({"Tevrant Rank", "Kolvane Rank", "Safety Rank", "Technical Rank", "Beta", "Stock Price", "Change", "% Change",
            "Volume", "Current EPS", "EPS Trail 12 Mo", "Current P/E Ratio", "Relative P/E Ratio", "Median P/E",
            "P/E Trailing 12 Mo", "Earnings Yield Trail 12 Mo", "High Price 52-Week", "Low Price 52-Week",
            "Indicated Annual Dividend", "Div'd Yield", "Market Cap $ (Mil)"})},
        {"Income Statement",
         L({"Reported Annual Sales", "Sales Trail 12 Mo", "Gross Income", "Gross Margin", "SG & A Expenses",
            "Operating Income", "Operating Margin", "Depreciation", "Other Income ", "Income Before Taxes", "Net Income",
            "Net Income Trail 12 Mo", "Profit Margin", "Net Profit Margin Trail 12 Mo"})},
        {"Balance Sheet",
         L({"Cash", "Accounts Receivable", "Inventories", "Other Current Assets", "Total Current Assets", "Intangibles",
            "Gross Plant", "Accumulated Depreciation", "Net Plant", "Total Assets", "Short-Term Debt", "Accounts Payable",
            "Other Current Liabilities", "Total Current Liabilities", "Working Capital", "Deferred Taxes",
            "Long-Term Debt", "Preferred Equity", "Common Equity", "Shareholders Equity", "Total Capital",
            "Common Shares Outstanding"})},
        {"Other Annual Data", L({"Capital Spending", "Cash Flow", "Free Cash Flow"})},
        {"Annual Ratios",
         L({"% SG & A to Gross Income", "% SG & A to Sales", "Income Tax Rate", "Return on Sales",
            "Return on Common Equity", "Return on Shareholders Equity", "Return on Total Assets",
            "Return on Total Assets Latest Qtr", "Return on Total Capital", "% Retained to Common Equity",
            "Dividend Payout", "% All Divs/Net Inc Trail 12 Mo", "Current Ratio Latest Qtr", "Quick Ratio Latest Qtr",
            "% LTD/Capital", "% LTD/Capital Latest Qtr", "% Debt/Capital Latest Qtr", "% Shr Equity to Total Assets",
            "% Common Equity/Capital", "ROE Latest Qtr"})},
        {"Per Share",
         L({"Sales per share", "Cash Flow per share", "Avg Basic Shares", "Avg Diluted Shares", "Basic Earn P/Sh",
            "Diluted Earn P/Sh", "Div'ds Declared per share", "Book Value per share", "Capl Spending per share"})},
        {"Per Share Ratio",
         L({"Price/Sales Ratio", "% FCF/Price Latest Qtr", "Avg Annual P/E Ratio", "Avg Annual Dividend Yield",
            "Price to Book Value Qtr", "Price to Book Value"})},
        {"Estimate",
         L({"Est Annual Sales", "Est Operating Margin", "Est Depreciation", "Est Net Before Taxes", "Est Tax Rate",
            "Est Net After Taxes", "Est Profit Margin", "Est Sales/Share", "Est Cash Flow/Share",
            "Est EPS Current Fiscal Year", "Est EPS Next Fiscal Year", "Est Dividends/Share", "Est Book Value/Share",
            "Est Long-Term Debt", "Est Shareholders Equity", "Est Return on Total Capital",
            "Est Return on Shareholders Equity"})},
        {"Growth Rates",
         L({"Sales Growth 1-Year", "Sales Growth 5-Year", "Sales Growth 10-Year", "Cash Flow Growth 1-Year",
            "Cash Flow Growth 5-Year", "Cash Flow Growth 10-Year", "EPS Growth 1-Year", "EPS Growth 5-Year",
            "EPS Growth 10-Year", "Dividend Growth 1-Year", "Dividend Growth 5-Year", "Dividend Growth 10-Year",
            "Book Value Growth 1-Year", "Book Value Growth 5-Year", "Book Value Growth 10-Year"})},
        {"Latest Quarter",
         L({"Quarter End Date", "Sales Latest Qtr", "Depreciation Latest Qtr", "Net Income Latest Qtr",
            "EPS 10Q Latest Qtr", "Dividend Latest Qtr", "Inventories Latest Qtr", "Current Assets Latest Qtr",
            "Curr Assets/Share Latest Qtr", "Current Liabilities Latest Qtr", "Long-Term Debt Latest Qtr",
            "Preferred Equity Latest Qtr", "Common Equity Latest Qtr", "Shareholders Equity Latest Qtr",
            "Common Shares Outstg Latest Qtr", "Working Capital Latest Qtr", "Gross Billings Latest Qtr",
            "Total Deposits Latest Qtr", "Bank SL Loans Latest Qtr", "Bank SL Deposits Latest Qtr",
            "Insurance Premiums Latest Qtr"})},
        {"Bank/Thrift",
         L({"Loans", "Loan Loss Provisions", "Benefits and Reserves", "FHLB Advances", "Net Interest Income",
            "Non-interest Income", "Mortgage Loans per share", "Savings Deposits per share", "% Interest Income",
            "% Interest Cost to Gross Income", "% Loans to Total Assets"})},
        {"Insurance",
         L({"Premiums", "Insurance in Force", "Investment Income", "Total Premiums per share",
            "Underwriting Inc per share", "Investment Inc per share", "% Expense to Premiums Written",
            "% Loss to Premiums Earned"})},
        {"Brokerage", L({"% Commissions", "% Investment Banking", "% Principal Transactions", "% Other Revenue"})},
        {"Retail Store", L({"Number of Stores", "Inventory Turnover"})},
        {"Total Returns",
         L({"Total Return 1-Week", "Total Return 4-Week", "Total Return 13-Week", "Total Return 26-Week",
            "Total Return YTD", "Total Return 1-Year", "Total Return 3-Year", "Total Return 5-Year",
            "Total Return 10-Year"})},
        {"Annual Returns", {}},
        {"Trading & Volume",
         L({"Relative Strength 1 Week", "Relative Strength 1 Month", "Relative Strength 3 Months",
            "Volume last Trading Day", "Avg Trading Volume Last 2 Weeks", "Avg Trading Volume Last Month",
            "Avg Trading Volume Last 3 Months", "Avg Trading Volume Last 6 Months", "Avg Trading Volume Last Year"})},
        {"MPT Statistics",
         L({"Beta 3-Year", "Beta 5-Year", "Beta 10-Year", "Std Dev 3-Year", "Std Dev 5-Year", "Std Dev 10-Year",
            "Money Flow 1-Day", "Money Flow 1-Week", "Money Flow 1-Month"})},
        {"Earnings Per Share",
         L({"EPS Latest Qtr", "EPS 1 Qtr Ago", "EPS 2 Qtrs Ago", "EPS 3 Qtrs Ago", "Est % EPS Chg Fiscal Year",
            "Est % EPS Chg 1 Qtr Out", "Est % EPS Chg 2 Qtrs Out", "% EPS Chg from Last Qtr",
            "% EPS 12-Month Chg Latest Qtr", "Est EPS 1st Qtr Out", "Est EPS 2nd Qtr Out", "Est EPS 3rd Qtr Out",
            "Est EPS 4th Qtr Out"})},
        {"Projections",
         L({"Proj 3-5 Yr % Price Change", "Proj 3-5 Yr EPS", "Proj 3-5 Yr % Annual Total Return",
            "Proj Sales Growth Rate", "Proj Cash Flow Growth Rate", "Proj EPS Growth Rate", "Proj Dividend Growth Rate",
            "Proj Book Value Growth Rate", "Proj 3-5 Yr P/E", "Proj 3-5 Yr Relative P/E", "Proj 3-5 Yr Dividend Yield"})},
        {"Ratings",
         L({"Current Dividend", "% Current Yield", "Earnings Predictability", "Growth Persistence",
            "Price Stability Rank", "Industry Rank"})},
        {"Identification",
         L({"% Insider Holdings", "% Institutional Holdings", "QE Page Number", "Supplemental Page", "ID"})},
    };
    // Filled in here as the titles depend on the prices date: with prices of 2024 the entries run
    // from "Total Return 2023" down to "Total Return 2014". The group is found by its title, so
    // this literal must match the one in the table above.
    for (auto& [name, entries] : c)
        if (name == QLatin1String("Annual Returns"))
            for (int k = 1; k <= 10; ++k)
                entries << QStringLiteral("Total Return %1").arg(m_returnsYear - k);

    // The user-defined names as stored (read apart from the definitions being edited).
    QStringList user;
    UserFieldDefinitions stored;
    // Names changed in the editor but not yet saved do not show here. When the file cannot be
    // read, the category stays without entries.
    if (userfieldfile::Read(userfieldfile::WorkingCopyPath(theApp().Settings().dataFolder), stored))
        for (const UserFieldDefinition& d : stored)
            user << d.Name();
    c.emplace_back(QStringLiteral("User-Defined"), user);

    m_fields->Fields().BuildHistoricalFieldNames();
    QStringList income, ratios, sales, earnings, dividends;
    constexpr int kFirstAnnual = 486;
    constexpr int kFirstRatio = kFirstAnnual + 12 * 14;
    constexpr int kFirstQuarterly = 962;
    // The id alone separates the annual figures (below 486 + 12 * 14 = 654) from the ratios (654
    // to 961). From 962 on the start of the name decides, and whatever begins with neither "Sales"
    // nor "EPS" counts as a dividend.
    for (const auto& [name, id] : m_fields->Fields().HistoricalFieldNames()) {
        const QString text = TreeText(name);
        if (id < kFirstRatio)
            income << text;
        else if (id < kFirstQuarterly)
            ratios << text;
        else if (text.startsWith(QLatin1String("Sales")))
            sales << text;
        else if (text.startsWith(QLatin1String("EPS")))
            earnings << text;
        else
            dividends << text;
    }
    c.emplace_back(QStringLiteral("Historical Income Statment"), income);
    c.emplace_back(QStringLiteral("Historical Ratios"), ratios);
    c.emplace_back(QStringLiteral("Quarterly Sales"), sales);
    c.emplace_back(QStringLiteral("Quarterly Earnings"), earnings);
    c.emplace_back(QStringLiteral("Quarterly Dividends"), dividends);
    return c;
}

// Clearing the tree deletes the old items and leaves no current one, a change that
// OnFieldSelChanged ignores. Painting is held back until the new items are in.
void CUserDefinedDlg::FillFieldTreeByCategory()
{
    fieldTree->setUpdatesEnabled(false);
    fieldTree->clear();
    for (const auto& [name, entries] : Categories()) {
        auto* node = new QTreeWidgetItem(fieldTree, QStringList{name});
        for (const QString& entry : entries)
            new QTreeWidgetItem(node, QStringList{entry});
    }
    fieldTree->setUpdatesEnabled(true);
}

// Lists the same entries without their categories; duplicates stay. "SG & A Expenses" comes before
// "Safety Rank", as a capital G sorts ahead of a small a. Each item is a leaf, so
// OnFieldSelChanged converts it to its formula spelling.
void CUserDefinedDlg::FillFieldTreeAlphabetical()
{
    fieldTree->setUpdatesEnabled(false);
    fieldTree->clear();
    QStringList all;
    for (const auto& category : Categories())
        all << category.second;
    // By character code: capitals before small letters.
    std::sort(all.begin(), all.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseSensitive) < 0; });
    for (const QString& entry : all)
        new QTreeWidgetItem(fieldTree, QStringList{entry});
    fieldTree->setUpdatesEnabled(true);
}

void CUserDefinedDlg::OnFieldSelChanged(QTreeWidgetItem* item)
{
    if (!item)
        return;
    selectedFieldText = item->childCount() == 0 ? FormulaName(item->text(0)) : item->text(0);
}

// Adds at the end of the formula wherever the cursor stands, with one blank between the parts:
// "Beta" and "+" give "Beta +". Text beyond 1,030 characters is cut, even in the middle of the
// name being added. Setting the whole text also resets the box's undo history.
static void AppendToFormula(QPlainTextEdit* edit, const QString& text)
{
    QString formula = edit->toPlainText();
    if (!formula.isEmpty())
        formula += QLatin1Char(' ');
    edit->setPlainText((formula + text).left(kMaxFormulaLength));
}

void CUserDefinedDlg::OnFieldDblClk()
{
    AppendToFormula(formulaEdit, selectedFieldText);
}

void CUserDefinedDlg::OnOperatorDblClk()
{
    QListWidgetItem* item = operatorList->currentItem();
    if (!item)
        return;
    const QString text = item->text();
    AppendToFormula(formulaEdit, text.left(text.indexOf(QLatin1Char(' '))));
}

// Warns about a name over 60 characters but stores it all the same; SetName cuts only what exceeds
// the record's 80 bytes. It runs on loss of focus and again on Verify, Calculate and Done, so the
// warning can come more than once for one name.
void CUserDefinedDlg::TakeName()
{
    fieldName = nameEdit->text();
    if (fieldName.size() > kMaxNameLength)
        prompts::Show(QStringLiteral("Please enter no more than %1 characters.").arg(kMaxNameLength), QString(),
                      prompts::Buttons::Ok, prompts::Icon::Warning);
    m_fields->Definitions()[size_t(m_fields->CurrentField())].SetName(fieldName);
}

// Stores the box as typed, trailing punctuation included, and leaves the box alone: a text over
// 1,030 characters is stored cut while the screen still shows all of it.
void CUserDefinedDlg::TakeFormula()
{
    m_fields->Definitions()[size_t(m_fields->CurrentField())].SetFormula(formulaEdit->toPlainText().left(kMaxFormulaLength));
}

QString CUserDefinedDlg::DropTrailingPunctuation(const QString& formula)
{
    return UserDefinedFields::DropTrailingPunctuation(formula);
}

void CUserDefinedDlg::TakeFormulaForRun()
{
    // One stray operator typed at the end is dropped, and the edit shows what runs.
    const QString typed = formulaEdit->toPlainText().left(kMaxFormulaLength);
    const QString shortened = DropTrailingPunctuation(typed);
    // The box is set only when something was dropped, as setting it moves the cursor and clears
    // the undo history. TakeFormula then reads the box again and so picks up the shortened text.
    if (shortened != typed)
        formulaEdit->setPlainText(shortened);
    TakeFormula();
}

// Hiding the dialog can take the focus from the name box after OnDone has saved; without the check
// the name would be stored, and its warning shown, once more.
void CUserDefinedDlg::OnNameKillFocus()
{
    if (!m_done)
        TakeName();
}

// Losing the focus stores the name but is still passed on, since the box needs the event itself;
// only a refused key press stops here.
bool CUserDefinedDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == nameEdit && event->type() == QEvent::FocusOut)
        OnNameKillFocus();
    if (watched == nameEdit && event->type() == QEvent::KeyPress) {
        // A typed character that would make the name longer than 60 is refused.
        const auto* key = static_cast<QKeyEvent*>(event);
        // Backspace, arrows and Ctrl shortcuts carry no printable text and pass. A paste from the
        // keyboard passes too, and TakeName reports a result that is too long.
        if (!key->text().isEmpty() && key->text().front().isPrint()) {
            const qsizetype now = nameEdit->text().size();
            // Typing replaces the selection, so its length comes off: 60 characters with 5
            // selected and one typed give 56, which is allowed. The second condition lets a stored
            // name of 70 be edited as long as it does not grow: replacing one selected character
            // leaves 70, while inserting one makes 71 and is refused.
            const qsizetype after = now - nameEdit->selectedText().size() + key->text().size();
            if (after > kMaxNameLength && after > now)
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CUserDefinedDlg::AfterTableChange()
{
    // Saving the company data puts the records in name order: the rows follow.
    m_view.UpdateFilteredRows();
    m_view.Redraw();
}

// Empties the field in memory at once, without asking, but writes no file; the cleared definition
// and values are saved by the next Calculate or Done.
void CUserDefinedDlg::OnClear()
{
    const int field = m_fields->CurrentField();
    {
        std::lock_guard<std::recursive_mutex> lock(m_view.tableLock);
        for (auto& record : m_view.table.Records())
            record->userValues[field] = MISSING_VALUE;
    }
    UserFieldDefinition& def = m_fields->Definitions()[size_t(field)];
    fieldName = UserFieldDefinition::Default(field).Name();
    def.SetName(fieldName);
    def.SetFormula(QString());
    formulaEdit->clear();
    nameEdit->setText(fieldName);
    // No record has moved, so a repaint is enough and the filtered rows need no rebuild.
    m_view.Redraw();
}

void CUserDefinedDlg::OnVerify()
{
    TakeName();
    TakeFormulaForRun();
    // Tested after TakeFormulaForRun, so a text that was nothing but one dropped mark counts as
    // empty too.
    if (formulaEdit->toPlainText().isEmpty()) {
        prompts::Show(QStringLiteral("You must enter a formula!"), QString(), prompts::Buttons::Ok, prompts::Icon::Warning);
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_view.tableLock);
    m_fields->Verify();
}

void CUserDefinedDlg::OnCalculate()
{
    TakeName();
    TakeFormulaForRun();
    // Unlike in OnVerify, an empty formula does not end the method: Calculate still empties the
    // field's slots and saves, so old results do not outlive their formula.
    if (formulaEdit->toPlainText().isEmpty())
        prompts::Show(QStringLiteral("No formula was entered for %1.\n\nField will not be calculated.").arg(fieldName),
                      QString(), prompts::Buttons::Ok, prompts::Icon::Warning);
    {
        std::lock_guard<std::recursive_mutex> lock(m_view.tableLock);
        m_fields->Calculate();
    }
    AfterTableChange();
}

// The order matters: the text is taken, checked and saved, and only then are the buffers freed,
// after which the definitions count as not loaded. m_done is set before the window hides, so a
// late loss of focus changes nothing and a second call returns at once. A refused formula leaves
// m_done false, and the user can correct it and press Done again.
void CUserDefinedDlg::OnDone()
{
    if (m_done)
        return;
    TakeName();
    // The formula on screen is kept too: closing never throws away what was typed. One typed
    // here with a constant this desktop reads otherwise is refused, the editor left open: once
    // saved it would be computed unattended, with the reading the user may not have meant.
    TakeFormula();
    if (formulaEdit->toPlainText() != m_savedFormula) {
        std::lock_guard<std::recursive_mutex> lock(m_view.tableLock);
        // While the program is ending no refusal is shown and closing is not held up: an ambiguous
        // formula typed here gives way to the one the editor opened with.
        if (programending::Underway()) {
            // Nobody is there to mend it: the field keeps the formula it was saved with.
            if (!m_fields->ConstantsReadAlike(UserDefinedFields::Say::Nothing))
                m_fields->Definitions()[size_t(m_fields->CurrentField())].SetFormula(m_savedFormula);
        } else if (!m_fields->ConstantsReadAlike()) {
            return;
        }
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_view.tableLock);
        m_fields->SaveDefinitions(true);
    }
    m_fields->FreeBuffers();
    m_done = true;
    AfterTableChange();
    // Calls the base class directly: this class's own reject would come back to OnDone, find
    // m_done set and leave the window open. The dialog therefore reports Rejected even after a
    // normal save.
    QDialog::reject();
}

// Escape and the window's close button arrive here, so they save just as Done does and can be held
// back by a refused formula.
void CUserDefinedDlg::reject()
{
    OnDone();
}

/*
 * Collects the companies, chart type, style, period and amount for a chart and hands them to a
 * CFundamentalChart, or writes and reads the choice, without the amount, as a chart list file.
 * FillSource lists companies from the table, and OnAdd and OnRemove move items between the source
 * and selected lists; the record id stored on an item tells which company it is. Chart type and
 * style are kept as command numbers in m_nChartCommand and m_nStyleCommand, while the combos just
 * show captions. Typed dates pass through SetFromDate and SetToDate, which hold them to the data's
 * period.
 */
#include "reports/ui/CFundamentalChartDlg.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/core/CompanyTable.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/ui/CCurrencyEdit.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/DateField.h"
#include "platform/ui/HelpPopups.h"
#include "reports/core/CFundamentalChart.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstring>

namespace {

// Ties a command number to its menu text. The number is what the dialog stores and saves; the text
// can be changed without touching either.
struct ChartMenuChoice {
    int command;
    const char* text;
};

const ChartMenuChoice kPricePerformance[] = {
    {35639, "&Annual Performance for Past 10 Yrs"}, {35640, "A&vg Annual Price for Past 10 Yrs"},
    {35641, "&Investment Growth of $10,000"}, {35642, "&Long-Term Price Performance"}, {35643, "&Price History"},
    {35644, "Proj. &Growth Rates"}, {35645, "Re&cent Price Performance"}};

// Carries command numbers without texts: the captions come from CFundamentalChart::CommandCaption,
// both for the menu and for MenuText.
struct Popup {
    const char* title;
    std::vector<int> commands;
};

const std::vector<Popup>& Popups()
{
    // Built at the first call and kept until the program ends, so the reference returned stays
    // valid.
    static const std::vector<Popup> popups = {
        {"&Income Statement", {35707, 35675, 35676, 35677, 35705, 35704, 35679, 35680, 35681, 35682, 35683, 35702}},
        {"&Balance Sheet", {35684, 35708, 35686, 35688, 35706, 35689, 35690, 35691}},
        {"Per &Share", {35646, 35709, 35647, 35648, 35649, 35651, 35652, 35653, 35655, 35656, 35657, 35658, 35659}},
        {"Business &Ratios", {35663, 35665, 35666, 35712, 35670, 35671, 35672, 35703, 35713, 35701, 35700, 35673}},
        {"&Modern Portfolio Theory", {35696, 35697, 35714}},
    };
    return popups;
}

const ChartMenuChoice kStyles[] = {{36074, "Line"}, {36075, "Area"}, {36076, "Step"}, {36077, "Stacked Area"},
                            {36078, "Stacked Vertical Bar"}, {36079, "Vertical Bar"}};

// A label whose mnemonic moves the focus to its control.
QLabel* Label(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

QString Plain(QString text) { return text.remove(QLatin1Char('&')); }

// Unlike QString::trimmed(), this keeps leading blanks.
QString TrimRight(QString s)
{
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

// The item data role that holds a company's record id. The row cannot serve for this, since
// sorting and moving change it.
constexpr int kIdRole = Qt::UserRole;
// The largest Investment Amount charted: a trillion dollars, named to the cent.
constexpr double kMostInvestment = 1e12;
// What is charted while the field holds no amount.
constexpr double kUsualInvestment = 10000.0;

// DateOf and TimeOf both work in local time. Going through both keeps the day but loses the time
// of day: 15:30 comes back as the start of that day.
QDate DateOf(int64_t t) { return QDateTime::fromSecsSinceEpoch(t).date(); }
int64_t TimeOf(const QDate& d) { return d.startOfDay().toSecsSinceEpoch(); }

} // namespace

CMenuCombo::CMenuCombo(QMenu* menu, QWidget* parent) : QComboBox(parent), m_menu(menu) {}

// Opens the menu in place of the combo's own list and does not call the base class. The combo's
// index therefore never changes this way; a choice reaches the dialog through the menu's actions.
void CMenuCombo::showPopup()
{
    m_menu->popup(mapToGlobal(rect().bottomLeft()));
}

// Gives the caption for a command number, looking through the price charts, then the styles, then
// the popups. The "&" marks are taken out of the price texts: 35640 gives "Avg Annual Price for
// Past 10 Yrs". A number found in none of them gives an empty string.
QString CFundamentalChartDlg::MenuText(int command)
{
    for (const ChartMenuChoice& item : kPricePerformance)
        if (item.command == command)
            return Plain(QString::fromLatin1(item.text));
    for (const ChartMenuChoice& item : kStyles)
        if (item.command == command)
            return QString::fromLatin1(item.text);
    for (const Popup& popup : Popups())
        for (int c : popup.commands)
            if (c == command)
                return CFundamentalChart::CommandCaption(c);
    return {};
}

// The table may be null, which leaves the source list empty. The widgets are all made before the
// set-up at the end, because SetListBy, ShowDates and UpdatePeriodControls write to them.
CFundamentalChartDlg::CFundamentalChartDlg(const CompanyTable* table, QWidget* parent)
    : QDialog(parent), m_table(table)
{
    setWindowTitle(QStringLiteral("Charts"));
    m_search = new QLineEdit(this);
    m_source = new QListWidget(this);
    // Sorted, so an item that OnRemove gives back returns to its place by name. The selected list
    // is not sorted: its order is the user's, and Move Up and Move Down change it.
    m_source->setSortingEnabled(true);
    m_selected = new QListWidget(this);
    auto* add = new QPushButton(QStringLiteral("A&dd >>"), this);
    auto* remove = new QPushButton(QStringLiteral("<< Re&move"), this);
    auto* removeAll = new QPushButton(QStringLiteral("<< &Remove All"), this);
    auto* up = new QPushButton(QStringLiteral("Move &Up"), this);
    auto* down = new QPushButton(QStringLiteral("Move Do&wn"), this);

    m_chartMenu = new QMenu(this);
    auto* price = m_chartMenu->addMenu(QStringLiteral("&Price Performance"));
    for (const ChartMenuChoice& item : kPricePerformance)
        price->addAction(QString::fromLatin1(item.text), this, [this, c = item.command] { ChooseChart(c); });
    for (const Popup& popup : Popups()) {
        QMenu* sub = m_chartMenu->addMenu(QString::fromLatin1(popup.title));
        for (int c : popup.commands)
            sub->addAction(CFundamentalChart::CommandCaption(c), this, [this, c] { ChooseChart(c); });
    }
    m_styleMenu = new QMenu(this);
    for (const ChartMenuChoice& item : kStyles)
        m_styleMenu->addAction(QString::fromLatin1(item.text), this, [this, c = item.command] { ChooseStyle(c); });
    m_chartCombo = new CMenuCombo(m_chartMenu, this);
    m_styleCombo = new CMenuCombo(m_styleMenu, this);
    // Each combo holds this one item, and later choices rename it through setItemText(0, ...),
    // which needs an item to exist.
    m_chartCombo->addItem(QStringLiteral("Investment Growth"));
    m_styleCombo->addItem(QStringLiteral("Line"));
    m_log = new QCheckBox(QStringLiteral("Lo&garithmic"), this);

    static const char* const kShow[] = {"&All", "Stoc&ks", "&Indexes", "Filt&er", "In&dustry"};
    auto* showBox = new QGroupBox(QStringLiteral("Show:"), this);
    auto* showLayout = new QHBoxLayout(showBox);
    for (int i = 0; i < 5; ++i) {
        m_show[i] = new QRadioButton(QString::fromLatin1(kShow[i]), showBox);
        showLayout->addWidget(m_show[i]);
        // The Filter button lists the rows the company list shows.
        connect(m_show[i], &QRadioButton::clicked, this, [this, i] { SetListBy(i == 3 ? int(kFilter) : i); });
    }

    auto* investBox = new QGroupBox(QStringLiteral("Hypothetical Investment:"), this);
    auto* investLayout = new QGridLayout(investBox);
    // Typed as the user's locale writes a date; a typed day is taken when the box is left
    // (or on Enter) and shown as its month's end.
    m_fromEdit = new DateField(QDate::currentDate(), investBox);
    m_toEdit = new DateField(QDate::currentDate(), investBox);
    m_amount = new CCurrencyEdit(investBox);
    m_amount->SetValue(kUsualInvestment);
    investLayout->addWidget(Label(QStringLiteral("Fro&m:"), m_fromEdit, investBox), 0, 0);
    investLayout->addWidget(m_fromEdit, 0, 1);
    investLayout->addWidget(Label(QStringLiteral("&To:"), m_toEdit, investBox), 1, 0);
    investLayout->addWidget(m_toEdit, 1, 1);
    investLayout->addWidget(Label(QStringLiteral("In&vestment Amount:"), m_amount, investBox), 2, 0);
    investLayout->addWidget(m_amount, 2, 1);

    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setDefault(true);
    // Off until a company is selected: OnAdd turns it on, and OnRemove and OnRemoveAll turn it off
    // once the list is empty.
    m_ok->setEnabled(false);
    auto* load = new QPushButton(QStringLiteral("&Load"), this);
    auto* save = new QPushButton(QStringLiteral("&Save"), this);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);

    auto* grid = new QGridLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(Label(QStringLiteral("Select from:   (ma&x. 10)"), m_search, this));
    left->addWidget(m_search);
    left->addWidget(m_source, 1);
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    for (QPushButton* b : {add, remove, removeAll})
        middle->addWidget(b);
    middle->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Selected:"), this));
    right->addWidget(m_selected, 1);
    auto* moves = new QHBoxLayout;
    moves->addWidget(up);
    moves->addWidget(down);
    right->addLayout(moves);
    auto* options = new QVBoxLayout;
    options->addWidget(Label(QStringLiteral("C&hart Type:"), m_chartCombo, this));
    options->addWidget(m_chartCombo);
    options->addWidget(Label(QStringLiteral("Chart St&yle:"), m_styleCombo, this));
    options->addWidget(m_styleCombo);
    options->addWidget(m_log);
    options->addWidget(investBox);
    options->addStretch(1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_ok, load, save, close})
        buttons->addWidget(b);
    buttons->addStretch(1);
    grid->addLayout(left, 0, 0);
    grid->addLayout(middle, 0, 1);
    grid->addLayout(right, 0, 2);
    grid->addLayout(options, 0, 3);
    grid->addLayout(buttons, 0, 4);
    grid->addWidget(showBox, 1, 0, 1, 3);

    connect(add, &QPushButton::clicked, this, &CFundamentalChartDlg::OnAdd);
    connect(remove, &QPushButton::clicked, this, &CFundamentalChartDlg::OnRemove);
    connect(removeAll, &QPushButton::clicked, this, &CFundamentalChartDlg::OnRemoveAll);
    connect(up, &QPushButton::clicked, this, &CFundamentalChartDlg::OnMoveUp);
    connect(down, &QPushButton::clicked, this, &CFundamentalChartDlg::OnMoveDown);
    connect(m_source, &QListWidget::itemDoubleClicked, this, [this] { OnAdd(); });
    connect(m_selected, &QListWidget::itemDoubleClicked, this, [this] { OnRemove(); });
    // Copies the current name into the search box, except while the box has the focus. OnSearch
    // also changes the current row, and without that test the full name would overwrite the
    // letters being typed.
    connect(m_source, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item && !m_search->hasFocus()) {
            const QSignalBlocker block(m_search);
            m_search->setText(item->text());
        }
    });
    // textEdited comes from the user's typing and not from setText, so filling the box from the
    // code starts no search.
    connect(m_search, &QLineEdit::textEdited, this, &CFundamentalChartDlg::OnSearch);
    connect(m_ok, &QPushButton::clicked, this, &CFundamentalChartDlg::OnOK);
    connect(load, &QPushButton::clicked, this, &CFundamentalChartDlg::OnLoad);
    connect(save, &QPushButton::clicked, this, &CFundamentalChartDlg::OnSave);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    for (DateField* field : {m_fromEdit, m_toEdit})
        connect(field->Edit(), &QLineEdit::editingFinished, this, [this, field] { TakeTypedDate(field); });

    // F1 or a right click on a control shows its pop-up help (help id 0x818A0000 + the control's id).
    auto helpId = [](uint32_t control) { return 0x818A0000u + control; };
    // As an example, control 1149 is 0x47D, which gives the help id 0x818A047D.
    HelpPopups::Install(this,
                        {{m_show[0], helpId(1149)}, {m_styleCombo, helpId(1137)}, {m_chartCombo, helpId(1125)},
                         {m_toEdit, helpId(1140)}, {m_show[3], helpId(1152)}, {m_search, helpId(1018)},
                         {m_show[2], helpId(1151)}, {m_show[4], helpId(1302)}, {m_amount, helpId(1141)},
                         {load, helpId(1145)}, {m_log, helpId(1135)}, {save, helpId(1146)}, {m_source, helpId(1131)},
                         {m_show[1], helpId(1150)}, {m_selected, helpId(1143)},
                         // "From:" has no topic of its own: its right click says so, as every
                         // other control's shows its pop-up, rather than opening an edit menu.
                         {m_fromEdit, helpId(1139)}},
                        [] { return theApp().Settings().installFolder; });

    // Set-up: the source list of the "ListBy" choice, then the monthly data's period.
    // "ListBy" 3 lists the records marked for the chart list, with no Show button set.
    const int listBy = Profile::User().GetInt(QStringLiteral("Fundamental Charts "), QStringLiteral("ListBy"), 0);
    // A stored value outside 0 to 4, such as -1 or 7, falls back to 0.
    SetListBy(listBy == 3 ? int(kChartList) : listBy >= 0 && listBy <= 4 ? listBy : 0);
    // The first name is put in the box and selected, so the first key typed replaces it. OnAdd
    // takes row 0 while no row is current, which matches the name shown.
    if (m_source->count() > 0) {
        m_search->setText(m_source->item(0)->text());
        m_search->selectAll();
        m_search->setFocus();
    }
    // This chart object is never displayed; it is used to read the period of the monthly data from
    // the index.
    CFundamentalChart period;
    if (period.SetMonthlyWindowFromIndex(theApp().Settings().dataFolder)) {
        m_timeLast = m_timeTo = period.m_timeLast;
        const QDateTime last = QDateTime::fromSecsSinceEpoch(m_timeLast);
        // The earliest day is ten years before the last one, at local midnight. A last day of 29
        // February gives 28 February, as the year ten years earlier is no leap year.
        m_timeFirst = m_timeFrom = QDateTime(last.date().addYears(-10), QTime(0, 0)).toSecsSinceEpoch();
    } else {
        prompts::Show(QStringLiteral("Monthly Time Series Index File could not be opened."));
    }
    ShowDates();
    UpdatePeriodControls();
}

void CFundamentalChartDlg::SetListBy(int listBy)
{
    m_nListBy = listBy;
    for (QRadioButton* b : m_show) {
        // An exclusive radio button that is checked cannot be unchecked by code, so the exclusive
        // rule is lifted for the moment. The chart list mode needs this, as it shows no button
        // set.
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
    }
    if (listBy >= 0 && listBy <= 4 && listBy != kChartList)
        m_show[listBy]->setChecked(true);
    FillSource();
}

void CFundamentalChartDlg::FillSource()
{
    // Declared without a mutex so that it can stay empty when no lock was given. When one was, it
    // is held until the function ends, so it covers the whole walk through the table.
    std::unique_lock<std::recursive_mutex> lock;
    if (m_tableLock)
        lock = std::unique_lock<std::recursive_mutex>(*m_tableLock);
    m_source->setUpdatesEnabled(false);
    m_source->clear();
    if (m_table) {
        const int count = m_table->RecordCount();
        for (int i = 0; i < count; ++i) {
            const CompanyRecord& r = m_table->Record(i);
            // The first two characters, in upper case, decide the kind: "I1" is an industry, "I2"
            // an index, and other codes count as stocks. A code of "i2x" is thus listed under
            // Indexes and left out of Stocks.
            const QString domicile = CompanyRecord::Text(r.domicileCode).left(2).toUpper();
            bool listed = true;
            switch (m_nListBy) {
            case kStocks: listed = domicile != QLatin1String("I1") && domicile != QLatin1String("I2"); break;
            case kIndexes: listed = domicile == QLatin1String("I2"); break;
            case kFilter: listed = r.included == 1 && r.passing == 1; break;
            case kChartList: listed = r.included == 1 && r.chartListFlag == 1; break;
            case kIndustry: listed = domicile == QLatin1String("I1"); break;
            default: break;
            }
            if (!listed)
                continue;
            auto* item = new QListWidgetItem(TrimRight(CompanyRecord::Text(r.name)));
            item->setData(kIdRole, r.id);
            m_source->addItem(item);
        }
    }
    m_source->setUpdatesEnabled(true);
}

// Makes the first name that begins with the typed text current, ignoring case; as the list is
// sorted, that is the first in name order. With no match the current row stays. An emptied box
// matches the first row, since every text starts with an empty one.
void CFundamentalChartDlg::OnSearch(const QString& text)
{
    const QString upper = text.toUpper();
    for (int i = 0; i < m_source->count(); ++i) {
        if (m_source->item(i)->text().toUpper().startsWith(upper)) {
            m_source->setCurrentRow(i);
            m_source->scrollToItem(m_source->item(i));
            return;
        }
    }
}

void CFundamentalChartDlg::OnAdd()
{
    if (m_source->count() == 0)
        return;
    int row = m_source->currentRow();
    if (row < 0)
        row = 0;
    // Tested before takeItem, so a refused company stays in the source list.
    if (m_selected->count() >= chartlist::kMaxCompanies) {
        prompts::Show(QStringLiteral("You can graph only 10 securities at a time."));
        return;
    }
    // takeItem hands the item over without deleting it, so it must go into the other list or be
    // deleted. The id travels with it.
    QListWidgetItem* item = m_source->takeItem(row);
    m_selected->addItem(item);
    m_ok->setEnabled(true);
}

void CFundamentalChartDlg::OnRemove()
{
    if (m_selected->count() == 0)
        return;
    int row = m_selected->currentRow();
    if (row < 0)
        row = 0;
    m_source->addItem(m_selected->takeItem(row));
    if (m_selected->count() == 0)
        m_ok->setEnabled(false);
}

void CFundamentalChartDlg::OnRemoveAll()
{
    while (m_selected->count() > 0)
        m_source->addItem(m_selected->takeItem(0));
    m_ok->setEnabled(false);
}

void CFundamentalChartDlg::OnMoveUp()
{
    const int row = m_selected->currentRow();
    // Covers both the top row and -1, which stands for no current row.
    if (row <= 0)
        return;
    // The item is taken out before insertItem runs. With A, B, C and row 2, taking C leaves A, B,
    // and inserting at 1 gives A, C, B.
    m_selected->insertItem(row - 1, m_selected->takeItem(row));
    m_selected->setCurrentRow(row - 1);
}

void CFundamentalChartDlg::OnMoveDown()
{
    const int row = m_selected->currentRow();
    if (row < 0 || row >= m_selected->count() - 1)
        return;
    // The target row counts after the removal. With A, B, C and row 0, taking A leaves B, C, and
    // inserting at 1 gives B, A, C.
    m_selected->insertItem(row + 1, m_selected->takeItem(row));
    // The moved company stays current, so another click moves the same one further.
    m_selected->setCurrentRow(row + 1);
}

void CFundamentalChartDlg::ChooseChart(int command)
{
    m_chartCombo->setItemText(0, MenuText(command));
    m_nChartCommand = command;
    UpdatePeriodControls();
    // Until the user has picked a style, it follows the chart type: 35641 and 35643 get the first
    // style and the other charts the last. ChooseStyle sets the flag that ends this.
    if (!m_bStyleChosen) {
        const bool monthly = command == 35641 || command == 35643;
        m_nStyleCommand = monthly ? chartlist::kFirstStyle : chartlist::kLastStyle;
        m_styleCombo->setItemText(0, MenuText(m_nStyleCommand));
    }
}

void CFundamentalChartDlg::ChooseStyle(int style)
{
    m_styleCombo->setItemText(0, MenuText(style));
    m_nStyleCommand = style;
    m_bStyleChosen = true;
}

// The dates and the logarithmic scale apply to charts 35641 and 35643, the amount to 35641 alone.
// Must run after each change of m_nChartCommand made by a menu choice, as it reads that member.
void CFundamentalChartDlg::UpdatePeriodControls()
{
    const bool monthly = m_nChartCommand == 35641 || m_nChartCommand == 35643;
    m_fromEdit->setEnabled(monthly);
    m_toEdit->setEnabled(monthly);
    m_log->setEnabled(monthly);
    m_amount->setEnabled(m_nChartCommand == 35641);
}

void CFundamentalChartDlg::ShowDates()
{
    // While this flag is set, TakeTypedDate returns at once, so the dates written here are not
    // taken as typed ones.
    m_updatingDates = true;
    m_fromEdit->setDate(DateOf(m_timeFrom));
    m_toEdit->setDate(DateOf(m_timeTo));
    m_updatingDates = false;
}

void CFundamentalChartDlg::TakeTypedDate(DateField* field)
{
    // A text that is no date stays as typed until OK says so.
    const QDate typed = DateField::Parse(field->Edit()->text());
    if (m_updatingDates || !typed.isValid())
        return;
    if (field == m_fromEdit)
        SetFromDate(TimeOf(typed));
    else
        SetToDate(TimeOf(typed));
}

// Moves the day to its month's end first and then holds it between m_timeFirst and m_timeTo, with
// a beep when it had to be changed. With To at 30 April, a typed 10 May becomes 31 May and is then
// set back to 30 April.
void CFundamentalChartDlg::SetFromDate(int64_t time)
{
    m_timeFrom = chartlist::EndOfMonth(time);
    if (m_timeFrom < m_timeFirst) {
        m_timeFrom = m_timeFirst;
        QApplication::beep();
    } else if (m_timeFrom > m_timeTo) {
        m_timeFrom = m_timeTo;
        QApplication::beep();
    }
    ShowDates();
}

// The counterpart of SetFromDate: a day after the data's end becomes m_timeLast, and one before
// From becomes From. With From at 31 May, a typed 10 April becomes 30 April and then 31 May.
void CFundamentalChartDlg::SetToDate(int64_t time)
{
    m_timeTo = chartlist::EndOfMonth(time);
    if (m_timeTo > m_timeLast) {
        m_timeTo = m_timeLast;
        QApplication::beep();
    } else if (m_timeTo < m_timeFrom) {
        m_timeTo = m_timeFrom;
        QApplication::beep();
    }
    ShowDates();
}

bool CFundamentalChartDlg::LogScale() const { return m_log->isChecked(); }

double CFundamentalChartDlg::Investment() const
{
    double value = 0;
    return m_amount->GetValue(value) ? value : kUsualInvestment;
}

// The ids come in list order from the top, and the chart and the saved file receive them in that
// order.
std::vector<int32_t> CFundamentalChartDlg::SelectedIds() const
{
    std::vector<int32_t> ids;
    for (int i = 0; i < m_selected->count(); ++i)
        ids.push_back(m_selected->item(i)->data(kIdRole).toInt());
    return ids;
}

std::vector<int32_t> CFundamentalChartDlg::SourceIds() const
{
    std::vector<int32_t> ids;
    for (int i = 0; i < m_source->count(); ++i)
        ids.push_back(m_source->item(i)->data(kIdRole).toInt());
    return ids;
}

// Gathers what a file keeps. The investment amount is not part of it, so loading a list leaves the
// amount field alone.
chartlist::ChartList CFundamentalChartDlg::CurrentList() const
{
    chartlist::ChartList list;
    list.from = int32_t(m_timeFrom);
    list.to = int32_t(m_timeTo);
    list.logScale = LogScale() ? 1 : 0;
    list.command = m_nChartCommand;
    list.style = m_nStyleCommand;
    list.ids = SelectedIds();
    return list;
}

void CFundamentalChartDlg::OnOK()
{
    // Both dates are taken here as well, so the chart does not depend on editingFinished having
    // come before OK. From goes first, and To is then checked against the new From.
    for (DateField* field : {m_fromEdit, m_toEdit}) {
        if (field->isEnabled() && field->Refused())
            return;
        TakeTypedDate(field);
    }
    const std::vector<int32_t> ids = SelectedIds();
    if (ids.empty()) {
        reject();
        return;
    }
    // An amount that is no amount is said, not charted as the usual $10,000.
    if (m_amount->text().trimmed().isEmpty()) {
        // An emptied field charts the usual amount, shown in the field and said.
        m_amount->SetValue(kUsualInvestment);
        prompts::Info(QStringLiteral("%1 was empty: the chart shows the usual amount, %2.")
                          .arg(FieldName(m_amount), m_amount->text()));
    }
    // The amount is read after an empty field has been refilled above, so the value charted is the
    // one the field shows.
    double typed = 0.0;
    if (!TakeFigure(m_amount, &typed))
        return;
    // A sign is never dropped: "-3" is refused, not charted as $3.
    if (typed < 0) {
        RefuseEntry(m_amount, QStringLiteral("Please enter an amount of 0 or more."));
        return;
    }
    // The title and legends name the amount as typed; beyond these bounds a double would
    // name another figure.
    if (typed > kMostInvestment) {
        RefuseEntry(m_amount, QStringLiteral("Please enter an amount of $1,000,000,000,000 or less."));
        return;
    }
    if (!CCurrencyEdit::KeepsEveryDigit(m_amount->text())) {
        RefuseEntry(m_amount, QStringLiteral("Please enter an amount of at most 15 significant digits."));
        return;
    }
    CFundamentalChart chart;
    chart.m_nChartCommand = m_nChartCommand;
    chart.m_nChartStyle = m_nStyleCommand;
    chart.m_bLogScale = LogScale();
    chart.m_timeTo = m_timeTo;
    chart.m_timeFrom = m_timeFrom;
    chart.m_timeFirst = m_timeFirst;
    chart.m_timeLast = m_timeLast;
    chart.m_fInvestment = typed;
    // The cap keeps the loop below within the most companies a chart takes, whatever the list
    // holds.
    chart.m_nCompanies = int(std::min<size_t>(ids.size(), chartlist::kMaxCompanies));
    for (int i = 0; i < chart.m_nCompanies; ++i)
        chart.m_nCompanyIds[size_t(i)] = ids[size_t(i)];
    // The chart gets pointers, not copies, so the table and its lock must last until DoModal
    // returns.
    chart.m_pCompanyTable = m_table;
    chart.m_pTableLock = m_tableLock;
    // The dialog is not accepted here: it stays open behind the chart, ready for another choice.
    chart.DoModal();
}

void CFundamentalChartDlg::OnSave()
{
    prompts::FileRequest request;
    request.caption = QStringLiteral("Save Fundamental Charts");
    request.directory = theApp().Settings().chartFolder;
    request.filter = QStringLiteral("Fundamental Charts (*.kwf);;All Files (*.*)");
    request.defaultSuffix = QStringLiteral("kwf");
    const QString path = prompts::Service().SaveFile(request);
    if (path.isEmpty())
        return;
    if (Result r = chartlist::Save(path, CurrentList()); !r)
        prompts::Show(r.message, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
}

void CFundamentalChartDlg::OnLoad()
{
    prompts::FileRequest request;
    request.caption = QStringLiteral("Load Fundamental Charts");
    request.directory = theApp().Settings().chartFolder;
    request.filter = QStringLiteral("Fundamental Charts (*.kwf);;All Files (*.*)");
    const QString path = prompts::Service().OpenFile(request);
    if (path.isEmpty())
        return;
    chartlist::ChartList list;
    // Read into a local list, so a file that fails to load leaves the dialog as it was.
    if (Result r = chartlist::Load(path, list); !r) {
        prompts::Show(r.message, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
        return;
    }
    m_timeFrom = list.from;
    m_timeTo = list.to;
    m_log->setChecked(list.logScale != 0);
    m_nChartCommand = list.command;
    m_nStyleCommand = list.style;
    for (int32_t id : list.ids)
        AddId(id);
    m_chartCombo->setItemText(0, MenuText(m_nChartCommand));
    m_styleCombo->setItemText(0, MenuText(m_nStyleCommand));
    // From is limited first, against the loaded To, and To then against the new From. With data
    // from 10 to 50 and a loaded 5 to 70, From becomes min(max(5, 10), 70) = 10 and To becomes
    // max(min(70, 50), 10) = 50.
    m_timeFrom = std::min(std::max(m_timeFrom, m_timeFirst), m_timeTo);
    m_timeTo = std::max(std::min(m_timeTo, m_timeLast), m_timeFrom);
    ShowDates();
}

// Looks the id up in the source list as it is filled now and goes through OnAdd, so the company
// limit holds here too. An id not in that list is passed over without a message.
void CFundamentalChartDlg::AddId(int32_t id)
{
    for (int i = 0; i < m_source->count(); ++i) {
        if (m_source->item(i)->data(kIdRole).toInt() == id) {
            m_source->setCurrentRow(i);
            OnAdd();
            return;
        }
    }
}

// The table and the lock are used through these pointers and must outlive the call. A null lock
// means FillSource reads the table without locking.
int RunFundamentalChartDialog(const CompanyTable* table, std::recursive_mutex* tableLock)
{
    CFundamentalChartDlg dialog(table);
    dialog.SetTableLock(tableLock);
    return dialog.DoModal();
}

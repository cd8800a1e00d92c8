/*
 * Builds the Custom Filter dialog in code and connects its buttons to the criteria grid, the
 * filter engine and the filter files. The criteria and the engine live in the list's
 * ViewScreening, which the dialog uses by reference, so edits act on the list's own filter and
 * closing the dialog does not undo them. A run goes from validating the lines through the engine
 * to the pass counts, the list's visible rows and finally its title. Actions that can change the
 * number of lines copy it to the view's criteriaCount, and Run does so once more at the end. The
 * constructor makes all controls and connections before OnInitDialog fills them.
 */
#include "screening/ui/CFilterDlg.h"
#include "platform/ui/WaitCursor.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CompanyListServices.h"
#include "platform/core/Help.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/ui/GridPrinting.h"
#include "platform/ui/HelpPopups.h"
#include "screening/core/FilterFile.h"
#include "screening/ui/CFilterCtrl.h"
#include "screening/ui/ViewScreening.h"

#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPagedPaintDevice>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// OnInitDialog reads these profile keys and the check box handlers write them, so both sides have
// to use the same names.
const QString kFilterSection = QStringLiteral("Filter");
const QString kExcludeKey = QStringLiteral("ExcludeIndexes");
const QString kSearchWithinKey = QStringLiteral("SearchWithin");

// Dialog units of the template's font to pixels.
QRect DialogUnits(int x, int y, int w, int h)
{
    // A unit is 1.5 pixels across and 1.625 down, rounded to the nearest pixel in integers: the
    // dialog's 419 x 209 units become 629 x 340 pixels. Position and size are rounded separately,
    // so neighbouring controls can be a pixel off from a common edge.
    auto px = [](int v) { return (v * 3 + 1) / 2; };
    auto py = [](int v) { return (v * 13 + 4) / 8; };
    return QRect(px(x), py(y), px(w), py(h));
}

} // namespace

// Without a parent the view becomes the parent. ViewScreening is held by reference and has to
// outlive the dialog.
CFilterDlg::CFilterDlg(CQLView& view, QWidget* parent)
    : QDialog(parent ? parent : &view), m_view(view), m_state(ViewScreening::Of(view))
{
    setWindowTitle(QStringLiteral("Custom Filter"));
    // The layout is in dialog units of a small 8-point face.
    QFont small = font();
    // A fixed pixel size keeps the text in step with DialogUnits, whose factors are fixed too and
    // do not follow the font.
    small.setPixelSize(11);
    setFont(small);
    setFixedSize(DialogUnits(0, 0, 419, 209).size());

    m_name = new QLineEdit(this);
    m_name->setObjectName(QString::number(IDC_FILTER_NAME));
    m_name->setMaxLength(80);
    m_name->setGeometry(DialogUnits(0, 1, 418, 14));

    // The grid edits the same criteria table that the engine runs and the file functions read and
    // write; there is no copy to bring back.
    m_grid = new CFilterCtrl(view, m_state.criteria, this);
    m_grid->setObjectName(QString::number(IDC_GRID));
    m_grid->setGeometry(DialogUnits(1, 18, 309, 137));

    m_prompt = new QPlainTextEdit(this);
    m_prompt->setObjectName(QString::number(IDC_PROMPT));
    m_prompt->setReadOnly(true);
    m_prompt->setGeometry(DialogUnits(310, 18, 108, 137));
    QPalette palette = m_prompt->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    m_prompt->setPalette(palette);

    auto label = [this](const QString& text, const QRect& rect, int id, Qt::Alignment align) {
        auto* l = new QLabel(text, this);
        // Captions pass id 0 and stay unnamed, so the help loop below passes over them.
        if (id)
            l->setObjectName(QString::number(id));
        l->setAlignment(align | Qt::AlignVCenter);
        l->setGeometry(rect);
        return l;
    };
    label(QStringLiteral("Records Searched:"), DialogUnits(7, 161, 66, 8), 0, Qt::AlignLeft);
    m_searched = label(QString(), DialogUnits(75, 161, 36, 8), IDC_RECORDS_SEARCHED, Qt::AlignRight);
    label(QStringLiteral("Records Returned:"), DialogUnits(8, 174, 66, 8), 0, Qt::AlignLeft);
    m_returned = label(QString(), DialogUnits(77, 174, 34, 8), IDC_RECORDS_RETURNED, Qt::AlignRight);

    auto check = [this](const QString& text, const QRect& rect, int id) {
        auto* box = new QCheckBox(text, this);
        box->setObjectName(QString::number(id));
        box->setGeometry(rect);
        return box;
    };
    m_searchWithin = check(QStringLiteral("Search &Only These Results"), DialogUnits(151, 161, 150, 11), IDC_SEARCH_WITHIN);
    m_excludeIndexes = check(QStringLiteral("&Exclude Indexes and Industries"), DialogUnits(151, 174, 150, 10), IDC_EXCLUDE_INDEXES);
    m_printResults = check(QStringLiteral("Pr&int Results with Filter"), DialogUnits(312, 162, 106, 10), IDC_PRINT_RESULTS);

    auto button = [this](const QString& text, const QRect& rect, int id, bool enabled) {
        auto* b = new QPushButton(text, this);
        // The object name is the control id in decimal; Button, CheckBox and the help loop find
        // controls by it, so it must stay unique among the dialog's direct children.
        b->setObjectName(QString::number(id));
        b->setGeometry(rect);
        b->setEnabled(enabled);
        // With autoDefault on, a focused button would become the default and take Enter; switched
        // off, Enter stays with Run Filter.
        b->setAutoDefault(false);
        return b;
    };
    // Buttons that need a filter start disabled. The grid's FilterButtonsEnabled signal switches
    // them, except that Delete Line is enabled by a selection only.
    QPushButton* clear = button(QStringLiteral("Clear &Filter..."), DialogUnits(1, 188, 50, 14), IDC_CLEAR_FILTER, false);
    QPushButton* del = button(QStringLiteral("&Delete Line..."), DialogUnits(51, 188, 50, 14), IDC_DELETE_LINE, false);
    QPushButton* save = button(QStringLiteral("&Save Filter..."), DialogUnits(101, 188, 50, 14), IDC_SAVE_FILTER, false);
    QPushButton* load = button(QStringLiteral("&Load Filter..."), DialogUnits(151, 188, 50, 14), IDC_LOAD_FILTER, true);
    QPushButton* print = button(QStringLiteral("&Print Filter..."), DialogUnits(199, 188, 50, 14), IDC_PRINT_FILTER, false);
    QPushButton* reset = button(QStringLiteral("R&eset"), DialogUnits(249, 188, 50, 14), IDC_RESET, true);
    QPushButton* run = button(QStringLiteral("&Run Filter"), DialogUnits(317, 188, 50, 14), IDC_RUN_FILTER, false);
    run->setDefault(true);
    // Close has an id outside ControlId. HelpId answers 0 for it, so F1 on it falls through to the
    // dialog's own page.
    QPushButton* close = button(QStringLiteral("&Close"), DialogUnits(368, 188, 50, 14), 2, true);

    connect(clear, &QPushButton::clicked, this, &CFilterDlg::OnClearFilter);
    connect(del, &QPushButton::clicked, this, &CFilterDlg::OnDeleteLine);
    connect(save, &QPushButton::clicked, this, &CFilterDlg::OnSaveFilter);
    connect(load, &QPushButton::clicked, this, &CFilterDlg::OnLoadFilter);
    connect(print, &QPushButton::clicked, this, &CFilterDlg::OnPrintFilter);
    connect(reset, &QPushButton::clicked, this, &CFilterDlg::OnReset);
    connect(run, &QPushButton::clicked, this, &CFilterDlg::OnRunFilter);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // clicked, unlike toggled, is not emitted by setChecked, so restoring the boxes in
    // OnInitDialog does not write the profile again.
    connect(m_excludeIndexes, &QCheckBox::clicked, this, &CFilterDlg::OnExcludeIndexes);
    connect(m_searchWithin, &QCheckBox::clicked, this, &CFilterDlg::OnSearchWithin);

    // These connections must be in place before OnInitDialog: laying out the rows there can
    // already report button states and a filter name.
    connect(m_grid, &CFilterCtrl::FilterButtonsEnabled, this, &CFilterDlg::SetFilterButtons);
    connect(m_grid, &CFilterCtrl::FilterNameChanged, m_name, &QLineEdit::setText);
    connect(m_grid, &CFilterCtrl::PromptChanged, m_prompt, &QPlainTextEdit::setPlainText);
    connect(m_grid, &CFilterCtrl::SelectionMade, del, [del] { del->setEnabled(true); });

    // F1 where no control has a pop-up of its own (Close, the dialog itself) opens the
    // dialog's page of the guide.
    installEventFilter(this);
    // Pop-up help: F1 on a control or a right click on it (the grid keeps its right click
    // for its own menu). The texts are the help file's; Print Filter has an id of its own.
    HelpPopups::Map help;
    // Only direct children are visited, which leaves out the grid's inner widgets such as its line
    // edit. Names that are not numbers and ids without a help text are skipped.
    for (QWidget* control : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        bool isId = false;
        const int id = control->objectName().toInt(&isId);
        if (const uint32_t helpId = isId ? HelpId(id) : 0)
            help.emplace_back(control, helpId);
    }
    // The prompt pane's own edit menu would take the right click before the pop-up.
    m_prompt->setContextMenuPolicy(Qt::NoContextMenu);
    HelpPopups::Install(this, std::move(help), [] { return theApp().Settings().installFolder; })->KeepRightClick(m_grid);

    OnInitDialog();
}

// Joins a fixed upper half with the control id below it: the grid's 1058 is 0x422 and gives
// 0x811F0422. The 0x11F in the upper half equals 287, the dialog number in kHelpContext. Print
// Filter has another upper half but still its id, 1084 or 0x43C, in the lower one. A new control
// needs a case here, or it gets no pop-up.
uint32_t CFilterDlg::HelpId(int controlId)
{
    switch (controlId) {
    case IDC_FILTER_NAME:
    case IDC_GRID:
    case IDC_PROMPT:
    case IDC_SEARCH_WITHIN:
    case IDC_EXCLUDE_INDEXES:
    case IDC_PRINT_RESULTS:
    case IDC_CLEAR_FILTER:
    case IDC_DELETE_LINE:
    case IDC_SAVE_FILTER:
    case IDC_LOAD_FILTER:
    case IDC_RESET:
    case IDC_RUN_FILTER: return 0x811F0000u + uint32_t(controlId);
    case IDC_PRINT_FILTER: return 0x81A1043Cu;
    default: return 0;
    }
}

// Qt hands a key press that the focused child ignores on to its parent, so such an F1 arrives with
// the dialog itself as the watched object.
bool CFilterDlg::eventFilter(QObject* watched, QEvent* event)
{
    // F1 that no control's pop-up took (Close, the dialog itself): the dialog's page.
    if (watched == this && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        help::ShowContext(theApp().Settings().installFolder, kHelpContext);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

CFilterDlg::~CFilterDlg() = default;

void CFilterDlg::Run(CQLView& view)
{
    {
        // The inner block destroys the dialog, with its grid and editor, before the view and the
        // screen name are brought up to date.
        CFilterDlg dialog(view);
        dialog.exec();
    }
    view.criteriaCount = ViewScreening::Of(view).criteria.count;
    ListServices().SetCurrentScreenName(
        [&view] {
            // A view without a frame has no title to offer, so the current screen name is set to
            // itself and stays unchanged.
            CQLChildFrame* frame = view.Frame();
            return frame ? frame->windowTitle() : ListServices().CurrentScreenName();
        }());
}

void CFilterDlg::OnInitDialog()
{
    // The editor gets the data date before OnInitialUpdate lays out the rows.
    m_grid->Editor().SetDataDate(theApp().Settings().dailyDataDate);
    // The list's title names the filter, unless the grid lays out an empty table: that
    // names it "Custom Filter".
    m_name->setText(ListTitle());
    m_grid->OnInitialUpdate();
    m_searched->setText(QString::number(m_view.VisibleCount()));
    m_returned->clear();
    // A missing entry counts as unchecked. The stored choice goes to the engine as well as to the
    // box, so the two agree from the start.
    const int exclude = Profile::User().GetInt(kFilterSection, kExcludeKey, 0);
    m_excludeIndexes->setChecked(exclude != 0);
    m_state.engine.SetExcludeIndexes(exclude != 0);
    m_searchWithin->setChecked(Profile::User().GetInt(kFilterSection, kSearchWithinKey, 0) != 0);
}

QString CFilterDlg::ListTitle() const
{
    CQLChildFrame* frame = m_view.Frame();
    return frame ? frame->windowTitle() : QString();
}

void CFilterDlg::SetListTitle(const QString& title)
{
    if (CQLChildFrame* frame = m_view.Frame())
        frame->setWindowTitle(title);
}

void CFilterDlg::SetFilterButtons(bool enable)
{
    // Load, Reset and Close are not in the list and stay usable with an empty filter.
    for (ControlId id : {IDC_RUN_FILTER, IDC_SAVE_FILTER, IDC_CLEAR_FILTER, IDC_PRINT_FILTER})
        Button(id)->setEnabled(enable);
    // Delete Line follows only the switching off; to be enabled again it waits for a selection in
    // the grid.
    if (!enable)
        Button(IDC_DELETE_LINE)->setEnabled(false);
}

QPushButton* CFilterDlg::Button(ControlId id) const
{
    // Gives null for an id that is not a push button, such as IDC_GRID.
    return findChild<QPushButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

QCheckBox* CFilterDlg::CheckBox(ControlId id) const
{
    return findChild<QCheckBox*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

QString CFilterDlg::FilterName() const { return m_name->text(); }
QString CFilterDlg::RecordsSearched() const { return m_searched->text(); }
QString CFilterDlg::RecordsReturned() const { return m_returned->text(); }
QString CFilterDlg::PromptText() const { return m_prompt->toPlainText(); }

// Running ------------------------------------------------------------------------------

void CFilterDlg::OnRunFilter()
{
    // A filter that fails the check stops here, before the engine, the counts or the list are
    // touched.
    if (!m_grid->Editor().ValidateCriteria())
        return;
    // Taken at the start, so the list gets the name that stood there when the run began.
    const QString name = m_name->text();
    const bool searchWithin = m_searchWithin->isChecked();
    m_state.engine.SetExcludeIndexes(m_excludeIndexes->isChecked());
    m_state.engine.SetDataFolder(theApp().Settings().dataFolder);

    FilterRunResult run;
    int searched = 0;
    {
        WaitCursor wait;
        // The intraday prices thread may be writing into the records.
        std::lock_guard<std::recursive_mutex> lock(m_view.tableLock);
        if (searchWithin) {
            // The searched number is taken before the run, as the visible rows change afterwards.
            // If an earlier filter left 80 of 500 included companies visible, this gives 80, while
            // a search of the whole list counts the 500 records whose included is 1.
            searched = m_view.VisibleCount();
        } else {
            for (const auto& record : m_view.table.Records())
                searched += record->included == 1 ? 1 : 0;
        }
        run = m_state.engine.RunFilter(m_view.table, m_state.criteria, searchWithin);
    }
    // The block above has ended, so the table lock and the wait cursor are gone before the
    // messages below wait for the user; the prices thread is not held up by an open message.
    m_view.criteriaCount = m_state.criteria.count;
    m_grid->Editor().SetPassCounts(run.lineCounts);
    // The list is rebuilt only when the engine reports passed; otherwise the rows on show stay.
    if (run.passed) {
        m_view.UpdateFilteredRows();
        m_view.Redraw();
    }
    m_searched->setText(QString::number(searched));
    for (const prompts::Message& message : run.messages)
        prompts::Service().Ask(message);
    // Read after UpdateFilteredRows, so it counts the rows of the new result.
    const int returned = m_view.VisibleCount();
    m_returned->setText(QString::number(returned));
    // With no rows left the list keeps its former title, and Run then passes that one on as the
    // screen name.
    if (returned > 0)
        SetListTitle(name);
}

void CFilterDlg::OnReset()
{
    // The view is reset first, so that the count below is that of the unfiltered list. The
    // returned number goes blank, as on opening, until the next run.
    m_view.ResetFilter();
    m_view.Redraw();
    m_searched->setText(QString::number(m_view.VisibleCount()));
    m_returned->clear();
    m_grid->Editor().Reset();
}

void CFilterDlg::OnClearFilter()
{
    // Works on the criteria alone: unlike OnReset it does not reset the view, so the rows of the
    // last run stay on show.
    m_grid->Editor().ClearFilter();
    m_view.criteriaCount = m_state.criteria.count;
}

void CFilterDlg::OnDeleteLine()
{
    // The editor acts on its current row, which a click on a row header sets in the grid.
    m_grid->Editor().DeleteLine();
    m_view.criteriaCount = m_state.criteria.count;
}

void CFilterDlg::OnExcludeIndexes()
{
    const bool exclude = m_excludeIndexes->isChecked();
    // Passed on and stored at once, so the choice is kept even if no run follows; the rows change
    // only with the next run.
    m_state.engine.SetExcludeIndexes(exclude);
    Profile::User().WriteInt(kFilterSection, kExcludeKey, exclude ? 1 : 0);
}

void CFilterDlg::OnSearchWithin()
{
    // The engine is not told here: OnRunFilter reads the box and passes its state as an argument.
    Profile::User().WriteInt(kFilterSection, kSearchWithinKey, m_searchWithin->isChecked() ? 1 : 0);
}

// Files --------------------------------------------------------------------------------

void CFilterDlg::OnSaveFilter()
{
    // Typed values are checked before a file name is asked for; a failed check leaves everything
    // as it was.
    if (!m_grid->Editor().CheckTypedValues())
        return;
    prompts::FileRequest request;
    request.caption = FilterFile::DialogTitle();
    request.directory = theApp().Settings().filterFolder;
    request.filter = FilterFile::DialogFilter();
    request.defaultSuffix = FilterFile::DefaultSuffix();
    const QString path = prompts::Service().SaveFile(request);
    if (path.isEmpty())
        return;
    m_name->setText(FilterFile::NameFromPath(path));
    // Set before saving so that the file's first line begins with "If". It changes the shared
    // table, so the open filter has it too.
    m_grid->Editor().Table().criteria[0].SetConnectorText(QStringLiteral("If"));
    const Result saved = FilterFile::Save(path, m_state.criteria);
    if (!saved)
        prompts::Show(saved.message, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
}

void CFilterDlg::OnLoadFilter()
{
    prompts::FileRequest request;
    request.caption = FilterFile::DialogTitle();
    request.directory = theApp().Settings().filterFolder;
    request.filter = FilterFile::DialogFilter();
    const QString path = prompts::Service().OpenFile(request);
    if (path.isEmpty())
        return;
    // Loads straight into the list's criteria; the grid learns of it only through LayoutRows
    // below. The list itself is not filtered until Run Filter.
    const FilterFile::Loaded loaded = FilterFile::Load(path, m_state.criteria);
    if (loaded.ok) {
        m_grid->Editor().LayoutRows();
        // Set after LayoutRows, because laying out an empty table puts "Custom Filter" into this
        // field and would replace the loaded name.
        m_name->setText(loaded.name);
        m_view.criteriaCount = m_state.criteria.count;
    }
    // Shown whether or not the load succeeded, so a loaded filter can still come with warnings.
    for (const QString& message : loaded.messages)
        prompts::Show(message, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
}

void CFilterDlg::OnPrintFilter()
{
    const QString name = m_name->text();
    std::unique_ptr<QPagedPaintDevice> device = gridprint::ChooseDevice(this, name);
    // No device means that nothing is printed, neither the filter nor the results, and no message
    // appears.
    if (!device)
        return;
    gridprint::Page page;
    page.title = name;
    page.dateText = gridprint::PrintDateText(QDateTime::currentDateTime());
    page.footer = gridprint::LegalNotice();
    Result printed = gridprint::PrintGrid(*m_grid, *device, page, PrintFailureMessage());
    // The device is released before a message waits for the user or the list starts its own
    // printing, so the filter's print job is not held open meanwhile.
    device.reset();
    if (!printed) {
        prompts::Show(printed.message, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
        // After a failure the results are not printed either, even with the box checked.
        return;
    }
    // The list prints itself, with its own title in the header.
    if (m_printResults->isChecked())
        m_view.Print();
}

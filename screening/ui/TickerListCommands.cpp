/*
 * Saves companies as ticker list files and lets the user edit which companies belong to a view's
 * list. SaveList takes the ids from the selected rows, writes the file and then narrows the view
 * to those companies. The editor, CEditTickerList, copies the records into two list boxes,
 * excluded and included, and the user moves entries between them. Those boxes are a working copy:
 * Save writes them to a file, while only OK puts them back into the records' included flags. Both
 * ways share ListRequest for the file prompt and tickerlist::Write for the file, and take
 * tableLock when they touch the table.
 */
#include "screening/ui/TickerListCommands.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/core/CompanySort.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "platform/core/Prompts.h"
#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/HelpPopups.h"
#include "screening/core/TickerListFile.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <unordered_set>

namespace screening {

namespace {

// This command is sent to the main frame, not to the view, when the view receives kCmdOpenList.
constexpr int kOpenTickerListCommand = 40000;

void Tell(const QString& text) { prompts::Show(text, QString(), prompts::Buttons::Ok, prompts::Icon::Warning); }

} // namespace

// The file prompt's common settings; only the caption varies. The filter is made of pairs of a
// label and a pattern, separated by bars.
prompts::FileRequest ListRequest(const QString& caption)
{
    prompts::FileRequest r;
    r.caption = caption;
    r.filter = QStringLiteral("Ticker Lists (*.kwt)|*.kwt|All Files (*.*)|*.*||");
    r.directory = theApp().Settings().listFolder;
    r.defaultSuffix = QStringLiteral("kwt");
    return r;
}

// Shown when nothing at all is selected; NotWholeRowsMessage is for a selection that does not span
// whole rows.
QString NoSelectionMessage()
{
    return QStringLiteral("No companies have been selected. To select a company click on the row header. To select "
                          "multiple companies hold the CTRL key down and click on the row header. (See Help for more info)");
}

QString NotWholeRowsMessage()
{
    return QStringLiteral("No companies have been selected. To select a company click on the row header. To select "
                          "multiple companies hold the CTRL or SHIFT key down and click on the row header. (See Help "
                          "for more info)");
}

// Appends the ids of the selected rows to ids, which the caller passes in empty. The selection
// must consist of whole rows: a single range that does not span all columns rejects everything,
// with a message, false and an empty result. Collecting stops quietly at tickerlist::kMaxIds, and
// rows without a record are skipped.
bool SelectedCompanyIds(CQLView& view, std::vector<int32_t>& ids)
{
    const QList<grid::GridRange> ranges = view.GetSelectedRanges();
    if (ranges.isEmpty()) {
        Tell(NoSelectionMessage());
        return false;
    }
    const int rows = view.VisibleCount();
    const int cols = view.GetColCount();
    std::lock_guard<std::recursive_mutex> lock(view.tableLock);
    auto append = [&](int first, int last) {
        for (int row = first; row <= last && int(ids.size()) < tickerlist::kMaxIds; ++row)
            if (const CompanyRecord* r = view.table.RecordAtRow(row))
                ids.push_back(r->id);
    };
    for (const grid::GridRange& range : ranges) {
        // A range may begin at column 0 or at column 1 and still count as whole rows. With 8
        // columns, a range over columns 0 to 8 passes, but one over columns 2 to 8 does not.
        const bool wholeRows = range.left <= 1 && range.right >= cols;
        // With 50 rows, a range from row 0 or 1 to row 50 is the whole table. It is read as rows 1
        // to 50, which leaves out row 0, and no further range needs a look.
        if (wholeRows && range.top <= 1 && range.bottom >= rows) {
            append(1, rows);  // the whole table
            break;
        }
        if (wholeRows) {
            append(range.top, range.bottom);
            continue;
        }
        Tell(NotWholeRowsMessage());
        ids.clear();
        return false;
    }
    return true;
}

// Asks for the path first and reads the selection afterwards. The result is false when the prompt
// is cancelled, the selection is refused or the write fails, and in those cases the view keeps its
// rows and caption.
bool SaveList(CQLView& view)
{
    const QString path = prompts::Service().SaveFile(ListRequest(QStringLiteral("Save Custom Ticker List")));
    if (path.isEmpty())
        return false;
    std::vector<int32_t> ids;
    if (!SelectedCompanyIds(view, ids))
        return false;
    if (Result written = tickerlist::Write(path, ids); !written) {
        prompts::Show(written.message, QString(), prompts::Buttons::Ok, prompts::Icon::Warning);
        return false;
    }
    // Reached only after the file is written. From here on the view shows the saved list, and its
    // window is named after the file without the last suffix: "my.tech.kwt" gives "my.tech".
    view.SelectTickerListCompanies(ids);
    view.UpdateFilteredRows();
    view.SetCurrentCell(1, 2);
    if (CQLChildFrame* frame = view.Frame())
        frame->setWindowTitle(QFileInfo(path).completeBaseName());
    view.Redraw();
    return true;
}

void AttachTickerListCommands(CQLView& view)
{
    CQLView* v = &view;
    view.OnCommand(kCmdSaveList, [v] { SaveList(*v); });
    // Needs no view, since opening is left to the main frame; without a main frame the command
    // does nothing.
    view.OnCommand(kCmdOpenList, [] {
        if (CMDIFrameWnd* frame = CMDIFrameWnd::GetMainFrame())
            frame->ExecuteCommand(kOpenTickerListCommand);
    });
    view.OnCommand(kCmdEditTickerList, [v] {
        CEditTickerList dlg(*v);
        dlg.exec();
    });
}

} // namespace screening

// The list editor ----------------------------------------------------------------------

CEditTickerList::CEditTickerList(CQLView& view, QWidget* parent) : QDialog(parent), m_view(view)
{
    setWindowTitle(QStringLiteral("Edit Ticker List"));
    auto* layout = new QGridLayout(this);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("Name:"), this));
    listName = new QLabel(QStringLiteral("Full Database"), this);
    nameRow->addWidget(listName, 1);
    layout->addLayout(nameRow, 0, 0, 1, 3);
    layout->addWidget(new QLabel(QStringLiteral("Currently excluded from list:"), this), 1, 0);
    layout->addWidget(new QLabel(QStringLiteral("Currently included in list:"), this), 1, 2);
    auto makeList = [this] {
        auto* list = new QListWidget(this);
        // With sorting on, an added item goes to its alphabetical place, so the move functions
        // need not choose a position.
        list->setSortingEnabled(true);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setMinimumSize(220, 200);
        return list;
    };
    excludedList = makeList();
    includedList = makeList();
    layout->addWidget(excludedList, 2, 0);
    layout->addWidget(includedList, 2, 2);
    auto* moves = new QVBoxLayout;
    addButton = new QPushButton(QStringLiteral("&Add >"), this);
    addAllButton = new QPushButton(QStringLiteral("A&dd All >>"), this);
    removeButton = new QPushButton(QStringLiteral("< &Remove"), this);
    removeAllButton = new QPushButton(QStringLiteral("<< R&emove All"), this);
    // The move buttons start disabled, and UpdateControls enables them once the lists are filled.
    // Without auto-default, focus on one of them does not make it the button that Enter presses;
    // that remains OK.
    for (QPushButton* b : {addButton, addAllButton, removeButton, removeAllButton}) {
        b->setEnabled(false);
        b->setAutoDefault(false);
        moves->addWidget(b);
    }
    moves->addStretch();
    layout->addLayout(moves, 2, 1);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(QStringLiteral("# Stocks:"), this));
    stockCount = new QLabel(QStringLiteral("0"), this);
    countRow->addWidget(stockCount, 1);
    layout->addLayout(countRow, 3, 0);
    auto* buttons = new QHBoxLayout;
    auto* save = new QPushButton(QStringLiteral("&Save"), this);
    auto* load = new QPushButton(QStringLiteral("&Load"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setDefault(true);
    for (QPushButton* b : {save, load})
        b->setAutoDefault(false), buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 4, 0, 1, 3);

    connect(addButton, &QPushButton::clicked, this, &CEditTickerList::OnAdd);
    connect(removeButton, &QPushButton::clicked, this, &CEditTickerList::OnRemove);
    connect(addAllButton, &QPushButton::clicked, this, &CEditTickerList::OnAddAll);
    connect(removeAllButton, &QPushButton::clicked, this, &CEditTickerList::OnRemoveAll);
    // The double-clicked item is not passed on: OnAdd and OnRemove move the whole selection of the
    // list, which can hold more than that item.
    connect(excludedList, &QListWidget::itemDoubleClicked, this, &CEditTickerList::OnAdd);
    connect(includedList, &QListWidget::itemDoubleClicked, this, &CEditTickerList::OnRemove);
    connect(save, &QPushButton::clicked, this, &CEditTickerList::OnSave);
    connect(load, &QPushButton::clicked, this, &CEditTickerList::OnLoad);
    connect(ok, &QPushButton::clicked, this, &CEditTickerList::OnOK);
    // Cancel has nothing to undo, because moves change only the list boxes until OnOK writes the
    // records.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Context help: the two add buttons share their help with an earlier dialog (386).
    const auto helpId = [](uint32_t dialog, uint32_t control) { return 0x80000000u + (dialog << 16) + control; };
    // The id is 0x80000000 plus the dialog number in the upper half and the control number in the
    // lower: 386 and 1134 give 0x8182046E. Each list is entered together with its viewport, the
    // child widget that receives the mouse events over the items.
    HelpPopups::Install(this,
                        {{addAllButton, helpId(386, 1134)}, {addButton, helpId(386, 1144)},
                         {includedList, helpId(434, 1178)}, {includedList->viewport(), helpId(434, 1178)},
                         {load, helpId(434, 1197)}, {excludedList, helpId(434, 1294)},
                         {excludedList->viewport(), helpId(434, 1294)}, {save, helpId(434, 1196)},
                         {removeAllButton, helpId(434, 1133)}, {removeButton, helpId(434, 1132)}},
                        [] { return theApp().Settings().installFolder; });
    OnInitDialog();
}

// Rebuilds both lists from the table, so moves not yet taken over by OK are lost. With a null
// pointer each record's included flag decides its side; otherwise membership in the given ids
// does. The boxes do not refresh the buttons or the count, so UpdateControls has to follow.
void CEditTickerList::Fill(const std::vector<int32_t>* listed)
{
    excludedList->clear();
    includedList->clear();
    const std::unordered_set<int32_t> ids = listed ? std::unordered_set<int32_t>(listed->begin(), listed->end())
                                                   : std::unordered_set<int32_t>();
    std::lock_guard<std::recursive_mutex> lock(m_view.tableLock);
    for (const auto& record : m_view.table.Records()) {
        const bool in = listed ? ids.count(record->id) > 0 : record->included != 0;
        auto* item = new QListWidgetItem(CompanyRecord::Text(record->name));
        // The id travels with the item as user data, because the visible text is only a name and
        // the sorted position changes with every move.
        item->setData(Qt::UserRole, record->id);
        (in ? includedList : excludedList)->addItem(item);
    }
}

void CEditTickerList::OnInitDialog()
{
    Fill(nullptr);
    if (CQLChildFrame* frame = m_view.Frame())
        listName->setText(frame->windowTitle());
    UpdateControls();
}

// Must run after every change to the lists, since it derives the button states and the stock count
// from what they hold now.
void CEditTickerList::UpdateControls()
{
    removeButton->setEnabled(includedList->count() > 0);
    removeAllButton->setEnabled(includedList->count() > 0);
    addButton->setEnabled(excludedList->count() > 0);
    addAllButton->setEnabled(excludedList->count() > 0);
    stockCount->setText(QString::number(includedList->count()));
}

static void MoveSelected(QListWidget* from, QListWidget* to)
{
    // selectedItems() returns a list of its own, so taking items out does not disturb the loop.
    // The row is looked up anew for each item, as earlier removals shift the rows.
    const QList<QListWidgetItem*> selected = from->selectedItems();
    for (QListWidgetItem* item : selected)
        to->addItem(from->takeItem(from->row(item)));
}

void CEditTickerList::OnAdd()
{
    MoveSelected(excludedList, includedList);
    UpdateControls();
}

void CEditTickerList::OnRemove()
{
    MoveSelected(includedList, excludedList);
    UpdateControls();
}

void CEditTickerList::OnAddAll()
{
    // takeItem() hands the item over to the caller and addItem() gives it to the other list, so no
    // item is copied or lost. Taking row 0 until the list is empty avoids an index that shifts.
    while (excludedList->count() > 0)
        includedList->addItem(excludedList->takeItem(0));
    UpdateControls();
}

void CEditTickerList::OnRemoveAll()
{
    while (includedList->count() > 0)
        excludedList->addItem(includedList->takeItem(0));
    UpdateControls();
}

// The ids come in the order of the list box, which is sorted by name, not by id.
std::vector<int32_t> CEditTickerList::IncludedIds() const
{
    std::vector<int32_t> ids;
    for (int i = 0; i < includedList->count(); ++i)
        ids.push_back(includedList->item(i)->data(Qt::UserRole).toInt());
    return ids;
}

void CEditTickerList::OnLoad()
{
    // The chosen list opens in a window of its own ("Open List..." of this window); the
    // editor goes on editing this window's list, read again from its records.
    m_view.OnCmdMsg(screening::kCmdOpenList);
    // Discards moves made since the editor was filled, as both lists are read from the records
    // again.
    Fill(nullptr);
    if (CQLChildFrame* frame = m_view.Frame())
        listName->setText(frame->windowTitle());
    UpdateControls();
}

// Writes the list as it stands in the editor, including moves not yet confirmed with OK. The
// dialog stays open, and neither the records nor the window caption change.
void CEditTickerList::OnSave()
{
    const QString path = prompts::Service().SaveFile(screening::ListRequest(QStringLiteral("Save Custom Ticker List")));
    if (path.isEmpty())
        return;
    if (Result written = tickerlist::Write(path, IncludedIds()); !written)
        prompts::Show(written.message, QString(), prompts::Buttons::Ok, prompts::Icon::Warning);
}

// Takes the edited list over into the records. Each record is set to 1 or 0, so a company moved to
// the excluded side loses its flag. The rows are rebuilt from the new flags after the lock is
// released, and the dialog closes last.
void CEditTickerList::OnOK()
{
    const std::vector<int32_t> ids = IncludedIds();
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        std::lock_guard<std::recursive_mutex> lock(m_view.tableLock);
        // The table goes into company id order; the screen's passing flags stay, so the
        // current screen now applies within the edited list.
        CurrentSortState().field = 209;
        // The sort takes no key as an argument, so the field must be set before this call. It is
        // not put back afterwards and remains the current sort field.
        SortCompanyRecords(m_view.table.Records());
        // A set makes the test for each record quick and the order of the ids irrelevant.
        const std::unordered_set<int32_t> listed(ids.begin(), ids.end());
        for (auto& record : m_view.table.Records())
            record->included = listed.count(record->id) ? 1 : 0;
        QApplication::restoreOverrideCursor();
    }
    m_view.UpdateFilteredRows();
    if (CQLChildFrame* frame = m_view.Frame())
        frame->setWindowTitle(listName->text());
    m_view.Redraw();
    accept();
}

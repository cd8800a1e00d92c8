/*
 * Lets the user choose, order, name and store the optional columns of the portfolio grid. Each
 * optional column is a single list item that moves between the two lists, so "Selected:", read
 * from top to bottom, is the column set itself. The constructor fills "Select from:" first and
 * then picks the default view's columns out of it. Every path that reads a view ends by pushing
 * the selection to the portfolio view, so opening the dialog, loading and resetting show in the
 * grid before OK is pressed. Saving under a name writes a file and leaves the grid as it is.
 */
#include "portfolio/ui/CCustomizePortfolioColumns.h"

#include "appservices/core/PryxAppBase.h"
#include "platform/core/Prompts.h"
#include "platform/core/Text1252.h"
#include "platform/ui/HelpPopups.h"
#include "portfolio/core/PortfolioColumnView.h"
#include "portfolio/core/PortfolioGrid.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/ListRows.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The column id travels in the item itself, because the item's text can be replaced by a caption
// from a view file and cannot identify the column.
constexpr int kIdRole = Qt::UserRole;

// takeItem hands the item over to the caller and addItem gives it to the other list, so an item
// always has one owner. A row outside the list yields null, and nothing is moved. The moved item
// lands at the end of the target list.
void MoveItem(QListWidget* from, int row, QListWidget* to)
{
    QListWidgetItem* item = from->takeItem(row);
    if (item)
        to->addItem(item);
    from->clearSelection();
    to->clearSelection();
}
} // namespace

CCustomizePortfolioColumns::CCustomizePortfolioColumns(CPortView& view, QWidget* parent)
    : QDialog(parent ? parent : &view), m_view(view)
{
    setWindowTitle(QStringLiteral("Customize Column Set"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select from:")), 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Selected:")), 0, 2);
    m_available = new QListWidget;
    m_selected = new QListWidget;
    layout->addWidget(m_available, 1, 0);
    layout->addWidget(m_selected, 1, 2);
    // F1 or a right click on a control shows its pop-up help; most ids are those of the
    // company list's Customize Column Set (0x81820000 + the control's id).
    HelpPopups::Map help{{m_available, 0x81820000u + 1111}, {m_available->viewport(), 0x81820000u + 1111},
                         {m_selected, 0x81820000u + 1200}, {m_selected->viewport(), 0x81820000u + 1200}};
    // Makes a button, connects it and registers its help id in one go. It holds a reference to the
    // local help map, so it can be called only in this constructor and only before the map is
    // moved into HelpPopups::Install.
    auto button = [this, &help](const char* text, void (CCustomizePortfolioColumns::*slot)(), uint32_t helpId) {
        auto* b = new QPushButton(QString::fromLatin1(text));
        // A dialog's push buttons are auto-default unless told otherwise; turning that off keeps
        // Enter on OK when one of these has the focus.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        help.emplace_back(b, helpId);
        return b;
    };
    auto* middle = new QVBoxLayout;
    middle->addWidget(button("&Show >", &CCustomizePortfolioColumns::Show, 0x81820000u + 1022));
    middle->addWidget(button("Sh&ow All >>", &CCustomizePortfolioColumns::ShowAll, 0x81B503FFu));
    middle->addWidget(button("< &Hide", &CCustomizePortfolioColumns::Hide, 0x81820000u + 1107));
    middle->addWidget(button("<< Hide &All", &CCustomizePortfolioColumns::HideAll, 0x81820000u + 1108));
    middle->addStretch();
    layout->addLayout(middle, 1, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(button("Move &Up", &CCustomizePortfolioColumns::MoveUp, 0x81820000u + 1117));
    right->addWidget(button("Move &Down", &CCustomizePortfolioColumns::MoveDown, 0x81820000u + 1118));
    right->addSpacing(12);
    right->addWidget(button("&Save", &CCustomizePortfolioColumns::OnSave, 0x81820000u + 1112));
    right->addWidget(button("&Load", &CCustomizePortfolioColumns::OnLoad, 0x81820000u + 1113));
    right->addWidget(button("Reset to Default", &CCustomizePortfolioColumns::ResetToDefault, 0x81B5045Fu));
    right->addStretch();
    layout->addLayout(right, 1, 3);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The column last chosen in either list, by its caption.
    layout->addWidget(new QLabel(QStringLiteral("Description:")), 2, 0);
    m_description = new QLineEdit;
    m_description->setReadOnly(true);
    m_description->setMaxLength(255);
    layout->addWidget(m_description, 3, 0, 1, 4);
    help.emplace_back(m_description, 0x81B5056Au);
    for (QListWidget* list : {m_available, m_selected})
        connect(list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
            // The item is null when a list loses its last entry; the description then keeps the
            // caption it showed.
            if (item)
                m_description->setText(item->text());
        });
    layout->addWidget(box, 4, 0, 1, 4);
    connect(m_available, &QListWidget::itemDoubleClicked, this, [this] { Show(); });
    connect(m_selected, &QListWidget::itemDoubleClicked, this, [this] { Hide(); });
    HelpPopups::Install(this, std::move(help), [] { return theApp().Settings().installFolder; });
    resize(560, 420);
    // This order matters: SelectFromFile only finds columns that already stand in "Select from:".
    FillColumnList();
    ReadDefaultSelection();
}

QString CCustomizePortfolioColumns::DefaultPath() const
{
    return QDir(m_view.Document().DataFolder()).filePath(QLatin1String(portfolio::kDefaultColumnViewFile));
}

// Rebuilds both lists from nothing, which brings back the standard captions and the id order that
// moves and loaded views have changed. Ids 0, 1 and 2 are left out because ApplyToPortfolioView
// always puts them in front.
void CCustomizePortfolioColumns::FillColumnList()
{
    m_available->clear();
    m_selected->clear();
    for (int id = 3; id < portfolio::kPortfolioColumnCount; ++id) {
        auto* item = new QListWidgetItem(portfolio::PortfolioColumnCaption(id).trimmed());
        item->setData(kIdRole, id);
        m_available->addItem(item);
    }
}

std::vector<int> CCustomizePortfolioColumns::SelectedIds() const
{
    std::vector<int> ids;
    for (int i = 0; i < m_selected->count(); ++i)
        ids.push_back(m_selected->item(i)->data(kIdRole).toInt());
    return ids;
}

// Expects every column to be in "Select from:", so callers run HideAll first. The records are
// taken in file order, which becomes the column order. Only a file that cannot be opened gives
// false; an empty file gives true with nothing selected, and the grid then gets just columns 0, 1
// and 2.
bool CCustomizePortfolioColumns::SelectFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    portfolio::PortfolioColumnRecord record;
    // An incomplete record at the end fails the size comparison and ends the loop; the complete
    // ones before it still count.
    while (file.read(reinterpret_cast<char*>(&record), sizeof record) == qint64(sizeof record)) {
        // The width is kept before the id test, so columns 0 to 2 get their stored widths too
        // although they cannot be chosen here.
        m_view.SetKeptWidth(record.id, record.width);
        if (record.id < 3)
            continue;
        // Taking the item out of this list makes a repeated id harmless: the second record with id
        // 7 finds no item and selects nothing.
        for (int i = 0; i < m_available->count(); ++i)
            if (m_available->item(i)->data(kIdRole).toInt() == record.id) {
                QListWidgetItem* item = m_available->takeItem(i);
                // The caption may fill its whole array without a terminating null, so its length
                // is bounded by the array size. A blank caption leaves the item's text unchanged.
                const QString caption =
                    text1252::Decode(QByteArray(record.caption, int(qstrnlen(record.caption, sizeof record.caption))));
                if (!caption.trimmed().isEmpty())
                    item->setText(caption.trimmed());
                m_selected->addItem(item);
                break;
            }
    }
    return true;
}

// Without a readable default file all columns are shown.
void CCustomizePortfolioColumns::ReadDefaultSelection()
{
    HideAll();
    if (!SelectFromFile(DefaultPath()))
        ShowAll();
    ApplyToPortfolioView();
}

// Builds the full column list: with ids 8 and 5 selected in that order, the view receives 0, 1, 2,
// 8, 5.
void CCustomizePortfolioColumns::ApplyToPortfolioView()
{
    std::vector<int> ids{0, 1, 2};
    for (int id : SelectedIds())
        ids.push_back(id);
    m_view.ApplyColumns(ids);
}

// Moves a column to "Selected:"; it is not QWidget::show, which differs only in its first letter.
// Hide is likewise not QWidget::hide.
void CCustomizePortfolioColumns::Show()
{
    if (m_available->count() == 0)
        return;
    MoveItem(m_available, listrows::SelectedRow(m_available, 0), m_selected);
}

// Taking row 0 until the list is empty keeps the order and appends to what is already selected:
// with 7 selected and 3, 4 available, the result is 7, 3, 4.
void CCustomizePortfolioColumns::ShowAll()
{
    while (m_available->count() > 0)
        MoveItem(m_available, 0, m_selected);
}

void CCustomizePortfolioColumns::Hide()
{
    if (m_selected->count() == 0)
        return;
    MoveItem(m_selected, listrows::SelectedRow(m_selected, 0), m_available);
}

void CCustomizePortfolioColumns::HideAll()
{
    while (m_selected->count() > 0)
        MoveItem(m_selected, 0, m_available);
}

// Does nothing for the top row or without a selection. The moved item is made current again, so
// pressing the button repeatedly carries the same column further.
void CCustomizePortfolioColumns::MoveUp()
{
    const int w = listrows::SelectedRow(m_selected, -1);
    if (w <= 0)
        return;
    QListWidgetItem* item = m_selected->takeItem(w);
    m_selected->insertItem(w - 1, item);
    m_selected->setCurrentRow(w - 1);
}

void CCustomizePortfolioColumns::MoveDown()
{
    const int w = listrows::SelectedRow(m_selected, -1);
    // The last row cannot move down: with 5 items, row 3 is the lowest that may move, and row 4
    // returns here.
    if (w < 0 || w > m_selected->count() - 2)
        return;
    QListWidgetItem* item = m_selected->takeItem(w);
    m_selected->insertItem(w + 1, item);
    m_selected->setCurrentRow(w + 1);
}

// Stores id, kept width and shown caption of each selected column in list order, so a caption
// taken from a loaded view is written back with it. A failure is reported here, and callers need
// the result only to decide what follows.
bool CCustomizePortfolioColumns::WriteSelection(const QString& path, const QString& failurePrefix)
{
    std::vector<portfolio::ColumnViewEntry> view;
    for (int i = 0; i < m_selected->count(); ++i) {
        const int id = m_selected->item(i)->data(kIdRole).toInt();
        view.push_back({id, m_view.KeptWidth(id), m_selected->item(i)->text()});
    }
    const Result r = portfolio::WriteColumnView(path, view);
    if (!r)
        prompts::Show(failurePrefix + QStringLiteral(" -  write failure - 001"));
    return bool(r);
}

void CCustomizePortfolioColumns::OnSave()
{
    prompts::FileRequest request;
    request.caption = QStringLiteral("Custom Portfolio Views");
    request.directory = theApp().Settings().viewFolder;
    request.filter = QStringLiteral("Portfolio Views (*.kwp);;All Files (*)");
    request.defaultSuffix = QStringLiteral("kwp");
    const QString path = prompts::Service().SaveFile(request);
    // An empty path means no file was chosen; nothing is written.
    if (path.isEmpty())
        return;
    WriteSelection(path, QStringLiteral("Unable to save View"));
}

void CCustomizePortfolioColumns::OnLoad()
{
    prompts::FileRequest request;
    request.caption = QStringLiteral("Custom Portfolio Views");
    request.directory = theApp().Settings().viewFolder;
    request.filter = QStringLiteral("Views (*.kwp);;All Files (*)");
    const QString path = prompts::Service().OpenFile(request);
    if (path.isEmpty())
        return;
    // Everything goes back to "Select from:" first, so the loaded view replaces the selection
    // instead of adding to it.
    HideAll();
    if (!SelectFromFile(path))
        ShowAll();
    ApplyToPortfolioView();
}

// Deleting the default file is what resets the set: ReadDefaultSelection then finds nothing to
// open and falls back to ShowAll. The lists are refilled in between, so the columns come in id
// order with their standard captions.
void CCustomizePortfolioColumns::ResetToDefault()
{
    QFile::remove(DefaultPath());
    FillColumnList();
    ReadDefaultSelection();
    // The window's own change of its column set: no other program's to ask about at closing.
    m_view.Document().ViewFileWritten();
}

// The grid gets the selection even if the file cannot be written, and the dialog closes either
// way. The document is told of the new file only after a successful write.
void CCustomizePortfolioColumns::accept()
{
    ApplyToPortfolioView();
    if (WriteSelection(DefaultPath(), QStringLiteral("Unable to save Portfolio View")))
        m_view.Document().ViewFileWritten();
    QDialog::accept();
}

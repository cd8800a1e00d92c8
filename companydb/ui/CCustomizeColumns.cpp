/*
 * Moves fields between a category tree and an ordered list of chosen columns, and pushes changes
 * straight into the grid of the company list. Show, Hide and HideAll edit the list and rebuild the
 * grid layout from it through ApplySelectedColumns, while MoveUp and MoveDown shift one column in
 * both. After a load or a reset the flow turns round: FillFromGrid rebuilds tree and list from the
 * grid. The widths, indexed by column id, outlive a column's removal from the list. In the
 * windowless form the widget pointers stay null, so only the layout, save and load methods do any
 * work.
 */
#include "companydb/ui/CCustomizeColumns.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/core/ColumnDescriptions.h"
#include "companydb/ui/CQLView.h"
#include "platform/core/Prompts.h"
#include "platform/ui/HelpPopups.h"
#include "userfields/core/UserFieldDefinition.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Tree leaves and list items both carry their column id under this role. Category roots carry
// none, and a missing value reads as 0, which is itself a column id, so roots must be told apart
// by having no parent.
constexpr int kIdRole = Qt::UserRole;
const QString kViewFilter = QStringLiteral("Views (*.kwv);;All Files (*)");
// User-defined fields take consecutive ids from here: the first name gets 252, the twentieth 271.
constexpr int kFirstUserColumn = 252;

} // namespace

CCustomizeColumns::CCustomizeColumns(CQLView& view, int flag, QWidget* parent)
    : QDialog(parent ? parent : &view), m_view(view), m_flag(flag)
{
    // Grid columns count from 1 because column 0 is not a data column, while columnIds counts from
    // 0, hence the c - 1. The widths are stored by id, not by position, so they stay valid when
    // columns move.
    for (int c = 1; c <= m_view.columnCount; ++c)
        m_widths[size_t(m_view.columnIds[size_t(c - 1)])] = m_view.GetColWidth(c);
    // The windowless engine stops here, after the widths are known. Methods that can run in this
    // form test m_tree or m_list for null before they touch a widget.
    if (m_flag != 0)
        return;

    setWindowTitle(QStringLiteral("Customize Column Set"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select from:")), 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Selected:")), 0, 2);
    m_tree = new QTreeWidget;
    m_tree->setHeaderHidden(true);
    m_list = new QListWidget;
    layout->addWidget(m_tree, 1, 0, 8, 1);
    layout->addWidget(m_list, 1, 2, 8, 1);
    // F1 or a right click on a control shows its pop-up help (help id 0x81820000 + the control's id).
    HelpPopups::Map help{{m_tree, 0x81820000u + 1304}, {m_tree->viewport(), 0x81820000u + 1304},
                         {m_list, 0x81820000u + 1313}, {m_list->viewport(), 0x81820000u + 1313}};
    // The lambda adds to the help map by reference, so every button has to be made before the map
    // is moved into HelpPopups::Install. A control id of 0 leaves the button without a help topic,
    // as for Reset To Default.
    auto button = [this, &help](const QString& text, void (CCustomizeColumns::*slot)(), uint32_t controlId = 0) {
        auto* b = new QPushButton(text);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        if (controlId)
            help.emplace_back(b, 0x81820000u + controlId);
        return b;
    };
    auto* middle = new QVBoxLayout;
    middle->addWidget(button(QStringLiteral("&Show >"), &CCustomizeColumns::Show, 1305));
    middle->addWidget(button(QStringLiteral("Sho&w All >>"), &CCustomizeColumns::ShowAllColumns, 1023));
    middle->addWidget(button(QStringLiteral("< &Hide"), &CCustomizeColumns::Hide, 1306));
    middle->addWidget(button(QStringLiteral("<< Hide &All"), &CCustomizeColumns::HideAll, 1307));
    middle->addStretch();
    layout->addLayout(middle, 1, 1, 8, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(button(QStringLiteral("Move &Up"), &CCustomizeColumns::MoveUp, 1308));
    right->addWidget(button(QStringLiteral("Move &Down"), &CCustomizeColumns::MoveDown, 1309));
    right->addSpacing(12);
    right->addWidget(button(QStringLiteral("&Save"), &CCustomizeColumns::OnSave, 1311));
    right->addWidget(button(QStringLiteral("&Load"), &CCustomizeColumns::OnLoad, 1312));
    right->addWidget(button(QStringLiteral("Reset To Default"), &CCustomizeColumns::ShowAllColumns));
    right->addStretch();
    layout->addLayout(right, 1, 3, 8, 1);
    layout->addWidget(new QLabel(QStringLiteral("Description:")), 9, 0);
    m_description = new QPlainTextEdit;
    m_description->setReadOnly(true);
    m_description->setMaximumHeight(60);
    layout->addWidget(m_description, 10, 0, 1, 3);
    help.emplace_back(m_description, 0x81820000u + 1310);
    help.emplace_back(m_description->viewport(), 0x81820000u + 1310);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box, 10, 3);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { Show(); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { Hide(); });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { ShowDescription(); });
    HelpPopups::Install(this, std::move(help), [] { return theApp().Settings().installFolder; });
    resize(640, 480);
    // Filling comes last because it needs the tree and the list, and because a change of the
    // tree's current item runs ShowDescription, which writes to m_description.
    FillFromGrid();
}

// Engine ------------------------------------------------------------------------------

void CCustomizeColumns::ApplyColumnSet(int command)
{
    if (command == kShowAllColumnsCommand) {
        ApplyDefaultLayout();
    } else {
        const ColumnSet set = ColumnSetForCommand(command);
        // An unknown or empty set leaves the grid alone, and the early return also keeps the
        // automatic view from being rewritten.
        if (set.ids.empty())
            return;
        ColumnLayout layout;
        // Width 0 means that the set brings no width of its own; LoadView likewise takes over only
        // widths above 0.
        for (ColumnId id : set.ids)
            layout.columns.push_back({id, 0, QString()});
        layout.frozen = set.frozen;
        m_view.SetColumns(layout);
    }
    SaveView(QString());
}

void CCustomizeColumns::ApplyDefaultLayout()
{
    ColumnLayout layout;
    for (ColumnId id : DefaultColumnOrder())
        layout.columns.push_back({id, 0, QString()});
    layout.frozen = 3;
    m_view.SetColumns(layout);
    // The layout was sent without widths, so those the grid now has are read back. Otherwise the
    // next ApplySelectedColumns would send the old ones again.
    for (int c = 1; c <= m_view.columnCount; ++c)
        m_widths[size_t(m_view.columnIds[size_t(c - 1)])] = m_view.GetColWidth(c);
}

bool CCustomizeColumns::SaveView(const QString& path)
{
    const bool automatic = path.isEmpty();
    // A view saved by name from the dialog first gets its frozen columns set by the fixed rule,
    // and the grid is changed along with it. This must precede CurrentLayout below, which reads
    // the grid. The automatic save takes the grid as it stands.
    if (!automatic && m_list)
        ApplySelectedColumns(true);
    const QString target = automatic ? DefaultViewPath(theApp().Settings().dataFolder) : path;
    const Result result = SaveColumnView(target, m_view.CurrentLayout());
    // The automatic view is written on the way out and after each set: a failure there
    // must not stop the user; a view saved by name reports it.
    if (!result.ok && !automatic)
        prompts::Show(result.message, QString(), prompts::Buttons::Ok, prompts::Icon::Warning);
    return result.ok;
}

void CCustomizeColumns::LoadView(const QString& path)
{
    const QString target = path.isEmpty() ? DefaultViewPath(theApp().Settings().dataFolder) : path;
    // A named file that does not exist is passed over without a message. The default path is not
    // tested here, so its absence is left to LoadColumnView, whose outcome decides what happens to
    // the grid.
    if (!path.isEmpty() && !QFileInfo::exists(target))
        return;
    const ColumnViewRead read = LoadColumnView(target);
    switch (read.outcome) {
    case ViewOutcome::Layout:
        m_view.SetColumns(read.layout);
        // Only stored widths above 0 replace the remembered ones; a column without a width keeps
        // the value it had.
        for (const ViewColumn& c : read.layout.columns)
            if (c.width > 0)
                m_widths[size_t(c.id)] = c.width;
        break;
    case ViewOutcome::DefaultLayout:
        ApplyDefaultLayout();
        break;
    // The grid keeps its present columns after the message, whereas the next case also falls back
    // to the default layout.
    case ViewOutcome::Incompatible:
        prompts::Show(IncompatibleViewMessage(), QString(), prompts::Buttons::Ok, prompts::Icon::None);
        break;
    case ViewOutcome::IncompatibleDefault:
        prompts::Show(IncompatibleViewMessage(), QString(), prompts::Buttons::Ok, prompts::Icon::None);
        ApplyDefaultLayout();
        break;
    }
}

// Dialog -------------------------------------------------------------------------------

void CCustomizeColumns::BuildFieldTree()
{
    m_tree->clear();
    const QStringList userNames = userfieldfile::LoadColumnCaptions(theApp().Settings().dataFolder);
    for (const CategoryInfo& category : CategoryTable()) {
        auto* root = new QTreeWidgetItem(m_tree, {QString::fromLatin1(category.label)});
        // The last category holds the user-defined fields, whose names come from the data folder
        // instead of FieldLabel. At most 20 are added, fewer when the caption list is shorter.
        if (category.category == kCategoryCount - 1) {
            for (int k = 0; k < 20 && k < userNames.size(); ++k) {
                auto* leaf = new QTreeWidgetItem(root, {userNames[k]});
                leaf->setData(0, kIdRole, kFirstUserColumn + k);
            }
            continue;
        }
        for (ColumnId id : CategoryFields(category.category)) {
            auto* leaf = new QTreeWidgetItem(root, {FieldLabel(id)});
            leaf->setData(0, kIdRole, id);
        }
    }
    // Both lists wide enough for the longest field name: the names are told apart by their ends
    // ("... Change", "... Rank").
    const QFontMetrics metrics(m_tree->font());
    int widest = 0;
    for (int r = 0; r < m_tree->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* root = m_tree->topLevelItem(r);
        widest = std::max(widest, metrics.horizontalAdvance(root->text(0)));
        for (int i = 0; i < root->childCount(); ++i)
            widest = std::max(widest, metrics.horizontalAdvance(root->child(i)->text(0)) + m_tree->indentation());
    }
    // A leaf was already measured with one indentation; the second one, the scroll bar and 12
    // spare pixels leave room for the tree's own decoration. The list gets the same minimum so
    // that both sides match.
    const int listWidth = widest + m_tree->indentation() + m_tree->verticalScrollBar()->sizeHint().width() + 12;
    m_tree->setMinimumWidth(listWidth);
    m_list->setMinimumWidth(listWidth);
}

void CCustomizeColumns::FillFromGrid()
{
    if (!m_tree)
        return;
    // The tree is built complete first and then loses each field the grid shows, so that a field
    // appears on one side only.
    BuildFieldTree();
    m_list->clear();
    for (int c = 1; c <= m_view.columnCount; ++c) {
        const ColumnId id = m_view.columnIds[size_t(c - 1)];
        auto* item = new QListWidgetItem(m_view.ComposeStyle(0, c).GetValue(), m_list);
        item->setData(kIdRole, id);
        m_widths[size_t(id)] = m_view.GetColWidth(c);
        for (int r = 0; r < m_tree->topLevelItemCount(); ++r) {
            QTreeWidgetItem* root = m_tree->topLevelItem(r);
            // Taking a child moves the later ones down by one, so i steps back to avoid skipping
            // the next leaf. takeChild hands over ownership, hence the delete.
            for (int i = 0; i < root->childCount(); ++i)
                if (root->child(i)->data(0, kIdRole).toInt() == id)
                    delete root->takeChild(i--);
        }
    }
}

QTreeWidgetItem* CCustomizeColumns::FindTreeItem(const QString& label) const
{
    if (!m_tree)
        return nullptr;
    const auto found = m_tree->findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Rebuilds the whole grid layout from the list, in list order and with the remembered widths. An
// empty list gives a layout without columns and with nothing frozen.
void CCustomizeColumns::ApplySelectedColumns(bool freezeByRule)
{
    ColumnLayout layout;
    for (int i = 0; i < m_list->count(); ++i) {
        const ColumnId id = m_list->item(i)->data(kIdRole).toInt();
        layout.columns.push_back({id, m_widths[size_t(id)], QString()});
    }
    const int n = int(layout.columns.size());
    if (freezeByRule) {
        // Three columns are frozen only when the list starts with ids 0, 272 and 1 in that order.
        // Starting with 0, 1, 272 freezes one column, and so does any other list that is not
        // empty.
        const bool leading = n > 2 && layout.columns[0].id == 0 && layout.columns[1].id == 272 &&
                             layout.columns[2].id == 1;
        layout.frozen = leading ? 3 : n > 0 ? 1 : 0;
    } else {
        // The present count is kept but cannot exceed the columns left: with 3 frozen and 2
        // remaining, 2 are frozen.
        layout.frozen = std::min(m_view.GetFrozenCols(), n);
    }
    m_view.SetColumns(layout);
}

// Adds a field at the end of the list without touching the grid, so that Show can add a whole
// category and apply the layout once.
void CCustomizeColumns::AppendLeaf(ColumnId id)
{
    // A column that was shown before returns with its remembered width; one never seen takes the
    // view's width for that id.
    if (m_widths[size_t(id)] <= 0)
        m_widths[size_t(id)] = m_view.columnWidths[size_t(id)];
    auto* item = new QListWidgetItem(m_view.columnStyles[size_t(id)].GetValue(), m_list);
    if (item->text().isEmpty())
        item->setText(ColumnCaption(id));
    item->setData(kIdRole, id);
}

void CCustomizeColumns::Show()
{
    QTreeWidgetItem* item = m_tree ? m_tree->currentItem() : nullptr;
    if (!item || item->text(0).isEmpty())
        return;
    // A category moves over with all its remaining fields, in tree order. Taking index 0 until
    // none is left avoids counting positions that shift.
    if (item->childCount() > 0) {
        while (item->childCount() > 0) {
            QTreeWidgetItem* leaf = item->takeChild(0);
            AppendLeaf(leaf->data(0, kIdRole).toInt());
            delete leaf;
        }
    } else if (!item->parent()) {
        return; // a category with no fields left
    } else {
        AppendLeaf(item->data(0, kIdRole).toInt());
        // Deleting a tree item also detaches it from its parent.
        delete item;
    }
    ApplySelectedColumns(false);
}

void CCustomizeColumns::Hide()
{
    const int row = m_list ? m_list->currentRow() : -1;
    if (row < 0)
        return;
    const ColumnId id = m_list->item(row)->data(kIdRole).toInt();
    const ColumnCategory category = CategoryOfColumn(id);
    // The category number serves as the position of the root, so the tree must list the categories
    // in number order. The field goes to the end of its category, not back to its former place.
    if (QTreeWidgetItem* root = m_tree->topLevelItem(category)) {
        QString label = FieldLabel(id);
        if (category == kCategoryCount - 1)
            label = m_view.columnStyles[size_t(id)].GetValue();
        auto* leaf = new QTreeWidgetItem(root, {label});
        leaf->setData(0, kIdRole, id);
    }
    delete m_list->takeItem(row);
    ApplySelectedColumns(false);
}

void CCustomizeColumns::HideAll()
{
    if (!m_list)
        return;
    // Rebuilding the tree brings every field back at once, so the items need not be returned one
    // by one.
    BuildFieldTree();
    m_list->clear();
    ApplySelectedColumns(false);
}

void CCustomizeColumns::MoveUp()
{
    const int w = m_list ? m_list->currentRow() : -1;
    if (w <= 0)
        return;
    // The item is taken out before insertItem runs, so w - 1 is a position in the shortened list.
    m_list->insertItem(w - 1, m_list->takeItem(w));
    m_list->setCurrentRow(w - 1);
    // List row w is grid column w + 1. For row 2, column 3 moves to column 2. Only this column
    // moves; the layout is not rebuilt.
    m_view.MoveColumns(w + 1, w + 1, w);
}

void CCustomizeColumns::MoveDown()
{
    const int w = m_list ? m_list->currentRow() : -1;
    if (w < 0 || w > m_list->count() - 2)
        return;
    m_list->insertItem(w + 1, m_list->takeItem(w));
    m_list->setCurrentRow(w + 1);
    // The last argument is the grid column of the new row: for row 1, column 2 moves to column 3.
    m_view.MoveColumns(w + 1, w + 1, w + 2);
}

void CCustomizeColumns::OnSave()
{
    prompts::FileRequest request;
    request.caption = QStringLiteral("Custom Views");
    request.directory = theApp().Settings().viewFolder;
    request.filter = kViewFilter;
    request.defaultSuffix = QStringLiteral("kwv");
    const QString path = prompts::Service().SaveFile(request);
    // A cancelled dialog gives an empty path, which SaveView would take as the automatic view and
    // overwrite it.
    if (!path.isEmpty())
        SaveView(path);
}

void CCustomizeColumns::OnLoad()
{
    prompts::FileRequest request;
    request.caption = QStringLiteral("Custom Views");
    request.directory = theApp().Settings().viewFolder;
    request.filter = kViewFilter;
    const QString path = prompts::Service().OpenFile(request);
    if (path.isEmpty())
        return;
    LoadView(path);
    // Tree and list are refilled from the grid whatever LoadView did, so they match it even when
    // the file was refused.
    FillFromGrid();
}

void CCustomizeColumns::ShowDescription()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    // Only a field has a parent; a category, or no current item, clears the text.
    m_description->setPlainText(item && item->parent() ? ColumnDescription(item->data(0, kIdRole).toInt())
                                                        : QString());
}

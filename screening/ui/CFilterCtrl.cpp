/*
 * Shows the filter's criteria as a grid and turns clicks, menu choices and typing into calls on
 * the CriteriaEditor m_editor, which supplies the cells. A left click asks the editor which menu
 * belongs to the cell; hovering an item passes its text to the editor, and choosing it passes its
 * command number. The editor calls back through the CriteriaEditorHost methods to open or close
 * the line edit, select cells or refresh the rows. The class is view, model and host in one
 * object, so OnInitialUpdate has to run before the first click: it builds the menus and attaches
 * the model.
 */
#include "screening/ui/CFilterCtrl.h"

#include "companydb/ui/CQLView.h"
#include "screening/core/FilterMenus.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QFontMetrics>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

namespace {

// Both tables are indexed by grid column, which counts from 1; entry 0 only keeps the numbering
// straight.
const char* const kHeadings[] = {"", "", "Field Name", "Logic", "Value", "Pass "};
constexpr int kColumnWidths[] = {0, 32, 160, 50, 104, 40};

// Fills the menu depth first and appends each submenu to the list, so that BuildMenu can connect
// every level. The top menu is not added here; the caller puts it in the list itself. Only plain
// items get a command number as their data.
void AddItems(QMenu* menu, const std::vector<filtermenus::Item>& items, std::vector<QMenu*>& submenus)
{
    for (const filtermenus::Item& item : items) {
        if (item.IsSeparator()) {
            menu->addSeparator();
        } else if (item.IsSubmenu()) {
            QMenu* sub = menu->addMenu(item.text);
            submenus.push_back(sub);
            AddItems(sub, item.items, submenus);
        } else {
            QAction* action = menu->addAction(item.text);
            action->setData(item.command);
            action->setEnabled(!item.grayed);
        }
    }
}

} // namespace

// m_editor receives this object as its host while m_cellEditor does not exist yet.
// DeactivateEditor and FocusGrid use that pointer unchecked, so host calls may come only after
// this body has made the line edit.
CFilterCtrl::CFilterCtrl(CQLView& view, CriteriaTable& table, QWidget* parent)
    : grid::GridView(parent), m_view(view), m_editor(table, this)
{
    m_cellEditor = new QLineEdit(viewport());
    m_cellEditor->setFrame(false);
    m_cellEditor->hide();
    // textEdited reports the user's typing only, so the setText in ActivateEditor does not come
    // back as typed text.
    connect(m_cellEditor, &QLineEdit::textEdited, this, &CFilterCtrl::OnEditorTextEdited);
    connect(m_cellEditor, &QLineEdit::editingFinished, this, &CFilterCtrl::OnEditorFinished);
    m_cellEditor->installEventFilter(this);
}

bool CFilterCtrl::eventFilter(QObject* watched, QEvent* event)
{
    // Enter and Escape end the typing in the cell; they never reach the dialog, whose
    // default button would run the filter and whose Escape would close it.
    if (watched == m_cellEditor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            // Escape takes the same path as Enter: it is no cancel, and the typing is finished in
            // both cases.
            OnEditorFinished();
            return true;
        }
    }
    return grid::GridView::eventFilter(watched, event);
}

CFilterCtrl::~CFilterCtrl()
{
    // The line edit belongs to the viewport and so outlives m_editor, which goes with this class's
    // own members. A late editingFinished from it, as when it loses the focus, would otherwise
    // reach a destroyed editor.
    m_cellEditor->disconnect(this);
}

void CFilterCtrl::OnInitialUpdate()
{
    for (int resource : {filtermenus::ConnectorMenu, filtermenus::FieldMenu, filtermenus::NumberOperatorMenu,
                         filtermenus::DateOperatorMenu, filtermenus::TextOperatorMenu, filtermenus::IndustryMenu,
                         filtermenus::NumberValueMenu, filtermenus::DateValueMenu, filtermenus::CurrencyMenu,
                         filtermenus::FinancialsCurrencyMenu, filtermenus::DomicileMenu, filtermenus::ExchangeMenu,
                         filtermenus::GradeMenu, filtermenus::OptionsMenu, filtermenus::RightClickMenu})
        if (!m_menus.count(resource))
            m_menus[resource] = BuildMenu(resource);

    StandardStyle().SetControl(grid::kStaticTextControl).SetInterior(Qt::white).SetBold(false);
    SetGridModel(this);
    for (int c = 1; c <= CriteriaEditor::kColumns; ++c) {
        grid::GridStyle header = GetStoredStyle(0, c);
        header.SetValue(QString::fromLatin1(kHeadings[c]));
        SetStyleRowCol(0, c, header);
        SetColWidth(c, kColumnWidths[c]);
    }
    // The Logic column as wide as its longest operator ("Does Not Equal"): a cut operator
    // reads as another one.
    const QFontMetrics metrics(FontFor(StandardStyle()));
    // The menus must be built by now, as their actions supply the texts to measure. findChildren
    // also goes into submenus; the mnemonic "&" is taken out because it is not drawn, and 10
    // pixels are added as margin. The default of 50 is the lower limit.
    int logic = kColumnWidths[3];
    for (int resource : {filtermenus::NumberOperatorMenu, filtermenus::DateOperatorMenu, filtermenus::TextOperatorMenu})
        for (QAction* action : m_menus[resource]->findChildren<QAction*>())
            logic = std::max(logic, metrics.horizontalAdvance(QString(action->text()).remove(QLatin1Char('&'))) + 10);
    SetColWidth(3, logic);
    // Resize events can arrive before this point; until the flag is set FitColumns ignores them,
    // so it does not work with widths not yet given.
    m_columnsSet = true;
    FitColumns();
    if (selectionModel())
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
            // An emptied selection is not reported, so clearing it leaves the dialog's Delete Line
            // button as it is.
            if (!GetSelectedRanges().isEmpty())
                emit SelectionMade();
        });
    // Comes last, since laying out the rows may call the host methods, which need the model
    // attached above.
    m_editor.LayoutRows();
}

void CFilterCtrl::resizeEvent(QResizeEvent* event)
{
    grid::GridView::resizeEvent(event);
    FitColumns();
}

void CFilterCtrl::FitColumns()
{
    if (!m_columnsSet)
        return;
    const QFontMetrics metrics(FontFor(StandardStyle()));
    const int pass = std::max({kColumnWidths[5], metrics.horizontalAdvance(QString::fromLatin1(kHeadings[5])) + 16,
                               metrics.horizontalAdvance(QStringLiteral("999999")) + 12});
    SetColWidth(5, pass);
    // Room is kept for the vertical scroll bar, which comes with a longer filter.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // For a visible grid the width of a shown scroll bar is added back, so the result is the same
    // with and without the bar; its room is then taken off once, below. Before the first show the
    // viewport has no dependable size, so the width is worked out from the frame and column 0.
    const int inside = isVisible() ? viewport()->width() + (verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0)
                                   : width() - 2 * frameWidth() - GetColWidth(0);
    const int spare = inside - scrollBar - GetColWidth(1) - GetColWidth(3) - pass;
    // Shared as the default widths share it; neither goes below what shows a usual field
    // name or value.
    const int field = std::max(110, spare * kColumnWidths[2] / (kColumnWidths[2] + kColumnWidths[4]));
    // With 300 pixels to spare the field column gets 300 * 160 / 264 = 181 and this one the
    // remaining 119. With 150 the share would be 90, so the minimum of 110 applies, and 70 here;
    // the columns are then wider than the room.
    const int value = std::max(70, spare - field);
    SetColWidth(2, field);
    SetColWidth(4, value);
}

QMenu* CFilterCtrl::BuildMenu(int resource)
{
    // The callback supplies the company list's own column titles for items that need one; an id
    // outside the valid columns gives an empty text.
    const filtermenus::Item popup = filtermenus::BuildMenu(resource, [this](int columnId) {
        return IsValidColumn(columnId) ? m_view.columnStyles[std::size_t(columnId)].GetValue() : QString();
    });
    auto* menu = new QMenu(this);
    menu->setObjectName(popup.text);
    std::vector<QMenu*> menus{menu};
    AddItems(menu, popup.items, menus);
    // Each action is connected through the menu that directly holds it, so a choice in a submenu
    // runs its command once.
    for (QMenu* m : menus) {
        connect(m, &QMenu::hovered, this, [this, resource](QAction* action) { OnHovered(resource, action); });
        for (QAction* action : m->actions())
            if (!action->menu() && !action->isSeparator())
                connect(action, &QAction::triggered, this, [this, action] { OnTriggered(action); });
    }
    connect(menu, &QMenu::aboutToHide, this, [this, menu] {
        // A chosen item's command comes right after the menu hides; only a menu closed
        // without a choice gives the cell back its text.
        QTimer::singleShot(0, this, [this, menu] {
            // By the time the timer fires another menu may have been popped up; m_openMenu is then
            // left pointing to that one.
            if (m_openMenu == menu)
                m_openMenu = nullptr;
            m_editor.MenuClosed();
            Redraw();
        });
    });
    return menu;
}

QMenu* CFilterCtrl::Menu(int resource) const
{
    const auto it = m_menus.find(resource);
    return it == m_menus.end() ? nullptr : it->second;
}

QAction* CFilterCtrl::FindAction(QMenu* menu, int command)
{
    if (!menu)
        return nullptr;
    for (QAction* action : menu->actions()) {
        // A submenu's own action and separators have no command number; their data would read as 0
        // and could match a search for command 0.
        if (action->menu()) {
            if (QAction* found = FindAction(action->menu(), command))
                return found;
        } else if (!action->isSeparator() && action->data().toInt() == command) {
            return action;
        }
    }
    return nullptr;
}

void CFilterCtrl::PopupMenu(int resource, const QPoint& globalPos)
{
    QMenu* menu = Menu(resource);
    if (!menu)
        return;
    // popup() returns at once, so the open menu is noted first; the choice arrives later through
    // OnHovered and OnTriggered.
    m_openMenu = menu;
    m_openResource = resource;
    menu->popup(globalPos);
}

void CFilterCtrl::OnHovered(int resource, QAction* action)
{
    if (!action || action->menu() || action->isSeparator())
        return;
    m_openResource = resource;
    const QString prompt = m_editor.MenuSelect(action->data().toInt(), action->text(),
                                               resource != filtermenus::RightClickMenu);
    emit PromptChanged(prompt);
}

void CFilterCtrl::OnTriggered(QAction* action)
{
    const int command = action->data().toInt();
    // The right-click menu's items carry no line text: the kept text stays as it was.
    m_editor.RunCommand(command);
    Redraw();
}

// Grid ---------------------------------------------------------------------------------

void CFilterCtrl::GetStyleRowCol(int row, int col, grid::GridStyle& style) const
{
    if (row == 0) {
        if (col >= 1 && col <= CriteriaEditor::kColumns)
            style.SetValue(QString::fromLatin1(kHeadings[col]));
        return;
    }
    if (col < 1)
        return;
    const CriteriaCell& cell = m_editor.Cell(row, col);
    style.SetValue(cell.text).SetTextColor(cell.color).SetInterior(Qt::white);
    // The prompt is only painted, in red, while the cell's text in the editor stays empty.
    if (col == 2 && cell.text.isEmpty()) {
        const QString prompt = m_editor.FieldPrompt(row);
        if (!prompt.isEmpty())
            style.SetValue(prompt).SetTextColor(QColor(255, 0, 0));
    }
}

bool CFilterCtrl::OnLButtonClickedRowCol(int row, int col, Qt::KeyboardModifiers, const QPoint&)
{
    if (col == 0 && row > 0) {
        // A row header click selects the row; "Delete Line" then acts on it.
        m_editor.currentRow = row;
        m_editor.currentColumn = 0;
        return false;
    }
    const int menu = m_editor.LeftClick(row, col);
    if (menu == filtermenus::NoMenu)
        return false;
    // A line edit left open over a cell is closed before the menu appears; its focus loss is then
    // not taken for the end of typing.
    DeactivateEditor();
    Redraw();
    // Under the cell the menu belongs to (a new line's field prompt opens its connector's).
    const QRect rect = visualRect(model()->index(row - 1, m_editor.currentColumn - 1));
    // Grid rows and columns count from 1 with headers at 0, while the Qt index counts cells from
    // 0: row 1, column 4 is index (0, 3).
    PopupMenu(menu, viewport()->mapToGlobal(rect.bottomLeft()));
    return true;
}

bool CFilterCtrl::OnRButtonClickedRowCol(int row, int col, Qt::KeyboardModifiers, const QPoint& globalPos)
{
    m_editor.RightClick(row, col);
    QPoint at = globalPos;
    // Headers have no cell index, so there the menu opens at the mouse position.
    if (row > 0 && col > 0)
        at = viewport()->mapToGlobal(visualRect(model()->index(row - 1, col - 1)).bottomLeft());
    PopupMenu(filtermenus::RightClickMenu, at);
    return true;
}

// Host ---------------------------------------------------------------------------------

void CFilterCtrl::EnableFilterButtons(bool enable)
{
    emit FilterButtonsEnabled(enable);
}

void CFilterCtrl::SetFilterName(const QString& name)
{
    emit FilterNameChanged(name);
}

void CFilterCtrl::ActivateEditor(int row, int col)
{
    if (row < 1 || row > GetRowCount() || col < 1)
        return;
    const QRect rect = visualRect(model()->index(row - 1, col - 1));
    m_cellEditor->setGeometry(rect.adjusted(1, 1, -1, -1));
    m_cellEditor->setText(m_editor.Cell(row, col).text);
    m_cellEditor->show();
    m_cellEditor->setFocus();
    m_cellEditor->selectAll();
}

void CFilterCtrl::DeactivateEditor()
{
    if (m_cellEditor->isHidden())
        return;
    // Hiding the focused line edit makes it emit editingFinished. The flag makes OnEditorFinished
    // ignore that, so closing from here does not call FinishTyping.
    m_closingEditor = true;
    m_cellEditor->hide();
    m_closingEditor = false;
}

void CFilterCtrl::FocusGrid()
{
    // While the user is typing the focus stays in the line edit; taking it away would end the
    // typing.
    if (m_cellEditor->isHidden())
        setFocus();
}

void CFilterCtrl::SelectCells(int row, int fromCol, int toCol)
{
    ClearSelection();
    SelectRange(grid::GridRange{row, fromCol, row, toCol});
}

void CFilterCtrl::CellsChanged()
{
    // A changed number of rows has to be made known to the Qt model; otherwise repainting is
    // enough.
    if (GetRowCount() != model()->rowCount())
        UpdateCounts();
    else
        Redraw();
}

bool CFilterCtrl::KnowsTicker(const QString& ticker) const
{
    // Compared as the engine finds a "< Symbol >" line's company.
    std::lock_guard<std::recursive_mutex> lock(m_view.tableLock);
    // Only the record's ticker is trimmed: "ABC " in the table matches "abc", but an argument with
    // blanks around it finds nothing, so callers pass it trimmed.
    for (const auto& record : m_view.table.Records())
        if (CompanyRecord::Text(record->ticker).trimmed().compare(ticker, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void CFilterCtrl::OnEditorTextEdited(const QString& text)
{
    m_editor.TypeText(text);
    Redraw();
}

void CFilterCtrl::OnEditorFinished()
{
    // Enter and Escape come here through the event filter and a focus loss through
    // editingFinished. Since hiding the editor can trigger the latter, the flag and the hidden
    // state keep one edit from being finished twice.
    if (m_closingEditor || m_cellEditor->isHidden())
        return;
    m_closingEditor = true;
    m_cellEditor->hide();
    m_closingEditor = false;
    // Called after the line edit is hidden, so that a FocusGrid call from the editor finds it
    // closed and may take the focus.
    m_editor.FinishTyping();
    setFocus();
    Redraw();
}

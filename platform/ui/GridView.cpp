/*
 * Shows a GridModel's cells in a Qt table view, counting data cells from 1 and using row 0 and
 * column 0 for the headers, while Qt's indexes start at 0. A cell's style is composed when it is
 * needed, and the control named by that style draws it. Row and column counts are cached, so
 * UpdateCounts must run after the model's counts change. Column widths live in m_colWidths, which
 * the header, the frozen overlay and printing follow. Sideways scrolling snaps to column edges
 * under flags that stop the handlers from answering themselves. Printing runs BeginPrinting,
 * PrintPage for each page, then EndPrinting.
 */
#include "platform/ui/GridView.h"

#include "platform/ui/GridControl.h"
#include "platform/ui/GridModel.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QApplication>
#include <QCursor>
#include <QFontInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>

namespace grid {

// The Qt model the views see: counts cached from the grid's model (so the views
// hear of every change through the proper signals) and a display text per cell
// for accessibility and copying. Drawing does not go through data().
class GridTableModel : public QAbstractTableModel {
public:
    explicit GridTableModel(GridView* grid) : QAbstractTableModel(grid), m_grid(grid) {}

    // The table is flat: a valid parent is a cell, and cells have no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_cols; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return m_grid->ComposeStyle(index.row() + 1, index.column() + 1).DisplayText();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role == Qt::DisplayRole)
            return orientation == Qt::Horizontal ? m_grid->ComposeStyle(0, section + 1).DisplayText()
                                                 : m_grid->ComposeStyle(section + 1, 0).DisplayText();
        if (role == Qt::FontRole)
            return m_grid->FontFor(m_grid->StandardStyle());
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // Growth and shrinkage are reported at the end of the table, wherever the model really
    // changed, so the remaining sections keep their sizes. Going from 10 rows to 7 removes indexes
    // 7 to 9. Each count changes between its begin and end call, as Qt requires.
    void Sync(int rows, int cols)
    {
        if (rows < m_rows) {
            beginRemoveRows({}, rows, m_rows - 1);
            m_rows = rows;
            endRemoveRows();
        } else if (rows > m_rows) {
            beginInsertRows({}, m_rows, rows - 1);
            m_rows = rows;
            endInsertRows();
        }
        if (cols < m_cols) {
            beginRemoveColumns({}, cols, m_cols - 1);
            m_cols = cols;
            endRemoveColumns();
        } else if (cols > m_cols) {
            beginInsertColumns({}, m_cols, cols - 1);
            m_cols = cols;
            endInsertColumns();
        }
    }

    // An empty table has no valid corner indexes to report, so nothing is emitted.
    void AllChanged()
    {
        if (m_rows > 0 && m_cols > 0)
            emit dataChanged(index(0, 0), index(m_rows - 1, m_cols - 1));
    }

    int m_rows = 0;
    int m_cols = 0;

private:
    GridView* m_grid;
};

// Headers drawn by the header cells' controls (so a row header can show the arrow).
class GridHeaderView : public QHeaderView {
public:
    GridHeaderView(Qt::Orientation orientation, GridView* grid, QWidget* parent)
        : QHeaderView(orientation, parent), m_grid(grid)
    {
    }

    // A header whose thickness the grid fixed needs no measuring of its sections: the view
    // asks for the size hint at every layout, and measuring means reading and measuring
    // the caption of every column (or row).
    QSize sizeHint() const override
    {
        // Equal minimum and maximum are how a fixed thickness shows, since setFixedHeight and
        // setFixedWidth set both. The length still comes from the sections' total.
        if (orientation() == Qt::Horizontal && minimumHeight() == maximumHeight())
            return QSize(length(), maximumHeight());
        if (orientation() == Qt::Vertical && minimumWidth() == maximumWidth())
            return QSize(maximumWidth(), length());
        return QHeaderView::sizeHint();
    }

protected:
    // Rows chosen by their numbers (a press, or a drag down the numbers) are selected where
    // the columns stand: the view would otherwise scroll sideways to the column that lies
    // under the frozen ones.
    void mousePressEvent(QMouseEvent* event) override
    {
        // GridView::scrollTo reads this flag while the base class handles the press. The rollback
        // puts the former value back on leaving, so scrolling started elsewhere is not affected.
        const QScopedValueRollback keep(m_grid->m_keepColumns, orientation() == Qt::Vertical);
        QHeaderView::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const QScopedValueRollback keep(m_grid->m_keepColumns, orientation() == Qt::Vertical);
        QHeaderView::mouseMoveEvent(event);
    }

    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        // A section without width or height gives an invalid rectangle and has nothing to draw.
        if (!rect.isValid())
            return;
        if (orientation() == Qt::Horizontal)
            m_grid->DrawCell(*painter, rect, 0, logicalIndex + 1, false, false);
        else
            m_grid->DrawCell(*painter, rect, logicalIndex + 1, 0, false, false);
    }

private:
    GridView* m_grid;
};

// The frozen columns, drawn over the grid's first ones. Their cells are always in sight: a
// click or a drag on one (an account's box, a company's name) selects it where the other
// columns stand, without scrolling them back to the start.
class GridFrozenTable : public QTableView {
public:
    explicit GridFrozenTable(GridView* grid) : QTableView(grid), m_grid(grid) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        const QScopedValueRollback keep(m_grid->m_keepColumns, true);
        QTableView::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const QScopedValueRollback keep(m_grid->m_keepColumns, true);
        QTableView::mouseMoveEvent(event);
    }

private:
    GridView* m_grid;
};

// Sends the painting of data cells to GridView::DrawCell, for the main view and the frozen overlay
// alike, since both share this one delegate.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(GridView* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_grid->DrawCell(*painter, option.rect, index.row() + 1, index.column() + 1,
                         option.state & QStyle::State_Selected, option.state & QStyle::State_HasFocus);
    }

    // A null editor means that Qt cannot open an edit box in a cell, even if an edit is asked for
    // by code.
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return nullptr;
    }

private:
    GridView* m_grid;
};

// The adapter and both headers are created first because the sizing calls and RegisterControl's
// Redraw further down use them without a null test. The overlay for frozen columns is left until
// SetFrozenCols asks for it.
GridView::GridView(QWidget* parent) : QTableView(parent)
{
    m_adapter = new GridTableModel(this);
    m_hHeader = new GridHeaderView(Qt::Horizontal, this, this);
    m_vHeader = new GridHeaderView(Qt::Vertical, this, this);
    setHorizontalHeader(m_hHeader);
    setVerticalHeader(m_vHeader);
    setModel(m_adapter);
    setItemDelegate(new GridDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    setCornerButtonEnabled(true);

    m_hHeader->setSectionsClickable(true);
    m_hHeader->setSectionsMovable(true);
    m_hHeader->setHighlightSections(false);
    m_hHeader->setSectionResizeMode(QHeaderView::Interactive);
    m_hHeader->setDefaultSectionSize(m_defaultColWidth);
    m_hHeader->setMinimumSectionSize(0);
    m_vHeader->setSectionsClickable(true);
    m_vHeader->setHighlightSections(false);
    m_vHeader->setSectionResizeMode(QHeaderView::Fixed);
    m_vHeader->setMinimumSectionSize(0);

    m_colHeader.SetControl(kHeaderControl).SetWrapText(true);
    m_rowHeader.SetControl(kHeaderControl);
    // Index 0 of both lists stands for the row header column, so that data column c is found at
    // index c. The width there is a placeholder: the real one is m_rowHeaderWidth.
    m_colWidths.append(0);
    m_headerCells.append(GridStyle());

    // DrawCell falls back on these two controls and calls them without a null test, so both must
    // be registered before the first paint.
    RegisterControl(kStaticTextControl, std::make_unique<StaticTextControl>());
    RegisterControl(kHeaderControl, std::make_unique<HeaderControl>());

    const QFontMetrics fm(FontFor(m_standard));
    SetDefaultRowHeight(fm.height() + 4);
    // The column header has room for three lines of a wrapped caption. With a font 16 pixels high
    // it takes 54 pixels, and a data row takes 20.
    SetRowHeight(0, fm.height() * 3 + 6);
    SetColWidth(0, fm.horizontalAdvance(QStringLiteral("99999")) + 16);

    connect(m_hHeader, &QHeaderView::sectionMoved, this, &GridView::OnSectionMoved);
    connect(m_hHeader, &QHeaderView::sectionResized, this, &GridView::OnColumnResized);
    connect(horizontalScrollBar(), &QScrollBar::sliderMoved, this,
            [this](int v) { OnScrollSliderMoved(Qt::Horizontal, v); });
    connect(verticalScrollBar(), &QScrollBar::sliderMoved, this,
            [this](int v) { OnScrollSliderMoved(Qt::Vertical, v); });
    connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this, [] { QToolTip::hideText(); });
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, &GridView::OnHorizontalAction);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &GridView::OnHorizontalValue);
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [] { QToolTip::hideText(); });

    // The filters show clicks to HandleMouse before the views act on them. They sit on the
    // viewports because those receive the mouse events of a scroll area.
    viewport()->installEventFilter(this);
    m_hHeader->viewport()->installEventFilter(this);
    m_vHeader->viewport()->installEventFilter(this);
    // QTableView has no accessor for its corner button, so it is looked up as a child. Without
    // one, m_cornerButton is not assigned here.
    if (auto* corner = findChild<QAbstractButton*>()) {
        m_cornerButton = corner;
        corner->installEventFilter(this);
    }
}

GridView::~GridView() = default;

// The model is kept by plain pointer and has to outlive its use here. Null is allowed and empties
// the grid.
void GridView::SetGridModel(GridModel* model)
{
    m_model = model;
    UpdateCounts();
}

// Negative counts are taken as 0. Columns that stay keep their captions and widths by position,
// and those past the new count lose them.
void GridView::UpdateCounts()
{
    const int rows = m_model ? std::max(0, m_model->GetRowCount()) : 0;
    const int cols = m_model ? std::max(0, m_model->GetColCount()) : 0;
    m_adapter->Sync(rows, cols);
    // The lists hold one entry more than there are columns, because index 0 belongs to the row
    // header.
    if (m_headerCells.size() > cols + 1)
        m_headerCells.resize(cols + 1);
    while (m_headerCells.size() < cols + 1)
        m_headerCells.append(GridStyle());
    if (m_colWidths.size() > cols + 1)
        m_colWidths.resize(cols + 1);
    // New columns take the same default that the header view was given as its section size, so
    // list and header agree without a resize.
    while (m_colWidths.size() < cols + 1)
        m_colWidths.append(m_defaultColWidth);
    UpdateFrozenColumns();
    Redraw();
}

int GridView::GetRowCount() const { return m_adapter->m_rows; }
int GridView::GetColCount() const { return m_adapter->m_cols; }

void GridView::Redraw()
{
    viewport()->update();
    m_hHeader->viewport()->update();
    m_vHeader->viewport()->update();
    if (m_frozen) {
        m_frozen->viewport()->update();
        m_frozenHeader->viewport()->update();
    }
}

// Row numbers outside the data rows are ignored. That includes 0, so a redraw of the corner cell
// through RedrawCell does nothing.
void GridView::RedrawRowHeader(int row)
{
    if (row >= 1 && row <= GetRowCount())
        m_vHeader->headerDataChanged(Qt::Vertical, row - 1, row - 1);
}

void GridView::RedrawCell(int row, int col)
{
    if (row == 0 && col > 0) {
        m_hHeader->headerDataChanged(Qt::Horizontal, col - 1, col - 1);
        if (m_frozen)
            m_frozenHeader->headerDataChanged(Qt::Horizontal, col - 1, col - 1);
    } else if (col == 0) {
        RedrawRowHeader(row);
    } else if (row <= GetRowCount() && col <= GetColCount()) {
        const QModelIndex idx = m_adapter->index(row - 1, col - 1);
        // The same index has a different place in each view, so the overlay needs its own
        // visualRect for a frozen column.
        viewport()->update(visualRect(idx));
        if (m_frozen && col <= m_frozenCols)
            m_frozen->viewport()->update(m_frozen->visualRect(idx));
    }
}

// Column captions go into a list by column; the other cells, the corner and row headers among
// them, go into a hash by key. An empty style removes its hash entry, so the hash holds just the
// cells that differ.
void GridView::SetStyleRowCol(int row, int col, const GridStyle& style)
{
    if (row == 0 && col > 0) {
        // A caption may be set beyond the present column count. The list grows to reach it, and
        // the next UpdateCounts cuts it back to the count of that time.
        while (m_headerCells.size() <= col)
            m_headerCells.append(GridStyle());
        m_headerCells[col] = style;
    } else if (style.IsEmpty()) {
        m_cells.remove(Key(row, col));
    } else {
        m_cells.insert(Key(row, col), style);
    }
    RedrawCell(row, col);
}

void GridView::ChangeStyleRowCol(int row, int col, const GridStyle& style)
{
    // Starts from the stored style, not the composed one: otherwise the standard look and the
    // model's additions would be frozen into the cell.
    GridStyle s = GetStoredStyle(row, col);
    s.ChangeStyle(style);
    SetStyleRowCol(row, col, s);
}

// A cell with nothing stored gives an empty style, which changes nothing when it is laid over
// another.
GridStyle GridView::GetStoredStyle(int row, int col) const
{
    if (row == 0 && col > 0)
        return col < m_headerCells.size() ? m_headerCells[col] : GridStyle();
    return m_cells.value(Key(row, col));
}

// Later layers win: the standard style, the row or column header style, what is stored for the
// cell, and last the model's changes. The result is built afresh at each call, so a model's new
// data shows at the next repaint without being stored here.
GridStyle GridView::ComposeStyle(int row, int col) const
{
    GridStyle s = m_standard;
    if (row == 0) {
        s.ChangeStyle(m_colHeader);
        if (col > 0 && col < m_headerCells.size())
            s.ChangeStyle(m_headerCells[col]);
        else if (col == 0 && !m_cells.isEmpty())
            s.ChangeStyle(m_cells.value(Key(0, 0)));
    } else if (col == 0) {
        s.ChangeStyle(m_rowHeader);
        // Many grids store no cell styles, and this test then spares building a key and looking it
        // up for each cell drawn.
        if (!m_cells.isEmpty()) {
            auto it = m_cells.constFind(Key(row, 0));
            if (it != m_cells.constEnd())
                s.ChangeStyle(*it);
        }
        // A row header without a stored value shows its row number. The model runs after this and
        // can still replace it.
        if (!s.HasValue())
            s.SetValue(QString::number(row));
    } else if (!m_cells.isEmpty()) {
        auto it = m_cells.constFind(Key(row, col));
        if (it != m_cells.constEnd())
            s.ChangeStyle(*it);
    }
    // The model is asked about header cells too, so it has to expect 0 for the row, the column or
    // both.
    if (m_model)
        m_model->GetStyleRowCol(row, col, s);
    return s;
}

// The control must not be null, as it is told its grid at once. Registering an id again destroys
// the earlier control, so pointers obtained from GetControl for that id become invalid.
void GridView::RegisterControl(int id, std::unique_ptr<GridControl> control)
{
    control->SetGrid(this);
    m_controls[id] = std::move(control);
    Redraw();
}

GridControl* GridView::GetControl(int id) const
{
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second.get();
}

const QFont& GridView::FontFor(const GridStyle& style) const { return FontFor(style, m_drawingPage); }

// Fonts are cached because a font is needed for each cell drawn. The returned reference points
// into the cache, so a caller that wants to keep the font takes a copy.
const QFont& GridView::FontFor(const GridStyle& style, bool printing) const
{
    // The size times 8 leaves the three low bits for bold, underline and italic: 10 points bold
    // gives 81, 12 points underlined 98. Bit 24 marks a print font and lies far above the largest
    // 16-bit size times 8, so the parts cannot overlap.
    const int key = (style.HasFontSize() ? style.GetFontSize() : 0) * 8 + (style.GetBold() ? 1 : 0) +
                    (style.GetUnderline() ? 2 : 0) + (style.GetItalic() ? 4 : 0) + (printing ? 1 << 24 : 0);
    auto it = m_fonts.find(key);
    if (it == m_fonts.end()) {
        QFont f = font();
        if (style.HasFontSize() && style.GetFontSize() > 0)
            f.setPointSize(style.GetFontSize());
        f.setBold(style.GetBold());
        f.setUnderline(style.GetUnderline());
        f.setItalic(style.GetItalic());
        // Pages are drawn in screen pixels and scaled to the printer: a font in points would
        // be scaled twice. It takes the pixels it takes on the screen, whatever the screen's dpi.
        if (printing && f.pointSizeF() > 0)
            f.setPixelSize(std::max(1, QFontInfo(f).pixelSize()));
        it = m_fonts.insert(key, f);
    }
    return *it;
}

// Screen cells, headers, frozen cells and printed pages all pass through here, so a change of look
// reaches each of them. The control draws first, and the selection and current-cell marks go over
// it.
void GridView::DrawCell(QPainter& painter, const QRect& rect, int row, int col, bool selected, bool current)
{
    const GridStyle style = ComposeStyle(row, col);
    const bool header = row == 0 || col == 0;
    // An id that is not registered is treated like no control at all: the cell gets the plain
    // header or static text control.
    GridControl* control = style.HasControl() ? GetControl(style.GetControl()) : nullptr;
    if (!control)
        control = GetControl(header ? kHeaderControl : kStaticTextControl);
    control->Draw(painter, rect, row, col, style, m_standard);
    // Headers and printed pages show neither the selection nor the current cell.
    if (header || m_drawingPage)
        return;
    // The fill is partly transparent (96 of 255), so the cell's own colours and text still show
    // through the selection.
    if (selected)
        painter.fillRect(rect, QColor(0, 0, 128, 96));
    if (current) {
        painter.save();
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel outline drawn by drawRect reaches one pixel past the rectangle's width and
        // height. Taking one off each keeps it inside: a cell 80 pixels wide gets lines at 0 and
        // 79.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        painter.restore();
    }
}

// Sizes ----------------------------------------------------------------------

int GridView::GetColWidth(int col) const
{
    if (col == 0)
        return m_rowHeaderWidth;
    return col < m_colWidths.size() ? m_colWidths[col] : m_defaultColWidth;
}

// Column 0 is the row header and has a width of its own. For a data column the list is written
// first; the header's resize signal then reaches OnColumnResized, which brings the overlay along.
// A column beyond the list is ignored.
void GridView::SetColWidth(int col, int width)
{
    width = std::max(0, width);
    if (col == 0) {
        m_rowHeaderWidth = width;
        m_vHeader->setFixedWidth(width);
        UpdateFrozenGeometry();
        return;
    }
    if (col >= m_colWidths.size())
        return;
    m_colWidths[col] = width;
    if (col <= GetColCount())
        m_hHeader->resizeSection(col - 1, width);
}

// The row header keeps its width, as the loop starts at 1.
void GridView::SetAllColWidths(int width)
{
    for (int c = 1; c < m_colWidths.size(); ++c)
        m_colWidths[c] = std::max(0, width);
    ApplyColumnWidths(1);
}

// Data row heights are not stored in the grid: the vertical header's sections hold them. A row
// past the end reports the default height.
int GridView::GetRowHeight(int row) const
{
    if (row == 0)
        return m_colHeaderHeight;
    return row <= GetRowCount() ? m_vHeader->sectionSize(row - 1) : GetDefaultRowHeight();
}

void GridView::SetRowHeight(int row, int height)
{
    height = std::max(0, height);
    if (row == 0) {
        m_colHeaderHeight = height;
        m_hHeader->setFixedHeight(height);
        if (m_frozenHeader)
            m_frozenHeader->setFixedHeight(height);
        UpdateFrozenGeometry();
        return;
    }
    if (row <= GetRowCount()) {
        // The overlay's vertical header is hidden but still sets its row heights, so it must be
        // resized in step. Otherwise frozen cells would no longer line up with the rest of their
        // row.
        m_vHeader->resizeSection(row - 1, height);
        if (m_frozen)
            m_frozen->verticalHeader()->resizeSection(row - 1, height);
    }
}

void GridView::SetAllRowHeights(int height)
{
    // A new default size resizes every row of the header at once.
    SetDefaultRowHeight(height);
    Redraw();
}

int GridView::GetDefaultRowHeight() const { return m_vHeader->defaultSectionSize(); }

void GridView::SetDefaultRowHeight(int height)
{
    height = std::max(0, height);
    m_vHeader->setDefaultSectionSize(height);
    if (m_frozen)
        m_frozen->verticalHeader()->setDefaultSectionSize(height);
}

// Pushes the widths in m_colWidths to the header, skipping the sections that already fit. The
// resize signals come back to OnColumnResized with the widths just read from the list, so they
// change nothing there.
void GridView::ApplyColumnWidths(int fromCol)
{
    const int cols = GetColCount();
    for (int c = std::max(1, fromCol); c <= cols; ++c)
        if (m_hHeader->sectionSize(c - 1) != m_colWidths[c])
            m_hHeader->resizeSection(c - 1, m_colWidths[c]);
}

// Takes in widths from both sources, a user's drag on the header and the grid's own resizeSection
// calls, so m_colWidths stays equal to what is on the screen. A frozen column is passed on to the
// overlay, whose total width then changes too.
void GridView::OnColumnResized(int logical, int, int newSize)
{
    const int col = logical + 1;
    if (col < m_colWidths.size())
        m_colWidths[col] = newSize;
    if (m_frozen && col <= m_frozenCols) {
        m_frozen->setColumnWidth(logical, newSize);
        UpdateFrozenGeometry();
    }
}

// Frozen columns ------------------------------------------------------------------

void GridView::SetFrozenCols(int count)
{
    // The overlay is built at the first positive count and then kept. A later count of 0 merely
    // hides it, through UpdateFrozenColumns.
    m_frozenCols = std::max(0, count);
    if (m_frozenCols > 0 && !m_frozen) {
        m_frozen = new GridFrozenTable(this);
        m_frozenHeader = new GridHeaderView(Qt::Horizontal, this, m_frozen);
        m_frozen->setHorizontalHeader(m_frozenHeader);
        m_frozen->setModel(m_adapter);
        m_frozen->setItemDelegate(itemDelegate());
        // One selection model serves both views, so a selection or current cell set in either
        // shows in both. It belongs to the adapter's indexes, which is why setModel comes before
        // it.
        m_frozen->setSelectionModel(selectionModel());
        m_frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_frozen->setSelectionMode(selectionMode());
        m_frozen->verticalHeader()->hide();
        m_frozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_frozen->verticalHeader()->setMinimumSectionSize(0);
        m_frozen->verticalHeader()->setDefaultSectionSize(GetDefaultRowHeight());
        // The keyboard stays with the main view, so keys go on reaching keyPressEvent there after
        // a click on a frozen cell.
        m_frozen->setFocusPolicy(Qt::NoFocus);
        m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollMode(verticalScrollMode());
        m_frozen->setFrameStyle(QFrame::NoFrame);
        m_frozen->setWordWrap(false);
        m_frozenHeader->setSectionsClickable(true);
        m_frozenHeader->setHighlightSections(false);
        m_frozenHeader->setSectionResizeMode(QHeaderView::Interactive);
        m_frozenHeader->setMinimumSectionSize(0);
        m_frozenHeader->setFixedHeight(GetRowHeight(0));
        // Viewport and overlay are both children of the grid, and this order puts the overlay on
        // top. Otherwise the scrolling cells would cover the frozen ones.
        viewport()->stackUnder(m_frozen);
        // The two scroll bars drive each other. The loop ends by itself because setValue emits
        // nothing when the value stays the same.
        connect(m_frozen->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, m_frozen->verticalScrollBar(), &QScrollBar::setValue);
        connect(m_frozenHeader, &QHeaderView::sectionResized, this,
                [this](int logical, int, int size) {
                    // Hiding and showing the scrolling columns in the frozen view resizes
                    // them there too: only a frozen column's own resize is the user's.
                    if (!m_syncingFrozen && logical < m_frozenCols)
                        SetColWidth(logical + 1, size);
                });
        m_frozen->viewport()->installEventFilter(this);
        m_frozenHeader->viewport()->installEventFilter(this);
        UpdateFrozenColumns();
        emit CellWidgetsChanged();
        return;
    }
    UpdateFrozenColumns();
}

void GridView::UpdateFrozenColumns()
{
    if (!m_frozen)
        return;
    const int cols = GetColCount();
    // While this is set, the overlay header's resize signals are not taken for a user's drag and
    // do not reach SetColWidth.
    m_syncingFrozen = true;
    // The overlay has all the model's columns and shows the first m_frozenCols of them. Those take
    // their widths from the list, and the rest are hidden.
    for (int c = 0; c < cols; ++c) {
        const bool hide = c >= m_frozenCols;
        if (m_frozen->isColumnHidden(c) != hide)
            m_frozen->setColumnHidden(c, hide);
        if (!hide)
            m_frozen->setColumnWidth(c, m_colWidths[c + 1]);
    }
    m_syncingFrozen = false;
    m_frozen->setVisible(m_frozenCols > 0 && cols > 0);
    // The scroll range ends at a column's edge, and the edges lie beside the frozen columns.
    updateGeometries();
}

// Adds up the listed widths and does not ask the overlay, so the result also holds before the
// overlay has been laid out. More frozen columns than the grid has count as all of them. Widths
// 60, 80 and 100 with two frozen give 140.
int GridView::FrozenWidth() const
{
    int w = 0;
    for (int c = 1; c <= std::min(m_frozenCols, GetColCount()); ++c)
        w += m_colWidths[c];
    return w;
}

void GridView::UpdateFrozenGeometry()
{
    // isHidden, not isVisible: the grid may be resized (a window maximised) while it is not
    // shown, and the overlay must follow then too.
    if (!m_frozen || m_frozen->isHidden())
        return;
    // The overlay is never wider than the cell area, so it cannot cover the vertical scroll bar.
    const int w = std::min(FrozenWidth(), viewport()->width());
    // It starts right of the row header and at the top of the frame, and is as high as header and
    // cells together, so its own header lies exactly over the grid's captions.
    m_frozen->setGeometry(m_vHeader->isHidden() ? frameWidth() : m_vHeader->width() + frameWidth(), frameWidth(), w,
                          viewport()->height() + m_hHeader->height());
    m_frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void GridView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    UpdateFrozenGeometry();
}

void GridView::updateGeometries()
{
    QScrollBar* across = horizontalScrollBar();
    {
        // The base class recomputes the range and may pull the position back to its smaller
        // maximum. The position is remembered here and set again once the range has been widened.
        const int x = across->value();
        // Keeps OnHorizontalValue from snapping to an edge while the range is only half worked
        // out.
        const QScopedValueRollback placing(m_placingColumns, true);
        // With five columns of 100 pixels in a view of 230, the base class sets a maximum of 270.
        // The step after it raises that to 300, the next column edge, which leaves 30 empty pixels
        // on the right.
        QTableView::updateGeometries();
        // The furthest position has the last column in sight, starting at a column's edge
        // like every other position (the space right of it stays empty).
        across->setMaximum(ColumnStop(across->maximum(), 1));
        across->setValue(std::min(x, across->maximum()));
    }
    // Widths changed left of the position: back to the edge of the column there.
    across->setValue(ColumnStop(across->value(), -1));
    // OnHorizontalValue compares the next position with this one to find the direction of a
    // scroll, so it must match the bar after the layout too.
    m_lastX = across->value();
    UpdateFrozenGeometry();
}

// Sideways scrolling goes by whole columns, as in a spreadsheet: at every position the
// left edge of a column lies at the right edge of the frozen columns (at the left edge
// of the cells when none are frozen). Scrolled by pixels, a column would start hidden
// under the frozen ones and its right-aligned figures show only their last digits.
QList<int> GridView::ColumnStops() const
{
    // Position 0 is in the list from the start, so it is never empty and last() can be called on
    // it.
    QList<int> stops{0};
    const int cols = GetColCount();
    const int frozenWidth = FrozenWidth();
    for (int c = std::min(m_frozenCols, cols); c < cols; ++c) {
        if (m_hHeader->isSectionHidden(c))
            continue;
        // Section positions count from the first column, frozen ones included, so the frozen width
        // is taken off. With 140 pixels frozen, the column at 140 has its stop at 0 and the one at
        // 240 at 100.
        const int stop = m_hHeader->sectionPosition(c) - frozenWidth;
        // A column without width would repeat the stop before it. Taking only larger values keeps
        // the list strictly rising, which the binary search in ColumnStop relies on.
        if (stop > stops.last())
            stops.append(stop);
    }
    return stops;
}

// The position at a column's edge at or past `x` (direction > 0), at or before it
// (direction < 0), or nearest to it (direction 0).
int GridView::ColumnStop(int x, int direction) const
{
    QList<int> stops = ColumnStops();
    // A last column wider than the space beside the frozen ones can be scrolled through.
    const int end = horizontalScrollBar()->maximum();
    if (end > stops.last())
        stops.append(end);
    // Finds the first stop not below x. With stops 0, 100 and 250, an x of 170 gives 250 forwards,
    // 100 backwards and 100 as the nearest, being 70 away against 80.
    const auto at = std::lower_bound(stops.cbegin(), stops.cend(), x);
    if (at != stops.cend() && *at == x)
        return x;
    // Beyond either end both neighbours fall on the outermost stop, so the result is always a stop
    // from the list.
    const int after = at == stops.cend() ? stops.last() : *at;
    const int before = at == stops.cbegin() ? stops.first() : *(at - 1);
    if (direction > 0)
        return after;
    if (direction < 0)
        return before;
    // A tie goes to the earlier column: halfway between 100 and 200, 150 gives 100 and 151 gives
    // 200.
    return x - before <= after - x ? before : after;
}

// Qt emits actionTriggered after proposing a slider position but before the value follows. So
// value() is still the starting point, sliderPosition() is the proposal, and a position set here
// replaces that proposal.
void GridView::OnHorizontalAction(int action)
{
    QScrollBar* across = horizontalScrollBar();
    const int from = across->value();
    const int to = across->sliderPosition();
    // The room the scrolling columns have beside the frozen ones.
    const int room = std::max(1, viewport()->width() - FrozenWidth());
    int stop = to;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        // Starting one pixel further makes the search skip the stop the view stands on; the step
        // back does the same with one pixel less.
        stop = ColumnStop(from + 1, 1);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        stop = ColumnStop(from - 1, -1);
        break;
    // With stops every 100 pixels and room for 250, a page from 0 goes to 200. With room for only
    // 80 the first search stays at 0, and the second moves on to 100, so a column wider than the
    // room does not block paging.
    case QAbstractSlider::SliderPageStepAdd:
        // The first column not wholly in sight comes to the frozen edge.
        stop = std::max(ColumnStop(from + room, -1), ColumnStop(from + 1, 1));
        break;
    // From 300 with room for 250, the search forwards from 50 finds 100.
    case QAbstractSlider::SliderPageStepSub:
        // The columns that fill the room before the first one come into sight.
        stop = ColumnStop(from - room, 1);
        // If the column before is wider than the room, the search lands on the starting point
        // again, and one column back is taken instead. At position 0 this stays at 0.
        if (stop >= from)
            stop = ColumnStop(from - 1, -1);
        break;
    case QAbstractSlider::SliderMove:
        // A dragged slider goes to the nearest column; a wheel goes on in its direction.
        stop = ColumnStop(to, across->isSliderDown() ? 0 : (to < from ? -1 : 1));
        break;
    default:
        break;
    }
    stop = std::clamp(stop, across->minimum(), across->maximum());
    // The slider is left alone when Qt's proposal is already an edge.
    if (stop != to)
        across->setSliderPosition(stop);
}

void GridView::OnHorizontalValue(int value)
{
    // Positions set by the view itself (bringing a cell into sight, scrolling while a
    // selection is dragged) go on to the next column's edge in their direction.
    if (!m_placingColumns) {
        // The direction comes from the last settled position: from 100, a move to 130 goes on to
        // 200 and a move to 60 goes on to 0. Snapping to the nearest edge would undo small moves,
        // and the cell to be shown would stay out of sight.
        const int stop = ColumnStop(value, value < m_lastX ? -1 : 1);
        if (stop != value) {
            // Setting the value calls this handler again. The flag makes that inner call record
            // the position without snapping a second time.
            const QScopedValueRollback placing(m_placingColumns, true);
            horizontalScrollBar()->setValue(stop);
        }
    }
    m_lastX = horizontalScrollBar()->value();
}

void GridView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (m_keepColumns) {
        // The base class may scroll both ways. Putting the sideways position back afterwards
        // leaves just the vertical part in effect.
        const int x = horizontalScrollBar()->value();
        QTableView::scrollTo(index, hint);
        horizontalScrollBar()->setValue(x);
        return;
    }
    QTableView::scrollTo(index, hint);
    // The base class does not know about the overlay and takes a cell lying under it for visible.
    // Frozen columns are left out, since the overlay shows them at any position.
    if (m_frozen && m_frozenCols > 0 && index.isValid() && index.column() >= m_frozenCols) {
        const QRect r = visualRect(index);
        const int fw = FrozenWidth();
        // With 140 pixels frozen and the cell's left edge at 100, the view goes back by 40, which
        // puts that edge right beside the overlay.
        if (r.left() < fw)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (fw - r.left()));
    }
}

// Current cell and selection -------------------------------------------------------

bool GridView::GetCurrentCell(int& row, int& col) const
{
    // Without a current cell the caller's row and column stay unchanged.
    const QModelIndex idx = currentIndex();
    if (!idx.isValid())
        return false;
    row = idx.row() + 1;
    col = idx.column() + 1;
    return true;
}

// A position outside the data cells is ignored and leaves the current cell where it is.
void GridView::SetCurrentCell(int row, int col)
{
    if (row < 1 || row > GetRowCount() || col < 1 || col > GetColCount())
        return;
    const QModelIndex idx = m_adapter->index(row - 1, col - 1);
    // NoUpdate moves the current cell without touching the selection.
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
    scrollTo(idx);
}

void GridView::MoveCurrentCellLeft()
{
    int r = 1, c = 1;
    if (GetCurrentCell(r, c) && c > 1)
        SetCurrentCell(r, c - 1);
}

void GridView::MoveCurrentCellRight()
{
    int r = 1, c = 1;
    if (GetCurrentCell(r, c) && c < GetColCount())
        SetCurrentCell(r, c + 1);
}

// The range is first cut to the data cells: rows 0 to 3 and columns 0 to 99 on a grid of five
// columns become rows 1 to 3 and columns 1 to 5. The rest of the selection stays, since this adds
// or removes just these cells.
void GridView::SelectRange(const GridRange& range, bool select)
{
    const int top = std::max(1, range.top), left = std::max(1, range.left);
    const int bottom = std::min(GetRowCount(), range.bottom), right = std::min(GetColCount(), range.right);
    if (top > bottom || left > right)
        return;
    const QItemSelection sel(m_adapter->index(top - 1, left - 1), m_adapter->index(bottom - 1, right - 1));
    selectionModel()->select(sel, select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

void GridView::SelectAll()
{
    // On an empty grid the bottom lies above the top, and SelectRange returns without doing
    // anything.
    SelectRange({1, 1, GetRowCount(), GetColCount()});
}

void GridView::ClearSelection()
{
    selectionModel()->clearSelection();
}

QList<GridRange> GridView::GetSelectedRanges() const
{
    QList<GridRange> out;
    for (const QItemSelectionRange& r : selectionModel()->selection())
        out.append({r.top() + 1, r.left() + 1, r.bottom() + 1, r.right() + 1});
    return out;
}

// Returns the rows selected across all columns, in rising order and each once, however the ranges
// overlap. A row with just some cells selected is left out.
QList<int> GridView::GetSelectedRows() const
{
    QList<int> rows;
    const int cols = GetColCount();
    if (cols == 0)
        return rows;
    // Whole-row ranges first; rows put together from pieces are checked cell by cell.
    QList<GridRange> ranges = GetSelectedRanges();
    // One mark per row, indexed by the row number from 1; index 0 is unused. Marks remove
    // duplicates, and reading them in order sorts the result.
    std::vector<char> whole(size_t(GetRowCount()) + 1, 0);
    for (const GridRange& r : ranges)
        if (r.left == 1 && r.right == cols)
            for (int row = r.top; row <= r.bottom; ++row)
                whole[size_t(row)] = 1;
    for (const GridRange& r : ranges) {
        if (r.left == 1 && r.right == cols)
            continue;
        // On a grid of five columns a row may be selected as columns 1 to 2 in one range and 3 to
        // 5 in another. Neither spans the row, so the selection model is asked about the row as a
        // whole.
        for (int row = r.top; row <= r.bottom; ++row)
            if (!whole[size_t(row)] && selectionModel()->isRowSelected(row - 1, {}))
                whole[size_t(row)] = 1;
    }
    for (int row = 1; row < int(whole.size()); ++row)
        if (whole[size_t(row)])
            rows.append(row);
    return rows;
}

// One single range has to cover the grid. Several ranges that together cover every cell still give
// false.
bool GridView::IsTableSelected() const
{
    const int rows = GetRowCount(), cols = GetColCount();
    if (rows == 0 || cols == 0)
        return false;
    for (const GridRange& r : GetSelectedRanges())
        if (r.top == 1 && r.left == 1 && r.bottom == rows && r.right == cols)
            return true;
    return false;
}

// Column moves ------------------------------------------------------------------

bool GridView::MoveColumns(int from, int to, int dest)
{
    // The block from..to ends up with its first column at dest, counted in the finished order,
    // which is why dest plus the block's length less one must fit. Invalid numbers or the model's
    // refusal give false with nothing moved here.
    const int cols = GetColCount();
    if (from < 1 || to < from || to > cols || dest < 1 || dest + (to - from) > cols)
        return false;
    // The model is asked before anything changes, as it may veto the move. It also hears of a move
    // onto the same place, which then returns true without further work.
    if (m_model && !m_model->OnMoveColumns(from, to, dest))
        return false;
    if (dest == from)
        return true;
    // order[i] = the old column that ends up at position i (1-based; order[0] unused).
    QList<int> rest;
    QList<int> block;
    for (int c = 1; c <= cols; ++c)
        (c >= from && c <= to ? block : rest).append(c);
    // Moving columns 2 to 3 of five to dest 4: the rest is 1, 4, 5, the block goes in at index 3,
    // and the order becomes 1, 4, 5, 2, 3.
    QList<int> order = rest;
    for (int i = 0; i < block.size(); ++i)
        order.insert(dest - 1 + i, block[i]);
    // The row header column stays at index 0, so the lists can be rearranged from 0 by the same
    // table.
    order.prepend(0);
    QList<GridStyle> headers(m_headerCells.size());
    QList<int> widths(m_colWidths.size());
    std::vector<int> newPos(size_t(cols) + 1, 0);
    for (int i = 0; i <= cols; ++i) {
        headers[i] = m_headerCells[order[i]];
        widths[i] = m_colWidths[order[i]];
        // The inverse table, from old column to new place. In the same example old column 2 goes
        // to 4 and old column 4 to 2. Stored cells need this direction, as their keys hold the old
        // column.
        newPos[size_t(order[i])] = i;
    }
    m_headerCells = headers;
    m_colWidths = widths;
    if (!m_cells.isEmpty()) {
        // A second hash is filled because rewriting keys in place could overwrite a cell that has
        // not been moved yet.
        QHash<quint64, GridStyle> moved;
        for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
            // The key holds the row in its upper 32 bits and the column in the lower ones. Row
            // headers, at column 0, and columns past the count keep their place.
            const int row = int(it.key() >> 32), col = int(it.key() & 0xffffffffu);
            moved.insert(Key(row, col >= 1 && col <= cols ? newPos[size_t(col)] : col), it.value());
        }
        m_cells = moved;
    }
    // The selection is held by position, so after the move it would mark other columns than the
    // user chose.
    ClearSelection();
    ApplyColumnWidths(1);
    UpdateFrozenColumns();
    // The adapter's counts did not change, so the views learn of the new contents from these two
    // signals alone.
    m_adapter->AllChanged();
    emit m_adapter->headerDataChanged(Qt::Horizontal, 0, cols - 1);
    Redraw();
    return true;
}

void GridView::OnSectionMoved(int, int oldVisual, int newVisual)
{
    // Moving the section back makes the header emit sectionMoved again, and this test ends that
    // second call.
    if (m_undoingMove)
        return;
    // The grid moves columns for real: the header goes back to its identity order
    // and the column's contents, width and styles move instead.
    m_undoingMove = true;
    m_hHeader->moveSection(newVisual, oldVisual);
    m_undoingMove = false;
    // The header is always in its identity order before a drag, so visual positions are also the
    // column numbers, less one.
    MoveColumns(oldVisual + 1, oldVisual + 1, newVisual + 1);
}

// Mouse, keys, tips ------------------------------------------------------------------

QList<QWidget*> GridView::CellWidgets() const
{
    // The list grows when the overlay is first created, and SetFrozenCols then emits
    // CellWidgetsChanged so that users of the list can fetch it again.
    QList<QWidget*> out{viewport(), m_hHeader->viewport(), m_vHeader->viewport()};
    if (m_frozen)
        out << m_frozen->viewport() << m_frozenHeader->viewport();
    return out;
}

static bool OnResizeHandle(const QHeaderView* header, const QPoint& pos)
{
    if (header->sectionResizeMode(0) != QHeaderView::Interactive)
        return false;
    const int p = header->orientation() == Qt::Horizontal ? pos.x() : pos.y();
    const int logical = header->logicalIndexAt(p);
    if (logical < 0)
        return false;
    const int grip = header->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, header);
    const int start = header->sectionViewportPosition(logical);
    const int end = start + header->sectionSize(logical);
    // The pixels just right of an edge resize the section before it, so the first section has no
    // grip at its start. With a grip of 4 and a section from 100 to 180, positions 100 to 103 and
    // 176 to 179 count.
    return (p - start < grip && header->visualIndex(logical) > 0) || end - p <= grip;
}

// The overlay is tested first, because the main view has cells of its own underneath at the same
// spot. Outside the cells and headers, the corner button included, the result is false and row and
// column stay unchanged.
bool GridView::CellAtGlobal(const QPoint& globalPos, int& row, int& col) const
{
    auto inside = [&](QWidget* w) { return w && w->isVisible() && w->rect().contains(w->mapFromGlobal(globalPos)); };
    if (m_frozen && m_frozen->isVisible()) {
        if (inside(m_frozenHeader->viewport())) {
            const int l = m_frozenHeader->logicalIndexAt(m_frozenHeader->viewport()->mapFromGlobal(globalPos).x());
            if (l < 0)
                return false;
            row = 0;
            col = l + 1;
            return true;
        }
        if (inside(m_frozen->viewport())) {
            const QModelIndex idx = m_frozen->indexAt(m_frozen->viewport()->mapFromGlobal(globalPos));
            if (!idx.isValid())
                return false;
            row = idx.row() + 1;
            col = idx.column() + 1;
            return true;
        }
    }
    if (inside(m_hHeader->viewport())) {
        const int l = m_hHeader->logicalIndexAt(m_hHeader->viewport()->mapFromGlobal(globalPos).x());
        if (l < 0)
            return false;
        row = 0;
        col = l + 1;
        return true;
    }
    if (inside(m_vHeader->viewport())) {
        const int l = m_vHeader->logicalIndexAt(m_vHeader->viewport()->mapFromGlobal(globalPos).y());
        if (l < 0)
            return false;
        row = l + 1;
        col = 0;
        return true;
    }
    if (inside(viewport())) {
        const QModelIndex idx = indexAt(viewport()->mapFromGlobal(globalPos));
        if (!idx.isValid())
            return false;
        row = idx.row() + 1;
        col = idx.column() + 1;
        return true;
    }
    return false;
}

// Turns a click on a grid part into a row and column, offers it to the model, and returns true
// when the view must not see it. Empty space and resize grips return false, so Qt's own selecting
// and column dragging go on working.
bool GridView::HandleMouse(QWidget* source, QEvent* event)
{
    // The cast holds because eventFilter passes on just the three mouse button events.
    auto* me = static_cast<QMouseEvent*>(event);
    // A press taken here keeps its release from the view. The release of a press that
    // opened a menu goes to the menu, though: a new press starts afresh, and only the
    // grid's own parts lose a release (the scroll area also watches its scroll bars, and
    // a scroll bar's arrow that never sees its release repeats on and on).
    if (event->type() != QEvent::MouseButtonRelease)
        m_swallowRelease = false;
    const bool gridPart = source == viewport() || (m_frozen && source == m_frozen->viewport()) ||
                          source == m_hHeader->viewport() || (m_frozenHeader && source == m_frozenHeader->viewport()) ||
                          source == m_vHeader->viewport() || source == m_cornerButton;
    if (!gridPart)
        return false;
    if (event->type() == QEvent::MouseButtonRelease) {
        if (m_swallowRelease) {
            m_swallowRelease = false;
            return true;
        }
        return false;
    }
    const QPoint pos = me->position().toPoint();
    int row = -1, col = -1;
    if (source == viewport() || (m_frozen && source == m_frozen->viewport())) {
        const QTableView* view = source == viewport() ? static_cast<const QTableView*>(this) : m_frozen;
        const QModelIndex idx = view->indexAt(pos);
        if (!idx.isValid())
            return false;
        row = idx.row() + 1;
        col = idx.column() + 1;
    } else if (source == m_hHeader->viewport() || (m_frozenHeader && source == m_frozenHeader->viewport())) {
        const QHeaderView* header = source == m_hHeader->viewport() ? static_cast<QHeaderView*>(m_hHeader)
                                                                     : m_frozenHeader;
        // A press on a grip starts a column resize in the header. If the model took it as a click
        // on the caption, the drag could not begin.
        if (OnResizeHandle(header, pos))
            return false;
        const int l = header->logicalIndexAt(pos.x());
        if (l < 0)
            return false;
        row = 0;
        col = l + 1;
    } else if (source == m_vHeader->viewport()) {
        const int l = m_vHeader->logicalIndexAt(pos.y());
        if (l < 0)
            return false;
        row = l + 1;
        col = 0;
    } else {  // the corner button
        row = 0;
        col = 0;
    }
    const QPoint global = me->globalPosition().toPoint();
    const Qt::KeyboardModifiers mods = me->modifiers();
    bool handled = false;
    if (event->type() == QEvent::MouseButtonPress) {
        if (me->button() == Qt::LeftButton) {
            // The model has the first say on a left click. If it declines, a click on the corner
            // selects everything, and one elsewhere goes to the view for normal selection.
            handled = m_model && m_model->OnLButtonClickedRowCol(row, col, mods, global);
            if (!handled && row == 0 && col == 0) {
                SelectAll();
                handled = true;
            }
        } else if (me->button() == Qt::RightButton) {
            if (m_model)
                m_model->OnRButtonClickedRowCol(row, col, mods, global);
            handled = true;  // a right click never changes the selection
        }
        // A view that did not see the press must not see its release either, so the release is
        // held back as well.
        if (handled)
            m_swallowRelease = true;
    } else if (event->type() == QEvent::MouseButtonDblClick && me->button() == Qt::LeftButton) {
        // Double clicks on any header cell go to one model method and those on data cells to
        // another. With no model, or a refusal, the view gets the event.
        if (m_model)
            handled = (row == 0 || col == 0) ? m_model->OnHeaderDblClk(row, col)
                                             : m_model->OnLButtonDblClkRowCol(row, col, mods, global);
        if (handled)
            m_swallowRelease = true;
    }
    return handled;
}

bool GridView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        if (auto* w = qobject_cast<QWidget*>(watched)) {
            // What a click on a frozen cell sets off (a row folded, the rows counted anew)
            // leaves the scrolled columns where they stand: the cell is in sight already.
            const QScopedValueRollback keep(m_keepColumns, m_keepColumns || (m_frozen && w == m_frozen->viewport()));
            // Returning true ends the event here, and the watched widget never receives it.
            if (HandleMouse(w, event))
                return true;
        }
        break;
    default:
        break;
    }
    return QTableView::eventFilter(watched, event);
}

void GridView::keyPressEvent(QKeyEvent* event)
{
    // The model sees each key first, and a key it handles does not move the current cell.
    if (m_model && m_model->ProcessKeys(event))
        return;
    QTableView::keyPressEvent(event);
}

void GridView::OnScrollSliderMoved(Qt::Orientation orientation, int value)
{
    if (!m_model)
        return;
    int index = 0;
    if (orientation == Qt::Vertical) {
        // Vertical scrolling goes by whole rows, so the slider's value is the index of the top
        // row.
        index = value + 1;
    } else {
        // The column the slider brings to the frozen edge.
        const int at = ColumnStop(value, 0) + FrozenWidth();
        // x is the right edge of column c, so the first one past the target is the column standing
        // there. With widths 60, 80, 100, 100 and two frozen, a slider nearest to stop 100 gives a
        // target of 240: column 3 ends there, so column 4 is named.
        int x = 0;
        // The last column is named if none reaches past the target.
        index = GetColCount();
        for (int c = 1; c <= GetColCount(); ++c) {
            x += m_colWidths[c];
            if (x > at) {
                index = c;
                break;
            }
        }
    }
    const QString text = m_model->GetScrollTipText(orientation, index);
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(QCursor::pos(), text, this);
}

// Printing ---------------------------------------------------------------------------

int GridView::BeginPrinting(const QSize& pageSize, bool selectedRowsOnly)
{
    // Splits the printed rows and columns into bands that each fit a page, and returns the number
    // of pages. pageSize is in the same screen pixels as the grid's widths and heights.
    m_printing = true;
    m_printRowBands.clear();
    m_printColBands.clear();
    m_printRows.clear();
    if (selectedRowsOnly) {
        m_printRows = GetSelectedRows();
    } else {
        m_printRows.reserve(GetRowCount());
        for (int r = 1; r <= GetRowCount(); ++r)
            m_printRows.append(r);
    }
    // The row header and the column captions repeat on each page, so their room is taken off
    // first.
    const int availW = std::max(1, pageSize.width() - GetColWidth(0));
    const int availH = std::max(1, pageSize.height() - GetRowHeight(0));
    for (int c = 1; c <= GetColCount();) {
        int w = 0, first = c;
        // The first column of a band is taken whatever its width. Otherwise one wider than the
        // page would never be passed and the loop would not end. With room for 300, widths 120,
        // 150 and 100 give the bands 1 to 2 and 3 to 3.
        while (c <= GetColCount() && (c == first || w + GetColWidth(c) <= availW))
            w += GetColWidth(c++);
        m_printColBands.append({first, c - 1});
    }
    for (int i = 0; i < m_printRows.size();) {
        int h = 0, first = i;
        while (i < m_printRows.size() && (i == first || h + GetRowHeight(m_printRows[i]) <= availH))
            h += GetRowHeight(m_printRows[i++]);
        // Row bands hold indexes into m_printRows and not row numbers, since selected rows may
        // have gaps between them.
        m_printRowBands.append({first, i - 1});
    }
    // Without rows one empty band is kept, so a page with the column captions alone is still
    // printed. Its end lies before its start, and the row loop in PrintPage does not run.
    if (m_printRowBands.isEmpty())
        m_printRowBands.append({0, -1});
    return m_printColBands.isEmpty() ? 0 : int(m_printRowBands.size() * m_printColBands.size());
}

// Needs the bands made by BeginPrinting. Pages count from 0, and a number out of range draws
// nothing.
void GridView::PrintPage(QPainter& painter, int page)
{
    const int bands = int(m_printRowBands.size());
    if (bands == 0 || page < 0 || page >= bands * int(m_printColBands.size()))
        return;
    // Rows advance fastest. With three row bands and two column bands, page 4 takes row band 1 and
    // column band 1, both counted from 0.
    const auto rowBand = m_printRowBands[page % bands];
    const auto colBand = m_printColBands[page / bands];
    const int headerH = GetRowHeight(0), headerW = GetColWidth(0);
    // Only the page takes the printer's fonts and plain cells: the window itself may
    // repaint between two pages and keeps its own look.
    m_drawingPage = true;
    painter.save();
    painter.setPen(QColor(192, 192, 192));
    // Drawing starts right of the row header, which leaves the corner above it blank on paper.
    int x = headerW;
    for (int c = colBand.first; c <= colBand.second; ++c) {
        const QRect rect(x, 0, GetColWidth(c), headerH);
        DrawCell(painter, rect, 0, c, false, false);
        x += GetColWidth(c);
    }
    // A cell has the room it has on the screen: its last pixel across and down holds
    // the grid line, drawn in the middle of that pixel.
    const int line = showGrid() ? 1 : 0;
    int y = headerH;
    for (int i = rowBand.first; i <= rowBand.second; ++i) {
        const int row = m_printRows[i];
        const int h = GetRowHeight(row);
        DrawCell(painter, QRect(0, y, headerW, h), row, 0, false, false);
        x = headerW;
        for (int c = colBand.first; c <= colBand.second; ++c) {
            const int w = GetColWidth(c);
            DrawCell(painter, QRect(x, y, w - line, h - line), row, c, false, false);
            if (line) {
                // The pen is set again for each cell, since the control that just drew may have
                // left another one in the painter.
                painter.setPen(QColor(192, 192, 192));
                painter.drawLine(QLineF(x + w - 0.5, y, x + w - 0.5, y + h));
                painter.drawLine(QLineF(x, y + h - 0.5, x + w, y + h - 0.5));
            }
            x += w;
        }
        y += h;
    }
    painter.restore();
    // Left set, the flag would make the window paint with print fonts and without its selection.
    m_drawingPage = false;
}

// Dropping the bands makes a later PrintPage return at once until BeginPrinting has run again.
void GridView::EndPrinting()
{
    m_printing = false;
    m_printRowBands.clear();
    m_printColBands.clear();
    m_printRows.clear();
}

} // namespace grid

/*
 * Draws pen styles and widths as sample lines, in the drop-down list and in the closed box. Each
 * combo box installs a SampleDelegate for its list and overrides paintEvent for itself; both
 * routes lead through the class's static DrawItem to DrawSample. The line drawn comes from the
 * item data, not from the item's text or index.
 */
#include "chart/ui/LineStylePickers.h"

#include "chart/core/SyncDisplay.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

void DrawSample(QPainter& painter, const QRect& r, const QPen& pen, bool selected)
{
    painter.save();
    painter.fillRect(r, Qt::white);
    painter.setPen(pen);
    const int y = SampleLineY(r);
    // 6 pixels stay free at each side: a cell 60 wide starting at 0 gets a line from 6 to 54.
    painter.drawLine(r.left() + 6, y, r.left() + r.width() - 6, y);
    if (selected) {
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        // With a 1 pixel pen drawRect reaches one pixel past the right and bottom edges, hence the
        // -1.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
    painter.restore();
}

class SampleDelegate : public QStyledItemDelegate {
public:
    SampleDelegate(bool widths, QObject* parent) : QStyledItemDelegate(parent), m_widths(widths) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int data = index.data(Qt::UserRole).toInt();
        const bool selected = option.state & QStyle::State_Selected;
        if (m_widths)
            CPenStyleComboBox::DrawItem(*painter, option.rect, data, selected);
        else
            CLineStyleComboBox::DrawItem(*painter, option.rect, data, selected);
    }

private:
    bool m_widths;
};

} // namespace

int SampleLineY(const QRect& r)
{
    return r.top() + r.height() / 2;
}

CLineStyleComboBox::CLineStyleComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setItemDelegate(new SampleDelegate(false, this));
}

void CLineStyleComboBox::FillStyles()
{
    clear();
    const char* texts[] = {"solid", "dot", "dash", "dash dot"};
    // Stored as item data and paired with `texts` by position, so both lists must change together.
    const int styles[] = {0, 2, 1, 3};
    for (int i = 0; i < 4; ++i)
        addItem(QString::fromLatin1(texts[i]), styles[i]);
}

void CLineStyleComboBox::DrawItem(QPainter& painter, const QRect& r, int penStyle, bool selected)
{
    QPen pen(Qt::black, 1);
    pen.setStyle(StudyPenStyle(penStyle));
    DrawSample(painter, r, pen, selected);
}

void CLineStyleComboBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // With nothing selected currentData reads as 0, a solid line. Keyboard focus decides the frame
    // here.
    DrawItem(painter, rect().adjusted(1, 1, -18, -1), currentData().toInt(), hasFocus());
}

CPenStyleComboBox::CPenStyleComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setItemDelegate(new SampleDelegate(true, this));
}

void CPenStyleComboBox::FillWidths()
{
    clear();
    for (int w = 1; w <= 4; ++w)
        addItem(QString::number(w), w);
}

void CPenStyleComboBox::DrawItem(QPainter& painter, const QRect& r, int width, bool selected)
{
    // An empty box asks for width 0, which is raised to 1.
    QPen pen(Qt::black, std::max(1, width));
    pen.setStyle(Qt::SolidLine);
    // The default square cap would lengthen a 4 pixel line by 2 pixels at each end.
    pen.setCapStyle(Qt::FlatCap);
    DrawSample(painter, r, pen, selected);
}

void CPenStyleComboBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawItem(painter, rect().adjusted(1, 1, -18, -1), currentData().toInt(), hasFocus());
}

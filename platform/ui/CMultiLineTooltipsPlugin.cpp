/*
 * Shows a wrapped text tip for a grid cell once the pointer has come to rest. The event filter
 * sits on the grid's cell widgets: a move records the global position and restarts a single-shot
 * timer, and the timeout looks up the cell there, fills the one tip label and shows it. The label
 * is created on first use and then kept, with m_tipRow and m_tipCol holding the cell it was filled
 * for, or -1 after HideTip.
 */
#include "platform/ui/CMultiLineTooltipsPlugin.h"

#include "platform/ui/GridStyle.h"
#include "platform/ui/GridView.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QToolTip>
#include <QStatusBar>
#include <algorithm>

CMultiLineTooltipsPlugin::CMultiLineTooltipsPlugin(grid::GridView* grid, int delayMs)
    : QObject(grid), m_grid(grid)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(delayMs);
    connect(&m_timer, &QTimer::timeout, this, &CMultiLineTooltipsPlugin::OnTimer);
    WatchCellWidgets();
    connect(m_grid, &grid::GridView::CellWidgetsChanged, this, &CMultiLineTooltipsPlugin::WatchCellWidgets);
}

void CMultiLineTooltipsPlugin::WatchCellWidgets()
{
    for (QWidget* w : m_grid->CellWidgets()) {
        // Without tracking, a widget gets move events only while a mouse button is held, and
        // resting the pointer would never start the timer.
        w->setMouseTracking(true);
        w->removeEventFilter(this);
        w->installEventFilter(this);
    }
}

CMultiLineTooltipsPlugin::~CMultiLineTooltipsPlugin()
{
    // The label has no parent widget to delete it; before the first tip this is null, which delete
    // accepts.
    delete m_tip;
}

bool CMultiLineTooltipsPlugin::HasTip(int row, int col) const
{
    return m_grid->ComposeStyle(row, col).HasUserAttribute(grid::kUserAttrMultiLineTip);
}

QString CMultiLineTooltipsPlugin::WrapText(const QString& text)
{
    QString out = text;
    int limit = 40;
    for (int i = 0; i < out.size(); ++i) {
        // The limits count from the start of the text, not from the last break. With blanks at 40,
        // 47 and 83, the one at 40 stays (the test is strict), 47 becomes a break and raises the
        // limit to 80, and 83 becomes the next break.
        if (out[i] == QLatin1Char(' ') && i > limit) {
            out[i] = QLatin1Char('\n');
            limit += 40;
        }
    }
    return out;
}

QSize CMultiLineTooltipsPlugin::MeasureLines(const QFont& font, const QString& text)
{
    const QFontMetrics fm(font);
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, fm.horizontalAdvance(line));
    // Splitting an empty text still gives one line, so the height is at least one "A".
    return {width, int(lines.size()) * fm.boundingRect(QStringLiteral("A")).height()};
}

QFont CMultiLineTooltipsPlugin::TipFont()
{
    return QApplication::font("QStatusBar");
}

void CMultiLineTooltipsPlugin::InitializeTipWnd(QLabel* tipWnd, int row, int col, const QPoint& globalPos) const
{
    if (!tipWnd)
        return;
    const QString text = WrapText(m_grid->ComposeStyle(row, col).GetUserAttribute(grid::kUserAttrMultiLineTip).toString());
    tipWnd->setText(text);
    const QFont font = TipFont();
    tipWnd->setFont(font);
    const QSize size = MeasureLines(font, text);
    tipWnd->setContentsMargins(2, 2, 2, 2);
    // The extra 4 pixels are the 2-pixel margins on both sides: text of 200 x 26 with the pointer
    // at (100, 50) gives a 204 x 30 window at (100, 68).
    tipWnd->setGeometry(globalPos.x(), globalPos.y() + 18, size.width() + 4, size.height() + 4);
}

void CMultiLineTooltipsPlugin::HideTip()
{
    // A pending timeout must go too, or the tip would appear after the pointer had left.
    m_timer.stop();
    if (m_tip)
        m_tip->hide();
    m_tipRow = m_tipCol = -1;
}

void CMultiLineTooltipsPlugin::OnTimer()
{
    const QPoint pos = m_lastPos;
    int row = -1, col = -1;
    if (!m_grid->isVisible() || !m_grid->CellAtGlobal(pos, row, col) || !HasTip(row, col))
        return;
    if (!m_tip) {
        m_tip = new QLabel(nullptr, Qt::ToolTip);
        // Plain text keeps the line breaks and shows any markup in a cell's text literally.
        m_tip->setTextFormat(Qt::PlainText);
        m_tip->setAutoFillBackground(true);
        m_tip->setFrameStyle(QFrame::Box | QFrame::Plain);
        m_tip->setPalette(QToolTip::palette());
    }
    InitializeTipWnd(m_tip, row, col, pos);
    m_tipRow = row;
    m_tipCol = col;
    m_tip->show();
}

bool CMultiLineTooltipsPlugin::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        m_lastPos = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        int row = -1, col = -1;
        const bool onCell = m_grid->CellAtGlobal(m_lastPos, row, col);
        if (m_tip && m_tip->isVisible() && (!onCell || row != m_tipRow || col != m_tipCol))
            HideTip();
        // Starting a running timer restarts it, so the full delay counts from the last move.
        // Whether the cell has a tip is left to OnTimer.
        if (onCell && !(m_tip && m_tip->isVisible()))
            m_timer.start();
        break;
    }
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::Hide:
        HideTip();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

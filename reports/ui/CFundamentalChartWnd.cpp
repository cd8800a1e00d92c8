/*
 * Draws one chart on the screen and on paper. Each screen paint also refills the list of hit
 * areas, and a pointer at rest is looked up in that list, so the tips follow the last paint. The
 * view keeps a reference to the caller's chart, which must outlive it; the runner installed at the
 * end ensures this by running the window modally on the chart it is handed.
 */
#include "reports/ui/CFundamentalChartWnd.h"

#include "platform/core/Prompts.h"
#include "platform/ui/PrintedFile.h"
#include "reports/core/ChartCommands.h"
#include "reports/core/ChartPainter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
PrintDialogHook& PrintDialog()
{
    // One hook serves every view. It is built on the first call, so a runner can be set before any
    // view exists.
    static PrintDialogHook hook;
    return hook;
}
} // namespace

CKWSREGraphView::CKWSREGraphView(CFundamentalChart& chart, QWidget* parent)
    : QWidget(parent), m_chart(chart), m_hover(new QTimer(this)), m_tip(new QLabel(this, Qt::ToolTip))
{
    // Without tracking, Qt sends move events only while a button is held, and a plain hover would
    // show no tip.
    setMouseTracking(true);
    // Qt no longer clears the background before a paint, so the chart has to cover the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_hover->setSingleShot(true);
    m_hover->setInterval(kHoverMs);
    connect(m_hover, &QTimer::timeout, this, &CKWSREGraphView::OnHover);
    m_tip->setStyleSheet(QStringLiteral("QLabel { background: #ffffe1; color: black; border: 1px solid black; padding: 2px; }"));
    m_tip->hide();
}

void CKWSREGraphView::SetPrintDialogRunner(PrintDialogRunner runner)
{
    PrintDialog().Set(std::move(runner));
}

void CKWSREGraphView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_chart.Paint(painter, QRectF(rect()), &m_hits);
}

void CKWSREGraphView::mouseMoveEvent(QMouseEvent* event)
{
    m_hover->stop();
    const QPoint pos = event->position().toPoint();
    if (pos == m_last)
        return;
    m_tip->hide();
    m_last = pos;
    m_hover->start();
    QWidget::mouseMoveEvent(event);
}

QString CKWSREGraphView::TipAt(const QPoint& pos) const
{
    const ChartHit* hit = chartpainter::HitTest(m_hits, QPointF(pos));
    if (!hit)
        return {};
    const FundamentalGraph& g = m_chart.Graph();
    // The hits date from the last paint but the graph is read now, so an index past its present
    // size gives no tip instead of a read beyond the end.
    if (hit->group >= int(g.groups.size()))
        return {};
    const DataGroup& group = g.groups[size_t(hit->group)];
    if (hit->index >= int(group.points.size()))
        return {};
    const DataPoint& point = group.points[size_t(hit->index)];
    const double second = group.points.size() > 1 ? group.points[1].value : 0;
    return chartcmd::TipText(m_chart.m_nChartCommand, point.annotation, point.value, second);
}

void CKWSREGraphView::OnHover()
{
    const QString text = TipAt(m_last);
    if (text.isEmpty())
        return;
    m_tip->setText(text);
    m_tip->adjustSize();
    // The tip is a window of its own, hence the global coordinates. With the view at (300, 200) on
    // the screen and the pointer at (100, 80) in it, the tip goes to (412, 292), clear of the
    // pointer.
    m_tip->move(mapToGlobal(m_last) + QPoint(12, 12));
    m_tip->show();
}

QString CKWSREGraphView::CurrentTip() const { return m_tip->isVisible() ? m_tip->text() : QString(); }
bool CKWSREGraphView::TipVisible() const { return m_tip->isVisible(); }

void CKWSREGraphView::PrintTo(QPrinter& printer) const
{
    // To a PDF file the page goes under its name only once drawn whole.
    PrintedFile output(printer);
    QPainter painter;
    if (!output.Begin(painter))
        return;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The chart keeps the proportions it has on the screen.
    const double aspect = width() > 0 && height() > 0 ? double(height()) / width() : 0.55;
    // A 600 x 300 view has aspect 0.5, so a page 3000 x 2000 pixels gets a 3000 x 1500 chart at
    // its top. The height is capped at the page's.
    const QRectF target(0, 0, page.width(), std::min(page.height(), page.width() * aspect));
    m_chart.Paint(painter, target);
    // Ending the painter finishes the output, which must be complete before Place puts it under
    // its name.
    painter.end();
    if (const Result placed = output.Place(1); !placed)
        prompts::Show(placed.message, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
}

void CKWSREGraphView::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    if (PrintDialog()(printer, this))
        PrintTo(printer);
}

CFundamentalChartWnd::CFundamentalChartWnd(CFundamentalChart& chart, QWidget* parent)
    : QDialog(parent), m_pGraphView(new CKWSREGraphView(chart, this))
{
    setWindowTitle(QStringLiteral("Fundamental Charts"));
    // Sets the chart up for its current command and style before the first paint can ask for it.
    chart.DrawChartByCommand(chart.m_nChartCommand, chart.m_nChartStyle);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(m_pGraphView, 1);
    auto* buttons = new QHBoxLayout;
    auto* save = new QPushButton(QStringLiteral("Save"), this);
    save->setVisible(false); // kept as the hidden default button
    save->setDefault(true);
    auto* print = new QPushButton(QStringLiteral("&Print"), this);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    buttons->addStretch(1);
    buttons->addWidget(print);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(print, &QPushButton::clicked, m_pGraphView, &CKWSREGraphView::Print);
    // 438 x 242 dialog units.
    resize(657, 393);
}

void InstallChartWindow()
{
    CFundamentalChart::SetModalRunner([](CFundamentalChart& chart) {
        CFundamentalChartWnd window(chart);
        return window.exec();
    });
}

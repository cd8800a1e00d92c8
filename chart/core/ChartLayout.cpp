/*
 * Divides the chart window or printed page among the panes and draws the chart with its frames.
 * RenderChart drives it: LayoutPanes turns each slot's fraction into a height and sets the
 * rectangles of panes, displays and panels, the graph is painted, and DrawPaneFrames adds captions
 * and separators from the same slot heights. Those heights, kept in the document's pane slots, are
 * the shared state, so layout has to run before the frames are drawn. ChartGeometry carries the
 * scale factors, and its printing state switches the buttons, separators and notice.
 */
#include "chart/core/ChartLayout.h"

#include "chart/core/CMyCompoundDisplay.h"
#include "chart/core/CTechDoc.h"
#include "chart/core/SyncDisplay.h"
#include "platform/core/ChartPainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

PaneCaptionMetrics& PaneCaptionMetrics::Get()
{
    static PaneCaptionMetrics metrics = [] {
        PaneCaptionMetrics m;
        m.captionFont = QFont(QStringLiteral("Arial"));
        m.captionFont.setPixelSize(11);
        m.captionFont.setBold(true);
        return m;
    }();
    return metrics;
}

// Each pane gives up its caption strip, and every pane but the first also the gap above it. With a
// strip of 16, a gap of 4, scale 1 and a client height of 400, fractions 0.75 and 0.25 give 300 -
// 16 = 284 and 100 - 20 = 80. Panes too small for their strip get 0. A graph without components
// keeps the heights it had.
void ComputePaneHeights(PaneSlot* paneSlots, int count, int clientHeight, int gap, const ChartGeometry& g, bool graphHasComponents)
{
    if (!graphHasComponents)
        return;
    const double H = PaneCaptionMetrics::Get().stripHeight;
    const double h = clientHeight < 0 ? 0.0 : double(clientHeight);
    for (int i = 0; i < count; ++i) {
        double height = paneSlots[i].fraction * g.sy * h;
        height -= i == 0 ? H * g.sy : gap * g.sy + H * g.sy;
        paneSlots[i].height = float(height < 0.0 ? 0.0 : height);
    }
}

namespace {

// Room under a plot for the date labels: 20 pixels, more for a larger font of their own.
int DateRoom(const chart::CompoundDisplay& pane)
{
    if (!pane.barFont.IsSet())
        return 20;
    QFont base(QStringLiteral("Arial"));
    base.setPointSize(8);
    return std::max(20, QFontMetrics(pane.barFont.Resolve(base)).height() + 4);
}

} // namespace

void LayoutPanes(CTechDoc& doc, const QRect& client, const ChartGeometry& g)
{
    const int L = client.left();
    const int T = client.top();
    const int R = client.left() + client.width();
    const int B = client.top() + client.height();
    const double H = PaneCaptionMetrics::Get().stripHeight;
    const double sx = g.sx;
    const double sy = g.sy;
    const int n = std::min(doc.m_nPaneCount, CTechDoc::kMaxPanes);
    ComputePaneHeights(doc.m_pPaneSlots.data(), n, B - T, g.gap, g, !doc.m_graph.Components().empty());

    const std::vector<chart::Component*> panels = doc.m_graph.OfKind(chart::KindPanel);
    // With the numbers of ComputePaneHeights and T at 0, the first pane starts at 16 - 1 = 15 and
    // ends at 299; the next starts at 299 + 4 + 16 + 1 = 320 and ends at 400, the client's bottom.
    // The 1 taken off here returns in the first step between panes.
    double y = std::trunc(H * sy + T - sy);
    int paneNumber = -1;
    for (int j = 0; j < n; ++j) {
        if (size_t(j) < doc.m_pPaneOrder.size())
            paneNumber = doc.m_pPaneOrder[size_t(j)];
        // Slots go by position on screen, panes by the number the order gives: slot 0 belongs to
        // whichever pane stands on top.
        const PaneSlot& slot = doc.m_pPaneSlots[size_t(j)];
        const double yb = std::trunc(y + slot.height);
        auto* pane = static_cast<chart::CompoundDisplay*>(doc.m_graph.Nth(chart::KindCompound, paneNumber));
        if (!pane)
            continue;
        const bool last = j == n - 1;
        const int left = int(L * sx);
        const int right = int(R * sx);
        pane->rect = QRect(left, int(y), right - left, int(yb - y));
        const int PL = int(std::trunc(L + 44 * sx));
        const int PR = int(std::trunc(R * sx - 44 * sx));
        // Only the last pane, or one whose fraction is the whole height, gives up room below its
        // plot. On paper the last pane leaves 45 units, and DrawPaneFrames writes its notice in
        // the page's lowest 30.
        int PB = int(yb);
        if (last && g.Printing())
            PB = int(std::trunc(yb - 45 * sy));
        else if (last || slot.fraction == 1.0f)
            PB = int(std::trunc(yb - DateRoom(*pane) * sy));
        // The margins may cross in a narrow window: with L at 0 and a width of 60 at scale 1, PL
        // is 44 and PR is 16, and the plot becomes 0 wide instead of negative.
        pane->plot = QRect(PL, int(y), std::max(0, PR - PL), std::max(0, PB - int(y)));
        // The locator reads the displays' plots before the next paint.
        for (chart::Display* d : {pane->left, pane->right})
            if (d)
                d->plot = pane->plot;
        for (chart::Display* d : pane->overlays)
            d->plot = pane->plot;
        for (chart::Display* d : pane->overlays2)
            d->plot = pane->plot;

        for (chart::Component* c : panels) {
            auto* panel = static_cast<CPanelComponent*>(c);
            const bool own = panel->m_pOwner == pane;
            if (own && slot.fraction > 0.0f) {
                panel->rect = panel->GetPlacement() ? QRect(QPoint(PR + 1, PB - 13), QPoint(PR + 30, PB))
                                                    : QRect(QPoint(1, PB - 13), QPoint(PL + 30, PB));
            } else if (last && !g.Printing() && (!own || slot.fraction <= 0.0f) && panel->m_pOwner == pane) {
                // Reached only for a panel of the last pane when that pane has no share of the
                // height on screen; the empty rect clears the place it had before.
                panel->rect = QRect();
            }
        }
        if (!last)
            y = std::trunc((g.gap + H + 1) * sy + yb);
    }
}

QString ChartLegalNotice()
{
    return QStringLiteral("Charts are provided for information only and are not a recommendation to buy or sell any security. "
                          "Prices may be delayed or adjusted for splits. Copyright Marrowby Publishing. All rights reserved.");
}

void DrawPaneCaption(QPainter* painter, const CTechDoc& doc, int position, const QRect& stripIn, const ChartGeometry& g)
{
    if (!painter || position < 0 || position >= CTechDoc::kMaxPanes)
        return;
    const PaneCaptionMetrics& m = PaneCaptionMetrics::Get();
    QRect strip = stripIn;
    painter->save();
    painter->setPen(QPen(Qt::black, 1));
    QRect title = strip;
    if (!g.Printing()) {
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(strip.adjusted(0, 0, -1, -1));
        painter->fillRect(strip.adjusted(1, 1, -1, -1), m.stripColor);
        const int right = strip.left() + strip.width();
        const int top = strip.top();
        if (m.buttonWidth * g.sx + 2 <= strip.width()) {
            const int bottom = int(m.buttonHeight * g.sy + top - 2);
            // The buttons touch without sharing a column and leave the strip's frame free: with
            // right at 500 and buttons 14 wide at scale 1, the first covers 471 to 484 and the
            // second 485 to 498.
            const QRect maxButton(QPoint(int(right - 2 * m.buttonWidth * g.sx - 1), top + 1), QPoint(int(right - m.buttonWidth * g.sx - 1) - 1, bottom - 1));
            const QRect closeButton(QPoint(int(right - m.buttonWidth * g.sx - 1), top + 1), QPoint(right - 2, bottom - 1));
            const bool pushed = position == g.captionPane && g.captionButtonDown;
            for (const QRect& b : {maxButton, closeButton}) {
                painter->fillRect(b, QColor(0xD4, 0xD0, 0xC8));
                painter->setPen(pushed && b == maxButton ? Qt::darkGray : Qt::white);
                painter->drawLine(b.topLeft(), b.topRight());
                painter->drawLine(b.topLeft(), b.bottomLeft());
                painter->setPen(pushed && b == maxButton ? Qt::white : Qt::darkGray);
                painter->drawLine(b.bottomLeft(), b.bottomRight());
                painter->drawLine(b.topRight(), b.bottomRight());
            }
            painter->setPen(Qt::black);
            const QRect mg = maxButton.adjusted(3, 3, -3, -3);
            if (g.paneMaximized) {
                painter->drawRect(mg.adjusted(2, 0, 0, -2));
                painter->drawRect(mg.adjusted(0, 2, -2, 0));
            } else {
                painter->drawRect(mg);
                painter->drawLine(mg.left(), mg.top() + 1, mg.right(), mg.top() + 1);
            }
            const QRect cg = closeButton.adjusted(4, 4, -4, -4);
            painter->drawLine(cg.topLeft(), cg.bottomRight());
            painter->drawLine(cg.topRight(), cg.bottomLeft());
        }
        title = QRect(QPoint(strip.left() + 2, strip.top()), QPoint(int(right - 2 * m.buttonWidth * g.sx) - 1, strip.bottom()));
    }
    if (title.left() * g.sx < (title.left() + title.width()) * g.sx) {
        // Legends are joined without a separator, so any spacing has to be part of them.
        const QString text = doc.m_pPaneSlots[size_t(position)].legends.join(QString());
        if (!text.isEmpty()) {
            QFont font = m.captionFont;
            if (g.Printing()) {
                // A size in points follows the printer's resolution; the 11 pixels of the screen
                // font would come out tiny there.
                font = QFont(QStringLiteral("Arial"));
                font.setPointSize(10);
            }
            painter->setFont(font);
            painter->setPen(m.titleColor);
            // Measured for the device painted on, so that the shortened text fits at its
            // resolution.
            const QString shown = QFontMetrics(font, painter->device()).elidedText(text, Qt::ElideRight, title.width());
            painter->drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        }
    }
    painter->restore();
}

void DrawPaneFrames(QPainter& painter, const CTechDoc& doc, const QRect& client, const ChartGeometry& g)
{
    const double H = PaneCaptionMetrics::Get().stripHeight;
    const int n = std::min(doc.m_nPaneCount, CTechDoc::kMaxPanes);
    int top = 0;
    const int left = int(client.left() * g.sx);
    const int right = int((client.left() + client.width()) * g.sx);
    for (int i = 0; i < n; ++i) {
        const QRect strip(QPoint(left, top), QPoint(right - 1, int(H * g.sy + top) - 1));
        DrawPaneCaption(&painter, doc, i, strip, g);
        if (i == n - 1)
            break;
        const int sepTop = int(H * g.sy + doc.m_pPaneSlots[size_t(i)].height + top);
        const int sepBottom = int(g.separator * g.sy + sepTop);
        if (!g.Printing()) {
            const QRect sep(QPoint(left, sepTop), QPoint(right - 1, sepBottom - 1));
            painter.save();
            painter.setPen(Qt::white);
            painter.drawLine(sep.topLeft(), sep.topRight());
            painter.drawLine(sep.topLeft(), sep.bottomLeft());
            painter.setPen(Qt::darkGray);
            painter.drawLine(sep.bottomLeft(), sep.bottomRight());
            painter.drawLine(sep.topRight(), sep.bottomRight());
            // The border lines take the outer pixels, so a height of two or less leaves nothing to
            // fill.
            if (sep.height() > 2)
                painter.fillRect(sep.adjusted(1, 1, -1, -1), QColor(0xD4, 0xD0, 0xC8));
            painter.restore();
        }
        // Advances on paper too, where the separator is left blank.
        top = sepBottom;
    }
    if (g.Printing()) {
        painter.save();
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(6);
        painter.setFont(font);
        painter.setPen(QColor(0, 0, 0xFF));  // 0xFF0000 as the system writes colours
        const int l = int(44 * g.sx + client.left());
        const int r = int((client.left() + client.width()) * g.sx - 44 * g.sx);
        const int bottom = int((client.top() + client.height()) * g.sy);
        const int t = int(bottom - 30 * g.sy);
        painter.drawText(QRect(QPoint(l, t), QPoint(r, bottom)), Qt::AlignBottom | Qt::TextWordWrap, ChartLegalNotice());
        painter.restore();
    }
}

void RenderChart(QPainter& painter, CTechDoc& doc, const QRect& client, const RenderOptions& options)
{
    const ChartGeometry& g = options.geometry;
    // Without layout, the rectangles and slot heights of the last pass are used as they are.
    if (options.layout && doc.m_nPaneCount > 0)
        LayoutPanes(doc, client, g);
    // The cast is unchecked: every display in the graph has to be a SyncDisplay. The call stands
    // after layout, when the plots are set, and each display gets its FinishDraw once painting is
    // over.
    for (chart::Component* c : doc.m_graph.OfKind(chart::KindDisplay))
        static_cast<SyncDisplay*>(c)->PrepareDraw();
    chart::PaintOptions paint;
    paint.font = options.font;
    paint.printing = g.Printing();
    paint.feedback = options.feedback;
    const QRect target(int(client.left() * g.sx), int(client.top() * g.sy), int(client.width() * g.sx), int(client.height() * g.sy));
    chart::Paint(painter, doc.m_graph, target, paint);
    for (chart::Component* c : doc.m_graph.OfKind(chart::KindDisplay))
        static_cast<SyncDisplay*>(c)->FinishDraw();
    // Drawn last, over the painted graph. A graph with title components gets no captions,
    // separators or printed notice from here.
    if (doc.m_graph.OfKind(chart::KindTitle).empty())
        DrawPaneFrames(painter, doc, client, g);
}

/*
 * Saves, loads, describes and paints the simple line figures of a chart file. Colour, two values
 * and kind form the record, and the resizeable class adds its flag behind them. The end points and
 * the scale are not in that record; Draw needs the scale to be set, turns the points into pixels
 * with it and picks the shape by kind.
 */
#include "chart/core/SRGraphTrendLine.h"

#include "chart/core/ChartArchive.h"

#include <QPainter>

#include <cmath>
#include <cstdio>

QString SRGraphTrendLine::TextProperties() const
{
    // Red sits in the lowest byte of the colour: colour 0x0000FF with values 1 and 2 and kind
    // 36105 gives "255 0 0 1 36105 2 ", trailing space included.
    return QString::asprintf("%d %d %d %d %d %d ", int(m_crColor & 0xFF), int((m_crColor >> 8) & 0xFF),
                             int((m_crColor >> 16) & 0xFF), m_nValueA, m_nKind, m_nValueB);
}

void SRGraphTrendLine::Serialize(ChartArchiveWriter& ar) const
{
    // Load reads the fields in this same order, so the two must change together.
    ar.UInt(m_crColor);
    ar.Int(m_nValueA);
    ar.Int(m_nKind);
    ar.Int(m_nValueB);
}

bool SRGraphTrendLine::Load(ChartArchiveReader& ar, int)
{
    m_crColor = ar.UInt();
    m_nValueA = ar.Int();
    m_nKind = ar.Int();
    m_nValueB = ar.Int();
    return ar.Ok();
}

void SRGraphTrendLineResizeable::Serialize(ChartArchiveWriter& ar) const
{
    SRGraphTrendLine::Serialize(ar);
    ar.Int(m_bResizeable ? 1 : 0);
}

bool SRGraphTrendLineResizeable::Load(ChartArchiveReader& ar, int version)
{
    SRGraphTrendLine::Load(ar, version);
    // Archives up to version 3 hold no flag. Reading one would consume the data that follows, so
    // the flag keeps its present value.
    if (version > 3)
        m_bResizeable = ar.Int() != 0;
    return ar.Ok();
}

void SRGraphTrendLine::Draw(QPainter& painter) const
{
    painter.save();
    painter.setPen(QPen(QColor(0, 0, 0xFF), 1));
    painter.setBrush(Qt::NoBrush);
    // A zero count or range would divide by zero below.
    if (m_pScale && m_pScale->count != 0.0 && m_pScale->range != 0.0) {
        const ValueScale& s = *m_pScale;
        const double L = s.plot.left(), T = s.plot.top(), R = s.plot.right(), B = s.plot.bottom();
        // With the plot from 0 to 100, 50 bars and first bar 10, bar 20 falls at 20.5 and is cut
        // to pixel 20.
        auto x = [&](double b) { return int(std::trunc((R - L) / s.count * (b - s.first) + L + 0.5)); };
        auto y = [&](double v) { return int(std::trunc(B - (B - T) / s.range * (v - s.low) + 0.5)); };
        const QPoint start(x(m_dStartBar), y(m_dStartValue)), end(x(m_dEndBar), y(m_dEndValue));
        switch (m_nKind) {
        // The vertical line stands at the end point's bar, while the horizontal one below uses the
        // start point's value.
        case 36101:
            painter.drawLine(end.x(), int(B), end.x(), int(T));
            break;
        case 36102:
            painter.drawLine(int(L), start.y(), int(R), start.y());
            // The mouse area reaches 5 pixels above and below the line, since the line itself is
            // one pixel thick.
            if (m_pFeedback)
                m_pFeedback->AddRect(QRect(QPoint(int(L), start.y() - 5), QPoint(int(R), start.y() + 5)), 0, m_nFeedbackCode, this);
            break;
        case 36103:
            painter.drawLine(end.x(), int(B), end.x(), int(T));
            painter.drawLine(int(L), start.y(), int(R), start.y());
            break;
        case 36105:
            painter.drawLine(start, end);
            break;
        case 36114:
        case 36115:
            // The end may lie left of or above the start, so the rectangle is normalized before it
            // is drawn.
            painter.setPen(QPen(Qt::black, 1));
            if (m_nKind == 36114)
                painter.drawRect(QRect(start, end).normalized());
            else
                painter.drawEllipse(QRect(start, end).normalized());
            break;
        default:
            break;
        }
    }
    painter.restore();
}

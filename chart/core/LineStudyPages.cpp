#include "chart/core/LineStudyPages.h"

#include "chart/core/CShapeComponent.h"
#include "chart/core/LineStudyGeometry.h"

#include <QDateTime>
#include <cmath>

namespace linestudy {

namespace {

int LeadingInt(const QString& text)
{
    int v = 0;
    for (QChar c : text) {
        if (!c.isDigit())
            break;
        v = v * 10 + c.digitValue();
    }
    return v;
}

int64_t TimeOf(const QDate& date)
{
    return QDateTime(date, QTime(0, 0)).toSecsSinceEpoch();
}

} // namespace

QDate ParseBarDate(const QString& label)
{
    const int month = LeadingInt(label.left(2));
    const int day = LeadingInt(label.mid(3, 2));
    const int yy = LeadingInt(label.right(2));
    return QDate(yy >= 50 ? 1900 + yy : 2000 + yy, month, day);
}

double BarFromDate(const std::vector<int64_t>& dates, const QDate& date)
{
    for (size_t i = 0; i < dates.size(); ++i)
        if (QDateTime::fromSecsSinceEpoch(dates[i]).date() >= date)
            return double(i);
    return dates.empty() ? 0.0 : std::max(double(dates.size() - 1), DateToBar(dates, double(TimeOf(date))));
}

QDate DateOfBar(const std::vector<int64_t>& dates, double bar)
{
    if (dates.empty())
        return {};
    if (bar >= 0.0 && bar <= double(dates.size() - 1))
        return QDateTime::fromSecsSinceEpoch(dates[size_t(std::trunc(bar))]).date();
    return QDateTime::fromSecsSinceEpoch(int64_t(BarToDate(dates, bar))).date();
}

PageKind PageOf(const QString& kind)
{
    for (const char* k : {"line", "rectangle", "ellipse", "angle", "gannline", "gannangles", "ganngrid", "fibarcs", "fibfans",
                          "fibretrace", "speed"})
        if (kind == QLatin1String(k))
            return PageKind::TwoPoint;
    if (kind == QLatin1String("hline"))
        return PageKind::HorizontalLine;
    if (kind == QLatin1String("vline"))
        return PageKind::VerticalLine;
    if (kind == QLatin1String("text"))
        return PageKind::Text;
    return PageKind::None;
}

void ApplyTwoPoints(CShapeComponent& s, const chart::PaneMap& map, int N, double b0, double v0, double b1, double v1)
{
    s.SetAnchor(0, b0, v0);
    s.SetAnchor(1, b1, v1);
    const QString& k = s.m_strKind;
    if (k == QLatin1String("fibarcs")) {
        // The corners of the arcs' box, in pixels as the arcs are drawn.
        const QPoint p0 = s.DataToPoint(map, b0, v0), p1 = s.DataToPoint(map, b1, v1);
        const float dx = float(p1.x() - p0.x()), dy = float(p1.y() - p0.y());
        const float sq = dx * dx + dy * dy;
        const int d = sq == 0.0f ? 0 : int(std::sqrt(sq));
        const int r = int(std::abs(d) * 0.618);
        const QPoint c2 = p0.y() > p1.y() ? QPoint(p1.x() - r, p1.y() + r) : QPoint(p1.x() - r, p1.y() - r);
        const QPoint c3(p1.x() + r, p1.y());
        s.SetAnchorFromPoint(map, c2.x(), c2.y(), 2);
        s.SetAnchorFromPoint(map, c3.x(), c3.y(), 3);
    } else if (k == QLatin1String("fibfans")) {
        if (b1 - b0 > 1) {
            int j = 4;
            for (double r : kFibRatios) {
                s.SetAnchor(j, b0, v0);
                s.SetAnchor(j + 1, N, FibonacciFanEnd(b0, v0, b1, v1, r, N));
                j += 2;
            }
        }
    } else if (k == QLatin1String("fibretrace")) {
        if (b1 - b0 > 1) {
            s.SetAnchor(2, b0, v1);
            s.SetAnchor(3, N, v1);
            s.SetAnchor(4, b0, v0);
            s.SetAnchor(5, N, v0);
        }
    } else if (k == QLatin1String("speed")) {
        if (b1 != b0) {
            const double rise = (N - b0) * (v1 - v0) / (b1 - b0);
            s.SetAnchor(2, N, v0 + rise);
            s.SetAnchor(3, N, v0 + rise * 0.667);
            s.SetAnchor(4, N, v0 + rise * 0.333);
        }
    }
}

} // namespace linestudy

#pragma once
// Cell types of the grid. A style names its cell type by a control id; the grid
// looks the control up among the ones registered with it and lets it draw the cell.
#include <QRect>
#include <QString>

class QPainter;
class QFont;
class QFontMetrics;

namespace grid {

// True for a formatted figure ("-1,234.50", "$12", "(3.2)", "45%").
bool LooksLikeNumber(const QString& text);
// True for a date or a time of day as the grids show them ("12/31/2025", "31.12.2025",
// "2025-12-31", "15:35", "15:35 PM", "12/31/2025 15:35").
bool LooksLikeDateOrTime(const QString& text);
// The text itself when it fits `width`; else the figure with its decimals rounded off as far
// as needed to fit; else a row of '#': a figure, a date or a time is never shown cut.
QString FitNumberText(const QString& text, const QFontMetrics& metrics, int width);
// The same for a text that shows `figure` rounded: its decimals are rounded off the figure, in
// the text's form, so that 116.0498 shown "116.05" is "116.0" with one decimal, not "116.1".
QString FitNumberText(const QString& text, double figure, const QFontMetrics& metrics, int width);

class GridStyle;
class GridView;

class GridControl {
public:
    virtual ~GridControl() = default;

    // Draws one cell. `style` is the cell's composed style, `standard` the grid's standard style.
    virtual void Draw(QPainter& painter, const QRect& rect, int row, int col, const GridStyle& style,
                      const GridStyle& standard);

    GridView* Grid() const { return m_grid; }
    void SetGrid(GridView* grid) { m_grid = grid; }

protected:
    void DrawBackground(QPainter& painter, const QRect& rect, const GridStyle& style);
    // Figures, dates and times that do not fit show as "###" unless `fitNumbers` is off (captions).
    void DrawText(QPainter& painter, const QRect& rect, const GridStyle& style, bool fitNumbers = true);
    // The cell's rectangle less the text margins.
    static QRect InnerRect(const QRect& rect) { return rect.adjusted(2, 1, -2, -1); }

private:
    GridView* m_grid = nullptr;
};

// Read-only text.
class StaticTextControl : public GridControl {};

// The header look: a raised button face with the caption.
class HeaderControl : public GridControl {
public:
    void Draw(QPainter& painter, const QRect& rect, int row, int col, const GridStyle& style,
              const GridStyle& standard) override;
};

} // namespace grid

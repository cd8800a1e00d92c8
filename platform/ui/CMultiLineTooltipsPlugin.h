#pragma once
// Cell tips for a grid: when the pointer rests on a cell whose style carries a
// multi-line tip (user attribute 130), the text is shown wrapped into lines of
// about 40 characters just below the pointer.
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QTimer>

class QFont;
class QLabel;

namespace grid {
class GridView;
}

class CMultiLineTooltipsPlugin : public QObject {
    Q_OBJECT
public:
    explicit CMultiLineTooltipsPlugin(grid::GridView* grid, int delayMs = 500);
    ~CMultiLineTooltipsPlugin() override;

    // Whether the cell has a tip.
    bool HasTip(int row, int col) const;
    // Fills, sizes and places the tip window for the cell, the pointer being at
    // globalPos. Does nothing without a window.
    void InitializeTipWnd(QLabel* tipWnd, int row, int col, const QPoint& globalPos) const;

    // Turns the first blank after every 40 characters (counted from the start of
    // the text) into a line break.
    static QString WrapText(const QString& text);
    // Width of the widest line and height of the lines (line count x height of "A").
    static QSize MeasureLines(const QFont& font, const QString& text);
    // The font of tips: the status-bar font.
    static QFont TipFont();

    QLabel* TipWindow() const { return m_tip; }
    void HideTip();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTimer();
    void WatchCellWidgets();

    grid::GridView* m_grid;
    QTimer m_timer;
    QLabel* m_tip = nullptr;
    QPoint m_lastPos;
    int m_tipRow = -1;
    int m_tipCol = -1;
};

#pragma once
// Two owner-drawn pickers that show pen styles and pen widths as sample lines instead of
// words. The owner fills them (FillStyles / FillWidths) and reads the selection by index.
#include <QComboBox>

class QPainter;

class CLineStyleComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CLineStyleComboBox(QWidget* parent = nullptr);
    // "solid", "dot", "dash", "dash dot" with the pen styles 0, 2, 1, 3 as item data.
    void FillStyles();
    // Draws one item: a black sample line of style `penStyle` and width 1 on white,
    // framed in black when selected.
    static void DrawItem(QPainter& painter, const QRect& r, int penStyle, bool selected);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CPenStyleComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CPenStyleComboBox(QWidget* parent = nullptr);
    // "1" to "4" with the widths 1 to 4 as item data.
    void FillWidths();
    // Draws one item: a solid black sample line `width` pixels wide on white.
    static void DrawItem(QPainter& painter, const QRect& r, int width, bool selected);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The y of an item's sample line: the middle of the cell, rounded down.
int SampleLineY(const QRect& r);

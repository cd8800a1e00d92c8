#pragma once
// The on-screen window of CFundamentalChart ("Fundamental Charts"): the graph view with
// data tips, Print and Close.
#include "platform/ui/PrintDialogHook.h"
#include "reports/core/CFundamentalChart.h"

#include <QDialog>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QPrinter;
class QTimer;

// Shows a chart and the tip of the data item the pointer rests on for 50 ms.
class CKWSREGraphView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHoverMs = 50;

    explicit CKWSREGraphView(CFundamentalChart& chart, QWidget* parent = nullptr);

    // The tip text of the item at a point of the view, empty when none.
    QString TipAt(const QPoint& pos) const;
    const CFundamentalChart& Chart() const { return m_chart; }
    QString CurrentTip() const;
    bool TipVisible() const;

    // Prints the chart through the print dialog.
    void Print();
    // Draws the chart onto a printer page.
    void PrintTo(QPrinter& printer) const;

    using PrintDialogRunner = PrintDialogHook::Runner;
    static void SetPrintDialogRunner(PrintDialogRunner runner);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void OnHover();

    CFundamentalChart& m_chart;
    std::vector<ChartHit> m_hits;
    QTimer* m_hover;
    QLabel* m_tip;
    QPoint m_last{0, 0};
};

class CFundamentalChartWnd : public QDialog {
    Q_OBJECT
public:
    explicit CFundamentalChartWnd(CFundamentalChart& chart, QWidget* parent = nullptr);
    CKWSREGraphView* GraphView() const { return m_pGraphView; }

private:
    CKWSREGraphView* m_pGraphView;
};

// Installs the window runner of CFundamentalChart::DoModal.
void InstallChartWindow();

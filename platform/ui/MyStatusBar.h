#pragma once
// The status bar of the child frames: a message pane followed by panes that take the
// widths of the controls laid over them, and the rectangle of a pane.
#include <QRect>
#include <QStatusBar>
#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;

class MyStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit MyStatusBar(QWidget* parent = nullptr);

    // Adds a pane that holds `control` at a fixed width; returns its index (pane 0 is the message).
    int AddControlPane(int indicatorId, QWidget* control, int width);
    // Adds a pane with a read-only text box for a text that names a date (the frames'
    // data-date boxes): at least `minWidth` pixels, wider when the text `dated` makes of a
    // date needs it in the boxes' 11-pixel font.
    QLineEdit* AddDateBox(int indicatorId, int minWidth, const std::function<QString(int64_t time)>& dated);
    int PaneCount() const { return int(m_panes.size()) + 1; }
    int IndicatorId(int pane) const;

    // The message pane's text; "For Help, Press F1" when nothing else is shown.
    QString MessageText() const;
    // Sets the message pane's own text (shown whenever no menu prompt is).
    void SetMessageText(const QString& text);

    static QString IdleMessage() { return QStringLiteral("For Help, Press F1"); }

private:
    struct Pane {
        int indicatorId;
        QWidget* control;
    };
    std::vector<Pane> m_panes;
    QLabel* m_message;
};

#pragma once
// The portfolio status bar: four caption/value pairs, each pair at the start of one
// quarter of the bar (later when the pair before needs more room), every box as wide as
// its text; the captions in blue.
#include <QWidget>
#include <array>

class QLineEdit;

class CMyDialogBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanes = 4;
    explicit CMyDialogBar(QWidget* parent = nullptr);

    // Panes count from 1.
    void SetCaption(int pane, const QString& text);
    void SetValue(int pane, const QString& text);
    QString Caption(int pane) const;
    QString Value(int pane) const;
    QLineEdit* CaptionEdit(int pane) const { return m_captions[size_t(pane - 1)]; }
    QLineEdit* ValueEdit(int pane) const { return m_values[size_t(pane - 1)]; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static int FittingWidth(const QLineEdit* edit);
    void LayoutPanes();

    std::array<QLineEdit*, kPanes> m_captions{};
    std::array<QLineEdit*, kPanes> m_values{};
};

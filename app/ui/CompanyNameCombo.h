#pragma once
// The main frame's company-name box: every change of its text, and every pick from its
// list, finds the first visible company whose name begins with the text; the list keeps
// the ten most recent texts, newest first, each once, remembered when the list drops down
// or the box loses the focus.
#include <QComboBox>
#include <functional>

class CompanyNameCombo : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kMaxRemembered = 10;

    // `prompt` is the text shown while the box is empty and never remembered; `search`
    // runs the company list's search for a text.
    CompanyNameCombo(const QString& prompt, std::function<void(const QString&)> search, QWidget* parent = nullptr);

    // Puts the current text at the top of the list unless it is empty, the prompt, or
    // already an item; the eleventh item goes.
    void Remember();

    void showPopup() override;

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString m_prompt;
    std::function<void(const QString&)> m_search;
};

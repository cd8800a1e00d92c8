/*
 * Searches as the user types or picks, and collects the texts used. Remember runs when the list
 * drops down and when the focus leaves, not at each keystroke, so half-typed names stay out of the
 * list.
 */
#include "app/ui/CompanyNameCombo.h"

#include <QLineEdit>

CompanyNameCombo::CompanyNameCombo(const QString& prompt, std::function<void(const QString&)> search, QWidget* parent)
    : QComboBox(parent), m_prompt(prompt), m_search(std::move(search))
{
    setEditable(true);
    // Qt's own insertion on Enter is off, so texts typed here enter the list through Remember
    // alone, with its checks and its limit.
    setInsertPolicy(QComboBox::NoInsert);
    // Typing (not the prompt coming and going) searches at once.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_search)
            m_search(text);
    });
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QString picked = itemText(index);
        if (!picked.isEmpty())
            setEditText(picked);
        // setEditText raises no textEdited, so a pick has to start the search itself.
        if (m_search)
            m_search(currentText());
    });
}

void CompanyNameCombo::Remember()
{
    const QString text = currentText();
    if (text.isEmpty() || text == m_prompt || findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        return;
    // With ten items listed, the insertion makes eleven and the loop drops index 10, the last one.
    insertItem(0, text);
    setEditText(text);
    while (count() > kMaxRemembered)
        removeItem(count() - 1);
}

void CompanyNameCombo::showPopup()
{
    Remember();
    QComboBox::showPopup();
}

void CompanyNameCombo::focusOutEvent(QFocusEvent* event)
{
    // Remembered before the prompt comes back into an emptied box.
    Remember();
    QComboBox::focusOutEvent(event);
}

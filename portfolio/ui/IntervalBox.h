#pragma once
// The portfolio's update period in minutes: a text box with arrows. The arrows step within
// 5 to 60; a typed period of any positive length is taken (the longest a timer can wait),
// 0 and negative ones are not. What the user types stays on screen as typed, also after the
// focus leaves the box or the page is turned, until OK or Apply reads it through the one
// reader of typed figures: "1.000" on a German desktop is refused there, never shown as 1 or
// taken as 1000 minutes.
#include <QAbstractSpinBox>

class IntervalBox : public QAbstractSpinBox {
public:
    explicit IntervalBox(QWidget* parent = nullptr);

    int value() const { return m_value; }
    void setValue(int minutes);
    int minimum() const { return 1; }
    int maximum() const;

    // The text as a number of minutes; false, with the message shown, when it is none.
    bool Take();

    void stepBy(int steps) override;
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString&) const override {}
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    StepEnabled stepEnabled() const override;

private:
    static constexpr int kLowest = 5, kHighest = 60;
    // The most characters a typed period may have: its largest with a sign and grouping
    // ("-35,791") and room to spare for zeros or spaces before it.
    static constexpr int kLongestText = 12;
    int m_value = kLowest; // the minutes last taken, set or stepped to
};

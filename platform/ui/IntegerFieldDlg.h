#pragma once
// A small dialog asking for one whole number in a range (a label, a digits-only
// edit, OK and Cancel). OK checks the entry and keeps the dialog open, with the
// usual message, when it is no integer or out of range.
#include <QDialog>

class QLineEdit;

class IntegerFieldDlg : public QDialog {
    Q_OBJECT
public:
    IntegerFieldDlg(const QString& caption, const QString& label, int editId, int minimum, int maximum,
                    QWidget* parent = nullptr);

    // save false: the value goes into the edit; save true: the edit is checked and
    // taken into the value; false (after the message) when it is refused.
    bool DoDataExchange(bool save);

    int Value() const { return m_value; }
    void SetValue(int value) { m_value = value; }
    QLineEdit* Edit() const { return m_edit; }

    int exec() override;
    void accept() override;

private:
    QLineEdit* m_edit;
    int m_editId;
    int m_min;
    int m_max;
    int m_value = 0;
};

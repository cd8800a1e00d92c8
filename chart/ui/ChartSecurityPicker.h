#pragma once
// A plain picker of the security to chart (company, industry composite or index), by
// name or ticker, until the chart's own security chooser comes.
#include <QDialog>
#include <QString>
#include <vector>

class QLineEdit;
class QListWidget;

struct ChartChoice {
    int id = 0;
    QString name;
    QString ticker;
};

class ChartSecurityPicker : public QDialog {
    Q_OBJECT
public:
    explicit ChartSecurityPicker(std::vector<ChartChoice> choices, QWidget* parent = nullptr);

    // The chosen security; valid after the dialog was accepted.
    ChartChoice Chosen() const;
    QLineEdit* Filter() const { return m_filter; }
    QListWidget* List() const { return m_list; }

private:
    void Refill();
    std::vector<ChartChoice> m_choices;
    QLineEdit* m_filter = nullptr;
    QListWidget* m_list = nullptr;
};

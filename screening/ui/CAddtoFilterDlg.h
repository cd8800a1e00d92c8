#pragma once
// "Add to Filter": lists the companies of the list's universe that the current screen
// left out; OK makes the chosen ones pass. The caller rebuilds the visible rows.
#include <QDialog>

class CQLView;
class QListWidget;

class CAddtoFilterDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAddtoFilterDlg(CQLView& view, QWidget* parent = nullptr);

    // The company list's "&Add to Filter...": after OK the list shows the added companies.
    static bool Run(CQLView& view);

    QListWidget* List() const { return m_list; }
    void accept() override;

private:
    CQLView& m_view;
    QListWidget* m_list = nullptr;
};

#pragma once
// The Sort dialog: up to three keys, each a company-list column and a direction.
// The choices are kept in the profile (Settings: SortKey1-3 the chosen item indexes,
// SortDir1-3 the id of the checked direction button).
#include <QDialog>
#include <array>
#include <cstdint>

class CQLView;
class QComboBox;
class QRadioButton;

class CSortDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kAscendingIds[3] = {1011, 1013, 1015};
    static constexpr int kDescendingIds[3] = {1012, 1014, 1016};
    static constexpr uint32_t kHelpBase = 0x81200000u;

    explicit CSortDlg(CQLView& view, QWidget* parent = nullptr);

    // Fills the three key boxes from the view's column headers and selects the stored keys.
    void OnInitDialog();
    // Stores the keys and, when the list shows rows, sorts the table by them.
    void OnOK();

    std::array<QComboBox*, 3> keys{};
    std::array<QRadioButton*, 3> ascending{};
    std::array<QRadioButton*, 3> descending{};

private:
    CQLView& m_view;
};

// "&Sort...": runs the dialog; whatever the user pressed the rows are rebuilt.
void RunSortDialog(CQLView& view);

#pragma once
// Custom ticker lists from a company list window: "&Save List..." (the selected rows),
// "&Open List..." (a list in a new window) and the "Edit Ticker List" dialog.
#include "platform/core/Prompts.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

class CQLView;
class QLabel;
class QListWidget;
class QPushButton;

namespace screening {

constexpr int kCmdSaveList = 57603;
constexpr int kCmdOpenList = 57601;
constexpr int kCmdEditTickerList = 35922;

void AttachTickerListCommands(CQLView& view);

// The chooser of ticker-list files (folder ListDrive); a name typed bare gets ".kwt".
prompts::FileRequest ListRequest(const QString& caption);

// The company ids of the selected rows, in selection order; false (after the
// message) when nothing usable is selected.
bool SelectedCompanyIds(CQLView& view, std::vector<int32_t>& ids);
// "&Save List...": asks for a file, writes the selected companies, and makes them the
// window's list. A cancel, an unusable selection or a failed write changes nothing.
bool SaveList(CQLView& view);

QString NoSelectionMessage();      // nothing selected
QString NotWholeRowsMessage();     // cells or part of the columns selected

} // namespace screening

class CEditTickerList : public QDialog {
    Q_OBJECT
public:
    explicit CEditTickerList(CQLView& view, QWidget* parent = nullptr);

    void OnInitDialog();
    void OnAdd();
    void OnRemove();
    void OnAddAll();
    void OnRemoveAll();
    // Reads a list file into the dialog (the window changes only on OK).
    void OnLoad();
    // Writes the included companies (alphabetical order) to a chosen file.
    void OnSave();
    void OnOK();
    void UpdateControls();

    QListWidget* excludedList = nullptr;
    QListWidget* includedList = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* addAllButton = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* removeAllButton = nullptr;
    QLabel* stockCount = nullptr;
    QLabel* listName = nullptr;

private:
    void Fill(const std::vector<int32_t>* listed);
    std::vector<int32_t> IncludedIds() const;

    CQLView& m_view;
};

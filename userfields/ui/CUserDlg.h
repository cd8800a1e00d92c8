#pragma once
// The "User-Defined Fields" dialog: the twenty field names, the editor on one of them,
// and Load, Save and Reset All of the definitions. Ends with accepted from "&Close"
// (the company list then re-titles its user columns), rejected from Escape.
#include <QDialog>
#include <functional>

class CQLView;
class QListWidget;
class QPushButton;

class CUserDlg : public QDialog {
    Q_OBJECT
public:
    explicit CUserDlg(CQLView& view, QWidget* parent = nullptr);

    void FillList();
    void OnCreateEdit();
    void OnLoad();
    void OnSave();
    void OnResetAll();
    void OnCloseButton();

    QListWidget* list = nullptr;
    QPushButton* editButton = nullptr;
    // Runs the editor; tests replace it to drive the editor without a modal loop.
    std::function<void(class CUserDefinedDlg&)> runEditor;

private:
    void RepaintUserColumns();
    CQLView& m_view;
};

namespace userfields {
constexpr int kCmdUserDefinedFields = 32876;
// "&User-Defined Fields...\tF10" on a company list view.
void AttachUserFieldCommands(CQLView& view);
} // namespace userfields

#pragma once
// "Customize Column Set" of the portfolio window: the columns 3-46 to choose from, the
// chosen ones in order, and column views (*.kwp) saved and loaded by name. OK applies the
// choice to the grid and writes default.kwp of the data folder.
#include <QDialog>

class CPortView;
class QLineEdit;
class QListWidget;

class CCustomizePortfolioColumns : public QDialog {
    Q_OBJECT
public:
    explicit CCustomizePortfolioColumns(CPortView& view, QWidget* parent = nullptr);

    QListWidget* Available() const { return m_available; }
    QListWidget* Selected() const { return m_selected; }
    QLineEdit* Description() const { return m_description; }
    std::vector<int> SelectedIds() const;

    // The buttons.
    void Show();
    void ShowAll();
    void Hide();
    void HideAll();
    void MoveUp();
    void MoveDown();
    void OnSave();
    void OnLoad();
    void ResetToDefault();
    void accept() override;

private:
    void FillColumnList();
    void ReadDefaultSelection();
    // Moves the chosen ids of a view file (ids 3-46 not yet chosen) to "Selected:";
    // false when the file could not be read.
    bool SelectFromFile(const QString& path);
    void ApplyToPortfolioView();
    bool WriteSelection(const QString& path, const QString& failurePrefix);
    QString DefaultPath() const;

    CPortView& m_view;
    QListWidget* m_available = nullptr;
    QListWidget* m_selected = nullptr;
    QLineEdit* m_description = nullptr;
};

#pragma once
// "Customize Column Set": the field picker of the company list, and (built without a
// window) the engine through which the list applies column sets and reads and writes
// its column views. Every change the dialog makes is applied to the grid at once.
#include "companydb/core/ColumnViews.h"

#include <QDialog>
#include <array>

class CQLView;
class QListWidget;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

class CCustomizeColumns : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCommand = 32892;

    // flag 0: the dialog (filled from the grid); 1: the windowless engine.
    CCustomizeColumns(CQLView& view, int flag, QWidget* parent = nullptr);

    // Engine.
    void ApplyColumnSet(int command);
    void ApplyDefaultLayout();
    // Writes the grid's layout; an empty path means default3.kwv of the data folder.
    // True when written.
    bool SaveView(const QString& path);
    // Reads a view of either form; an empty path means default3.kwv.
    void LoadView(const QString& path);

    // Dialog operations (the buttons).
    void Show();
    void Hide();
    void HideAll();
    void MoveUp();
    void MoveDown();
    void OnSave();
    void OnLoad();
    void ShowAllColumns() { ApplyDefaultLayout(); FillFromGrid(); }

    QTreeWidget* Tree() const { return m_tree; }
    QListWidget* List() const { return m_list; }
    // Finds the tree item of a field or a category label; null when absent.
    QTreeWidgetItem* FindTreeItem(const QString& label) const;

private:
    void BuildFieldTree();
    void FillFromGrid();
    void ApplySelectedColumns(bool freezeByRule);
    void AppendLeaf(ColumnId id);
    void ShowDescription();

    CQLView& m_view;
    int m_flag;
    QTreeWidget* m_tree = nullptr;
    QListWidget* m_list = nullptr;
    QPlainTextEdit* m_description = nullptr;
    std::array<int, kColumnCount> m_widths{};
};

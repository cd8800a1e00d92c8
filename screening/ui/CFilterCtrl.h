#pragma once
// The criteria grid of the Custom Filter dialog: shows the filter lines of a company
// list, pops up the field, operator and value menus over the clicked cell and hands the
// chosen command to the editing state (CriteriaEditor), which writes the line.
#include "platform/ui/GridModel.h"
#include "platform/ui/GridView.h"
#include "screening/core/CriteriaEditor.h"

#include <map>

class CQLView;
class QAction;
class QLineEdit;
class QMenu;

class CFilterCtrl : public grid::GridView, public grid::GridModel, public CriteriaEditorHost {
    Q_OBJECT
public:
    CFilterCtrl(CQLView& view, CriteriaTable& table, QWidget* parent = nullptr);
    ~CFilterCtrl() override;

    CriteriaEditor& Editor() { return m_editor; }
    CQLView& View() const { return m_view; }

    // Set-up: the menus (their annual-return and user-defined items titled as the
    // company list titles its columns), the grid's look and the rows.
    void OnInitialUpdate();

    // GridModel.
    int GetRowCount() const override { return m_editor.RowCount(); }
    int GetColCount() const override { return CriteriaEditor::kColumns; }
    void GetStyleRowCol(int row, int col, grid::GridStyle& style) const override;
    bool OnLButtonClickedRowCol(int row, int col, Qt::KeyboardModifiers modifiers, const QPoint& globalPos) override;
    bool OnRButtonClickedRowCol(int row, int col, Qt::KeyboardModifiers modifiers, const QPoint& globalPos) override;

    // The popup of a menu resource (built at set-up), the one open now, and the action of
    // a command inside a menu and its submenus.
    QMenu* Menu(int resource) const;
    QMenu* OpenMenu() const { return m_openMenu; }
    static QAction* FindAction(QMenu* menu, int command);
    // Pops up a menu at a screen position, as a click on a cell does.
    void PopupMenu(int resource, const QPoint& globalPos);
    // The editor of the value cell (visible while the user types).
    QLineEdit* CellEditor() const { return m_cellEditor; }

    // CriteriaEditorHost.
    void EnableFilterButtons(bool enable) override;
    void SetFilterName(const QString& name) override;
    void ActivateEditor(int row, int col) override;
    void DeactivateEditor() override;
    void FocusGrid() override;
    void SelectCells(int row, int fromCol, int toCol) override;
    void CellsChanged() override;
    bool KnowsTicker(const QString& ticker) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

signals:
    void FilterButtonsEnabled(bool enable);
    void FilterNameChanged(const QString& name);
    void PromptChanged(const QString& prompt);
    // The grid reports a selection: "&Delete Line..." may act.
    void SelectionMade();

private:
    // Fits the columns into the grid's width: "Pass " and its counts whole, the Field Name
    // and Value columns sharing what the others leave.
    void FitColumns();
    QMenu* BuildMenu(int resource);
    void OnHovered(int resource, QAction* action);
    void OnTriggered(QAction* action);
    void OnEditorTextEdited(const QString& text);
    void OnEditorFinished();

    CQLView& m_view;
    CriteriaEditor m_editor;
    std::map<int, QMenu*> m_menus;
    QMenu* m_openMenu = nullptr;
    bool m_columnsSet = false;  // the set-up gave the columns their widths
    int m_openResource = 0;
    QLineEdit* m_cellEditor = nullptr;
    bool m_closingEditor = false;
};

#pragma once
// The editing state of the criteria grid: which texts its cells show, how many rows it
// has, which cell was clicked last and which menu item is highlighted, and what every
// menu command does to the filter lines. The grid window draws these cells and pops up
// the menus; everything that decides lives here, so it is tested without a display.
//
// Row r (from 1) edits line r - 1 of the table; columns: 1 connector, 2 field,
// 3 operator, 4 value, 5 companies still passing after the line.
#include "screening/core/FilterCriterion.h"

#include <QColor>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

struct CriteriaCell {
    QString text;
    QColor color = Qt::black;
    bool hasControl = false;  // clicked once: holds the drop-down cell control
    bool enterable = true;    // may be typed into
    bool typed = false;       // the value was typed in this dialog (a stored one is read as it is)
};

// What the editor asks of the window around it.
class CriteriaEditorHost {
public:
    virtual ~CriteriaEditorHost() = default;
    // "&Run Filter", "&Save Filter...", "Clear &Filter..." and "&Print Filter..." (and,
    // when disabling, "&Delete Line...").
    virtual void EnableFilterButtons(bool enable) { (void)enable; }
    virtual void SetFilterName(const QString& name) { (void)name; }
    // The value cell's editor: opened for typing, or closed.
    virtual void ActivateEditor(int row, int col) { (void)row; (void)col; }
    virtual void DeactivateEditor() {}
    virtual void FocusGrid() {}
    virtual void SelectCells(int row, int fromCol, int toCol) { (void)row; (void)fromCol; (void)toCol; }
    // Rows or cells changed.
    virtual void CellsChanged() {}
    // Whether a company of the list has this ticker (what a "< Symbol >" line compares with).
    virtual bool KnowsTicker(const QString& ticker) const { (void)ticker; return true; }
};

class CriteriaEditor {
public:
    static constexpr int kColumns = 5;

    explicit CriteriaEditor(CriteriaTable& table, CriteriaEditorHost* host = nullptr);

    // The daily data date the relative dates count from, and the clock of "<Current Trading Day>".
    void SetDataDate(int64_t dataDate) { m_dataDate = dataDate; }
    void SetClock(std::function<int64_t()> now) { m_now = std::move(now); }

    CriteriaTable& Table() { return m_table; }
    int RowCount() const { return int(m_rows.size()) - 1; }
    const CriteriaCell& Cell(int row, int col) const;
    // What an empty field cell of a new line shows: "< Choose a Field >" in the row below
    // a complete line (its connector still to come) and in a row that has its connector
    // but no field yet; empty elsewhere. Shown only: the cell itself stays empty.
    QString FieldPrompt(int row) const;
    static QString FieldPromptText() { return QStringLiteral("< Choose a Field >"); }

    int currentRow = 0;
    int currentColumn = 0;
    // The text of the item last highlighted, "&&" read as "&" in columns 2 and 4.
    QString highlightedItemText;

    // Writes the rows from the table and sets the dialog's buttons.
    void LayoutRows();

    // A left click: remembers the cell and gives the menu resource to open there, or 0
    // when the click opens nothing. Prepares the cell for its menu.
    int LeftClick(int row, int col);
    // A right click: remembers the cell (the right-click menu always opens).
    void RightClick(int row, int col);
    // An item of the open menu is highlighted: its text goes into the line at once.
    // Returns the item's description for the prompt pane.
    // `writeLine` is false for the right-click menu, whose items are no line texts.
    QString MenuSelect(int command, const QString& itemText, bool writeLine = true);
    // The menu opened by the last left click closed. When no command was chosen the
    // clicked cell and the line's text get back what they held before the click.
    void MenuClosed();
    // The chosen item's command; false for an id the grid does not handle.
    bool RunCommand(int command);

    // Typing in the value cell: the text so far.
    void TypeText(const QString& text);
    // Typing in the value cell ended (Enter or focus lost): a date line parses it.
    void FinishTyping();

    // Completes a choice made in the value cell.
    void OnFieldChosen();

    void DeleteLine();
    void ClearFilter();
    // Empties column 5.
    void Reset();
    // The engine's per-line counts into column 5.
    void SetPassCounts(const std::vector<int>& counts);

    // Checks the rows before a run. Rows holding only a connector are removed (and the run
    // does not start: the next one runs the cleaned filter); a row with a connector and
    // some but not all of field, operator and value is reported and selected. Returns
    // false when the run must not start.
    bool ValidateCriteria();
    // Checks the values typed in this dialog: a number line's own value must be a figure
    // the one reader of typed figures takes, a "< Symbol >" line's a ticker of the list. The
    // first one refused is said and selected, its text kept; returns false then. Otherwise
    // each typed figure is kept in its line in the form the engine reads a stored value.
    bool CheckTypedValues();
    // What is wrong with the value typed in `row`; empty when nothing is.
    QString TypedValueProblem(int row) const;

    // A typed date, read as every date box reads it (the user's short form first), as the
    // local time value of that day at 00:00. False when it is no day of the calendar
    // ("2/30/26" is refused, not rolled into March) or lies outside 1970 .. the last day a
    // 32-bit time value holds.
    static bool ParseTypedDate(const QString& text, int64_t& time);
    bool ParseDate(const QString& text);

    // Names the value cell and the form the user's locale types: "Value: Please enter a
    // valid date: mm/dd/yy" in en_US, "... dd.mm.yy" in de_DE.
    static QString InvalidDateMessage();
    static QString IncompleteRowMessage() { return QStringLiteral("Please check your filter. Not all values are defined"); }

private:
    FilterCriterion* Line(int row);
    CriteriaCell& At(int row, int col);
    void SetCell(int row, int col, const QString& text, const QColor& color);
    void SetCellValue(int row, int col, const QString& text);
    void SetRowCount(int rows);
    void EnableFilterButtons(bool enable);
    void GrowCountForValue();
    void ChooseField(int fieldId, int kind);
    void ChooseSpecialField(int fieldId, int kind, bool industry);
    void ChooseAlertEvent(int fieldId);
    void ClearLine(int index);

    struct Snapshot {
        int row = 0;
        int col = 0;
        CriteriaCell cell;
        QString slotText;
    };
    QString SlotText(const FilterCriterion& line, int col) const;
    void SetSlotText(FilterCriterion& line, int col, const QString& text);

    CriteriaTable& m_table;
    Snapshot m_snapshot;
    bool m_menuPending = false;
    CriteriaEditorHost* m_host;
    std::vector<std::array<CriteriaCell, kColumns + 1>> m_rows;
    int64_t m_dataDate = 0;
    std::function<int64_t()> m_now;
};

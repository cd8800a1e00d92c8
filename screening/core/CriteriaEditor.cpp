/*
 * Edits a screening filter shown as a grid with connector, field, operator, value and pass count
 * columns. The state is held twice: the cells in m_rows are what the user sees, the lines in
 * m_table are the filter itself, and each handler keeps the two in step. LeftClick picks a cell
 * and its menu, MenuSelect writes the highlighted item into the line, and then RunCommand commits
 * a choice or MenuClosed puts the old state back. Typed values come through TypeText and
 * FinishTyping. ValidateCriteria belongs before a run, since it also turns typed numbers into
 * their stored form.
 */
#include "screening/core/CriteriaEditor.h"

#include "companydb/core/TradingCalendar.h"
#include "platform/core/Prompts.h"
#include "platform/core/TypedDate.h"
#include "screening/core/FilterMenus.h"

#include "platform/core/TypedNumber.h"
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

#include <QDateTime>

using filtermenus::Action;

namespace {

const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

int64_t SystemNow()
{
    return int64_t(std::time(nullptr));
}

// A value typed in the dialog is read by the one reader of typed figures; the line keeps it
// in the form the engine reads a value stored in a filter file (C-locale digits, as earlier
// files hold them), so "1,000" compares with a thousand, not with 1.
QString StoredNumberText(double value)
{
    const QString digits = typednumber::Show(value);
    // Strictly less, so that the terminating zero still fits into valueText.
    if (digits.size() < qsizetype(sizeof(FilterCriterion::valueText)))
        return digits;
    char shortest[32];
    // Without a format, to_chars writes the shortest digits that read back as the same double. It
    // adds no terminator, so the length comes from the returned pointer.
    const auto written = std::to_chars(std::begin(shortest), std::end(shortest), value);
    return QString::fromLatin1(shortest, written.ptr - shortest);
}

// The field's name in the refusals of the value cell.
const QString kValueField = QStringLiteral("Value");

} // namespace

CriteriaEditor::CriteriaEditor(CriteriaTable& table, CriteriaEditorHost* host)
    : m_table(table), m_host(host), m_now(SystemNow)
{
    // Element 0 is a placeholder that lets rows be addressed from 1, as the grid counts them.
    m_rows.resize(1);
}

const CriteriaCell& CriteriaEditor::Cell(int row, int col) const
{
    static const CriteriaCell empty;
    // Outside positions read as an empty cell, so callers may look at neighbouring cells without
    // checking the range first.
    if (row < 1 || row > RowCount() || col < 1 || col > kColumns)
        return empty;
    return m_rows[std::size_t(row)][std::size_t(col)];
}

QString CriteriaEditor::FieldPrompt(int row) const
{
    if (row < 2 || row > RowCount() || row > kMaxCriteria || !Cell(row, 2).text.isEmpty())
        return {};
    // The prompt appears in a row whose connector is already chosen, or in the last row once the
    // line above has its value. Row 1 is left out because LayoutRows writes its prompt into the
    // cell itself.
    const bool connector = !Cell(row, 1).text.isEmpty();
    const bool nextLine = row == RowCount() && !Cell(row - 1, 4).text.isEmpty();
    return connector || nextLine ? FieldPromptText() : QString();
}

// Unchecked, unlike Cell: the caller must already know that the row and column exist.
CriteriaCell& CriteriaEditor::At(int row, int col)
{
    return m_rows[std::size_t(row)][std::size_t(col)];
}

FilterCriterion* CriteriaEditor::Line(int row)
{
    // Rows past the 200th line edit nothing.
    if (row < 1 || row > kMaxCriteria)
        return nullptr;
    // Row 1 is criteria[0]. The result may belong to a row that the grid does not show, so callers
    // that also touch cells compare with RowCount themselves.
    return &m_table.criteria[std::size_t(row - 1)];
}

void CriteriaEditor::SetCell(int row, int col, const QString& text, const QColor& color)
{
    if (row < 1 || row > RowCount() || col < 1 || col > kColumns)
        return;
    At(row, col).text = text;
    At(row, col).color = color;
}

// Leaves the colour as it is; SetCell replaces both.
void CriteriaEditor::SetCellValue(int row, int col, const QString& text)
{
    if (row < 1 || row > RowCount() || col < 1 || col > kColumns)
        return;
    At(row, col).text = text;
}

void CriteriaEditor::SetRowCount(int rows)
{
    // One more than asked for, because of the placeholder at index 0.
    m_rows.resize(std::size_t(std::max(0, rows) + 1));
}

void CriteriaEditor::EnableFilterButtons(bool enable)
{
    if (m_host)
        m_host->EnableFilterButtons(enable);
}

QString CriteriaEditor::SlotText(const FilterCriterion& line, int col) const
{
    switch (col) {
    case 1: return line.ConnectorText();
    case 2: return line.FieldName();
    case 3: return line.OperatorText();
    case 4: return line.ValueText();
    default: return {};
    }
}

void CriteriaEditor::SetSlotText(FilterCriterion& line, int col, const QString& text)
{
    switch (col) {
    case 1: line.SetConnectorText(text); break;
    case 2: line.SetFieldName(text); break;
    case 3: line.SetOperatorText(text); break;
    case 4: line.SetValueText(text); break;
    default: break;
    }
}

// Rows -------------------------------------------------------------------------------

void CriteriaEditor::LayoutRows()
{
    // The rows show the table's lines afresh: none of their values counts as typed.
    for (auto& row : m_rows)
        for (CriteriaCell& cell : row)
            cell.typed = false;
    FilterCriterion& first = m_table.criteria[0];
    // Done on every layout because deleting row 1 moves the next line up together with its own
    // connector.
    first.connector = ConnectAnd;
    first.SetConnectorText(QStringLiteral("If"));
    if (m_table.count <= 0) {
        m_table.count = 0;
        // Row 1 carries "If" and the field prompt, row 2 is the blank row below it. With a count
        // of 0 that is already count + 2 rows, the state in which GrowCountForValue accepts a
        // first line.
        SetRowCount(2);
        for (int r = 1; r <= 2; ++r)
            for (int c = 1; c <= kColumns; ++c)
                SetCell(r, c, QString(), c == 1 ? kBlue : Qt::black);
        SetCell(1, 1, QStringLiteral("If"), kBlue);
        SetCell(1, 2, FieldPromptText(), kRed);
        if (m_host)
            m_host->SetFilterName(QStringLiteral("Custom Filter"));
        EnableFilterButtons(false);
        if (m_host)
            m_host->CellsChanged();
        return;
    }
    const int count = std::min(m_table.count, kMaxCriteria);
    // The extra row is the blank one in which the next line begins: 3 lines give 4 rows.
    // RunCommand and GrowCountForValue compare RowCount with the line count to tell whether a new
    // line has been begun.
    SetRowCount(count + 1);
    for (int i = 0; i < count; ++i) {
        const FilterCriterion& line = m_table.criteria[std::size_t(i)];
        SetCell(i + 1, 1, line.ConnectorText(), kBlue);
        SetCell(i + 1, 2, line.FieldName(), Qt::black);
        SetCell(i + 1, 3, line.OperatorText(), Qt::black);
        SetCell(i + 1, 4, line.ValueText(), Qt::black);
    }
    SetCell(count + 1, 1, QString(), kBlue);
    for (int c = 2; c <= kColumns; ++c)
        SetCell(count + 1, c, QString(), Qt::black);
    EnableFilterButtons(true);
    if (m_host)
        m_host->CellsChanged();
}

// Clicks and menus ---------------------------------------------------------------------

int CriteriaEditor::LeftClick(int row, int col)
{
    if (row < 1 || col < 1 || row > RowCount() || (row == 1 && col == 1))
        return filtermenus::NoMenu;
    // The field prompt of a new line whose connector is still to come leads to the
    // connector first.
    if (col == 2 && At(row, 1).text.isEmpty() && !FieldPrompt(row).isEmpty())
        col = 1;
    currentRow = row;
    currentColumn = col;
    // A line is filled from left to right: a cell opens no menu while the one before it is empty.
    if (col > 1 && col <= kColumns && At(row, col - 1).text.isEmpty())
        return filtermenus::NoMenu;
    // Likewise a new connector has to wait until the line above has its value.
    if (col == 1 && row > 1 && At(row - 1, 4).text.isEmpty())
        return filtermenus::NoMenu;
    FilterCriterion* line = Line(row);
    if (!line)
        return filtermenus::NoMenu;
    const int kind = line->fieldKind;
    const int menu = filtermenus::MenuForCell(col, kind);
    if (menu == filtermenus::NoMenu)
        return menu;

    // Must be taken before the cell is cleared below and before MenuSelect overwrites the line. It
    // keeps the cell and the line's text separately, as each is changed on its own.
    m_snapshot = Snapshot{row, col, At(row, col), SlotText(*line, col)};
    m_menuPending = true;
    CriteriaCell& cell = At(row, col);
    // A cell is emptied at its first menu, and a text value at every menu; other cells keep
    // showing their old content while the menu is open.
    if (!cell.hasControl || (col == 4 && kind == KindText)) {
        cell.hasControl = true;
        cell.text.clear();
        cell.enterable = col == 4 && kind == KindDate;
    }
    if (m_host)
        m_host->CellsChanged();
    return menu;
}

void CriteriaEditor::RightClick(int row, int col)
{
    currentRow = row;
    currentColumn = col;
    // Drops the pending snapshot, so a later MenuClosed does not write back the state of an
    // earlier left click.
    m_menuPending = false;
}

QString CriteriaEditor::MenuSelect(int command, const QString& itemText, bool writeLine)
{
    if (itemText.isEmpty())
        return {};
    if (writeLine) {
        highlightedItemText = currentColumn == 2 || currentColumn == 4 ? filtermenus::PlainText(itemText) : itemText;
        // Only the line takes the highlighted text here, not the cell. It stays provisional until
        // RunCommand, and MenuClosed replaces it from the snapshot.
        if (FilterCriterion* line = Line(currentRow))
            SetSlotText(*line, currentColumn, highlightedItemText);
    }
    return filtermenus::Prompt(command);
}

void CriteriaEditor::MenuClosed()
{
    // RunCommand clears this flag first, so a close that arrives after a chosen command does not
    // undo the choice.
    if (!m_menuPending)
        return;
    m_menuPending = false;
    const Snapshot& s = m_snapshot;
    if (s.row < 1 || s.row > RowCount())
        return;
    At(s.row, s.col) = s.cell;
    if (FilterCriterion* line = Line(s.row))
        SetSlotText(*line, s.col, s.slotText);
    if (m_host)
        m_host->CellsChanged();
}

// Commands -----------------------------------------------------------------------------

bool CriteriaEditor::RunCommand(int command)
{
    const filtermenus::Command cmd = filtermenus::FindCommand(command);
    if (cmd.action == Action::None)
        return false;
    m_menuPending = false;
    const int r = currentRow;
    const int c = currentColumn;
    const QString& kept = highlightedItemText;

    switch (cmd.action) {
    case Action::DeleteLine:
        DeleteLine();
        return true;
    case Action::ClearFilter:
        ClearFilter();
        return true;
    case Action::RunFilter:
    case Action::LoadFilter:
        // The dialog's buttons do these jobs.
        return true;
    default:
        break;
    }

    FilterCriterion* line = Line(r);
    // Still reports the command as handled, although a row without a line has nothing to change.
    if (!line || r > RowCount())
        return true;

    switch (cmd.action) {
    case Action::Connector:
        // With 1 line there are 2 rows. A connector chosen in row 2 makes it 3 rows while the
        // count stays 1, which marks the line as begun; GrowCountForValue counts it once its value
        // arrives.
        line->connector = cmd.a;
        line->SetConnectorText(kept);
        SetCell(r, c, kept, kBlue);
        // A connector chosen in the blank last row starts a new line below it; no row is
        // added past the one after the 200th line.
        if (RowCount() == m_table.count + 1 && r == m_table.count + 1 && RowCount() <= kMaxCriteria)
            SetRowCount(RowCount() + 1);
        break;
    case Action::Operator:
        line->op = cmd.a;
        line->SetOperatorText(kept);
        SetCell(r, c, kept, Qt::black);
        if (cmd.b && m_host)
            m_host->FocusGrid();
        break;
    case Action::Field:
        // A number line's value menu offers number fields only: a date or a code there
        // would be compared with the line's number.
        if (c == 4 && line->fieldKind == KindNumber && cmd.b != KindNumber)
            break;
        ChooseField(cmd.a, cmd.b);
        break;
    case Action::IndustryField:
        if (c != 2)
            break;
        ChooseSpecialField(cmd.a, cmd.b, true);
        break;
    case Action::SpecialField:
        if (c == 4 && line->fieldKind == KindNumber)
            break;
        ChooseSpecialField(cmd.a, cmd.b, false);
        if (c == 4 && cmd.a != 197)
            OnFieldChosen();
        break;
    case Action::AlertEvent:
        ChooseAlertEvent(cmd.a);
        break;
    case Action::CustomValue:
        if (c >= 1 && c <= kColumns)
            At(r, c).enterable = true;
        // The kind is set before any text exists, because TypedValueProblem uses it later to
        // decide whether the text is read as a number or looked up as a symbol.
        line->valueKind = ValueTyped;
        if (m_host)
            m_host->ActivateEditor(r, c);
        break;
    case Action::Symbol:
        line->valueKind = ValueSymbol;
        if (m_host)
            m_host->ActivateEditor(r, c);
        break;
    case Action::CustomDate:
        line->relativeDate = TradingCalendar::CustomDate;
        if (m_host)
            m_host->ActivateEditor(r, c);
        break;
    case Action::Blank:
        line->valueKind = ValueBlank;
        // The visible words make the cell count as filled in ValidateCriteria, and OnFieldChosen
        // takes them over as the line's value text.
        SetCell(r, c, QStringLiteral("< Blank >"), Qt::black);
        if (c == 4)
            OnFieldChosen();
        break;
    case Action::RelativeDate:
        line->relativeDate = cmd.a;
        // The cell has to be written before OnFieldChosen runs, since that reads the text back
        // from the cell and stops if it is empty. The relative date code must be set by then as
        // well, because the date is worked out from it.
        SetCell(r, c, kept, Qt::black);
        if (m_host)
            m_host->DeactivateEditor();
        line->SetValueText(kept);
        if (c == 4)
            OnFieldChosen();
        break;
    case Action::Index:
    case Action::Industry:
        line->valueCode = cmd.a;
        SetCellValue(r, c, kept);
        if (!kept.isEmpty()) {
            line->SetValueText(kept);
            line->valueFieldId = 208;
            if (cmd.action == Action::Index)
                line->valueKind = ValueIndex;
            else
                // A number line compares with the composite's value of its own field; an
                // industry-name line compares the names ("Advertising" reads its composite).
                line->valueKind = line->fieldKind == KindNumber || command == 35100 ? ValueIndustry : ValueTyped;
        }
        if (c == 4)
            OnFieldChosen();
        break;
    case Action::Code:
        SetCellValue(r, c, kept);
        if (!kept.isEmpty()) {
            line->SetValueText(kept);
            line->valueFieldId = cmd.a;
        }
        if (c == 4)
            OnFieldChosen();
        break;
    case Action::Grade:
        line->fieldId = 178;
        line->fieldKind = KindGrade;
        // No value text is written here; in column 4 OnFieldChosen copies it from this cell.
        SetCell(r, c, kept, Qt::black);
        if (c == 4)
            OnFieldChosen();
        break;
    default:
        break;
    }
    if (m_host)
        m_host->CellsChanged();
    return true;
}

void CriteriaEditor::ChooseField(int fieldId, int kind)
{
    FilterCriterion* line = Line(currentRow);
    if (!line)
        return;
    if (currentColumn == 4) {
        // In the value column the chosen field becomes the right-hand side of the comparison, and
        // the line keeps its own field id and name.
        line->valueFieldId = fieldId;
        line->valueKind = ValueOtherField;
    } else {
        line->fieldId = fieldId;
        line->SetFieldName(highlightedItemText);
    }
    line->fieldKind = kind;
    SetCell(currentRow, currentColumn, highlightedItemText, Qt::black);
    if (currentColumn == 4)
        OnFieldChosen();
}

void CriteriaEditor::ChooseSpecialField(int fieldId, int kind, bool industry)
{
    FilterCriterion* line = Line(currentRow);
    if (!line)
        return;
    line->fieldId = fieldId;
    line->fieldKind = kind;
    if (currentColumn == 2)
        line->SetFieldName(highlightedItemText);
    SetCell(currentRow, currentColumn, highlightedItemText, Qt::black);
    // This path is entered only from column 2, so the next column is the operator.
    if (industry) {
        // An industry-name line offers only "Equals" and "Does Not Equal": it starts with the first.
        SetCell(currentRow, currentColumn + 1, QStringLiteral("Equals"), Qt::black);
        line->SetOperatorText(QStringLiteral("Equals"));
        line->op = OpEqual;
    }
}

void CriteriaEditor::ChooseAlertEvent(int fieldId)
{
    FilterCriterion* line = Line(currentRow);
    if (!line)
        return;
    if (currentColumn == 4) {
        line->valueFieldId = fieldId;
        // This kind keeps OnFieldChosen from working out a date for the line; in the field column
        // the line gets ValueDate instead and needs one.
        line->valueKind = ValueOtherField;
    } else {
        line->fieldId = fieldId;
        line->valueKind = ValueDate;
        line->SetFieldName(highlightedItemText);
    }
    line->fieldKind = KindDate;
    SetCell(currentRow, currentColumn, highlightedItemText, Qt::black);
    if (currentColumn == 4)
        OnFieldChosen();
}

void CriteriaEditor::GrowCountForValue()
{
    // Two rows more than lines means that a line has been begun but not counted. With count 1 and
    // 3 rows the count becomes 2, so a second value edit in the same row finds 3 rows against 2
    // lines and adds nothing.
    if (RowCount() == m_table.count + 2 && m_table.count < kMaxCriteria)
        ++m_table.count;
}

void CriteriaEditor::OnFieldChosen()
{
    FilterCriterion* line = Line(currentRow);
    if (!line)
        return;
    // The common last step after a value is chosen or typed: the cell must already show its text,
    // and the line must already have its field kind, value kind and date code.
    const QString text = Cell(currentRow, currentColumn).text;
    if (text.isEmpty())
        return;
    line->SetValueText(text);
    // A line that compares with another field of the company has no date of its own.
    if (line->fieldKind == KindDate && line->valueKind != ValueOtherField) {
        const int code = line->relativeDate;
        if (code == TradingCalendar::CustomDate) {
            if (!ParseDate(text))
                prompts::Show(InvalidDateMessage(), QStringLiteral(" "), prompts::Buttons::Ok, prompts::Icon::Warning);
        } else if (code >= TradingCalendar::LastTradingDayCode && code <= TradingCalendar::CurrentTradingDayCode) {
            // The relative day is turned into a fixed time at this moment, using the data date and
            // the editor's clock, and the line stores the result.
            const TradingCalendar::Resolved resolved = TradingCalendar::Resolve(code, m_dataDate, m_now());
            line->date = int32_t(resolved.time);
            if (!resolved.message.isEmpty())
                prompts::Show(resolved.message, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
        } else {
            line->date = int32_t(TradingCalendar::EmptyDate());
        }
    }
    GrowCountForValue();
    EnableFilterButtons(true);
    if (m_host) {
        m_host->FocusGrid();
        m_host->CellsChanged();
    }
}

void CriteriaEditor::TypeText(const QString& text)
{
    if (currentColumn != 4)
        return;
    FilterCriterion* line = Line(currentRow);
    if (!line || currentRow > RowCount())
        return;
    At(currentRow, 4).text = text;
    // Marks the value for CheckTypedValues, which leaves values picked from a menu or loaded with
    // the filter alone.
    At(currentRow, 4).typed = true;
    if (text.isEmpty())
        return;
    line->SetValueText(text);
    // Whatever a date line's value cell held before, a typed text is a date of its own.
    if (line->fieldKind == KindDate)
        line->relativeDate = TradingCalendar::CustomDate;
    GrowCountForValue();
    EnableFilterButtons(true);
}

void CriteriaEditor::FinishTyping()
{
    if (currentColumn != 4 || Cell(currentRow, 4).text.isEmpty())
        return;
    // The date of a typed value is read here and not in TypeText, so no warning appears for text
    // that is only half entered.
    OnFieldChosen();
}

bool CriteriaEditor::ParseTypedDate(const QString& text, int64_t& time)
{
    // Dates are compared as 32-bit time values, so only the days from 1970 to early 2038.
    const QDate day = typeddate::Read(text);
    if (!day.isValid() || day.year() < 1970)
        return false;
    const int64_t t = QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
    // The upper limit falls on 19 January 2038 at 03:14:07 UTC. Counted in UTC, midnight of that
    // day still fits and the next day is refused. The time output is written only when the date is
    // accepted.
    if (t > std::numeric_limits<int32_t>::max())
        return false;
    time = t;
    return true;
}

QString CriteriaEditor::InvalidDateMessage() { return typeddate::Refusal(kValueField); }

bool CriteriaEditor::ParseDate(const QString& text)
{
    FilterCriterion* line = Line(currentRow);
    int64_t time = 0;
    // On failure the line keeps the date it had.
    if (!line || !ParseTypedDate(text, time))
        return false;
    line->date = int32_t(time);
    return true;
}

// Lines --------------------------------------------------------------------------------

void CriteriaEditor::ClearLine(int index)
{
    // Takes an index from 0, not a grid row from 1.
    if (index < 0 || index >= kMaxCriteria)
        return;
    FilterCriterion& line = m_table.criteria[std::size_t(index)];
    line.Clear();
    line.connector = ConnectAnd;
    std::fill(std::begin(line.connectorText), std::end(line.connectorText), '\0');
}

void CriteriaEditor::DeleteLine()
{
    const int r = currentRow;
    const int rows = RowCount();
    // The blank last row is not a line and cannot be deleted.
    if (r < 1 || r >= rows)
        return;
    if (rows == 2 && r == 1) {
        ClearFilter();
        return;
    }
    // No minus 1 is needed, because the placeholder shifts row r to index r.
    m_rows.erase(m_rows.begin() + r);
    const int count = m_table.count;
    // Closes the gap by moving the later lines up. Deleting row 1 of 3 copies index 1 to 0 and 2
    // to 1.
    for (int k = r - 1; k + 1 < count; ++k) {
        m_table.criteria[std::size_t(k)] = m_table.criteria[std::size_t(k + 1)];
        m_table.criteria[std::size_t(k)].NormalizeTexts();
    }
    // Clears what is left over after the move: index 2 in a filter of 3 lines. For a line that was
    // begun but not counted, such as row 2 with count 1, the larger value is r - 1 = 1, which is
    // that line itself; the test below then leaves the count alone.
    ClearLine(std::max(r - 1, count - 1));
    if (r < count + 1)
        --m_table.count;
    m_table.criteria[0].SetConnectorText(QStringLiteral("If"));
    LayoutRows();
}

void CriteriaEditor::ClearFilter()
{
    // Drops the cells before LayoutRows makes new ones. SetCell changes only text and colour, so
    // flags such as hasControl would otherwise survive in the emptied grid.
    SetRowCount(0);
    m_table.count = 0;
    for (int i = 0; i < kMaxCriteria; ++i)
        ClearLine(i);
    m_table.criteria[0].SetConnectorText(QStringLiteral("If"));
    LayoutRows();
}

void CriteriaEditor::Reset()
{
    for (int row = 1; row <= std::min(m_table.count, RowCount()); ++row)
        SetCell(row, 5, QString(), Qt::black);
    if (m_host)
        m_host->CellsChanged();
}

void CriteriaEditor::SetPassCounts(const std::vector<int>& counts)
{
    // Entry 0 belongs to row 1; counts beyond the last row are ignored.
    for (std::size_t i = 0; i < counts.size() && int(i) + 1 <= RowCount(); ++i)
        SetCell(int(i) + 1, 5, QString::number(counts[i]), Qt::black);
    if (m_host)
        m_host->CellsChanged();
}

bool CriteriaEditor::ValidateCriteria()
{
    bool valid = true;
    int r = 1;
    // Leaves out the last row, which is the blank one.
    while (r <= RowCount() - 1) {
        int filled = 0;
        for (int c = 2; c <= 4; ++c)
            filled += Cell(r, c).text.isEmpty() ? 0 : 1;
        const bool connector = !Cell(r, 1).text.isEmpty();
        if (!connector || filled == 3) {
            ++r;
            continue;
        }
        if (filled == 0) {
            // A connector with nothing after it: the row goes, and this press runs nothing
            // (the next one runs the cleaned filter).
            const int rowsBefore = RowCount();
            currentRow = r;
            DeleteLine();
            valid = false;
            // After a deletion the following row has moved up to r, so r stays where it is. It
            // advances only if no row disappeared, which guarantees that the loop ends.
            if (RowCount() >= rowsBefore)
                ++r;
            continue;
        }
        prompts::Show(IncompleteRowMessage(), {}, prompts::Buttons::Ok, prompts::Icon::Warning);
        if (m_host)
            m_host->SelectCells(r, 3, 5);
        valid = false;
        ++r;
    }
    // Typed values are looked at only when all rows passed, so the user sees the row problems
    // first.
    return valid && CheckTypedValues();
}

QString CriteriaEditor::TypedValueProblem(int row) const
{
    const CriteriaCell& cell = Cell(row, 4);
    // An empty result means there is nothing to object to. That also covers rows beyond the
    // counted lines, which have no line to check.
    if (!cell.typed || cell.text.isEmpty() || row > std::min(m_table.count, kMaxCriteria))
        return {};
    const FilterCriterion& line = m_table.criteria[std::size_t(row - 1)];
    if (line.fieldKind != KindNumber)
        return {};
    // Read as every dialog reads a typed figure ("1.000" on a German desktop is refused, not
    // compared with 1).
    if (line.valueKind == ValueTyped) {
        const typednumber::Reading r = typednumber::Read(cell.text);
        if (!r.Ok())
            return typednumber::Refusal(r, cell.text, kValueField);
    }
    // Without a host there is no list of companies to ask, so the symbol is accepted.
    if (line.valueKind == ValueSymbol && m_host && !m_host->KnowsTicker(line.ValueText()))
        return QStringLiteral("No company in this list has the symbol \"%1\".").arg(cell.text);
    return {};
}

bool CriteriaEditor::CheckTypedValues()
{
    // All rows are checked before the second loop changes a line, so a refusal leaves every stored
    // value as it was. Only the first problem is shown, with its cell selected.
    for (int r = 1; r <= RowCount(); ++r) {
        const QString problem = TypedValueProblem(r);
        if (problem.isEmpty())
            continue;
        prompts::Show(problem, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
        if (m_host)
            m_host->SelectCells(r, 4, 4);
        return false;
    }
    // The engine and the file take each typed figure as the reader took it.
    for (int r = 1; r <= std::min({RowCount(), m_table.count, kMaxCriteria}); ++r) {
        const CriteriaCell& cell = Cell(r, 4);
        FilterCriterion& line = m_table.criteria[std::size_t(r - 1)];
        // Only the line gets the stored form; the cell keeps what the user typed. That lets a
        // later check read the same text again by the rules for typed figures.
        if (cell.typed && !cell.text.isEmpty() && line.fieldKind == KindNumber && line.valueKind == ValueTyped)
            line.SetValueText(StoredNumberText(typednumber::Read(cell.text).value));
    }
    return true;
}

#pragma once
// Column views of the company list: the 23 predefined column sets of the Quick View
// menu, and the column view files (.kwv). A view file is written in the layout form
// only; the older record form (89- or 85-byte records) is still read. Everything read
// from a file is checked before it is used: an id outside 0-288, more columns than
// the catalog holds, or a short layout gives the default layout, never a bad index.
#include "companydb/core/FieldCatalog.h"
#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

// The Quick View commands: 35607-35629 (one per category) and "Show All Columns".
constexpr int kFirstColumnSetCommand = 35607;
constexpr int kLastColumnSetCommand = 35629;
constexpr int kShowAllColumnsCommand = 35908;
constexpr int kGeneralBusinessCommand = 35607;

struct ColumnSet {
    std::vector<ColumnId> ids;  // the full column list, leading name and ticker included
    int frozen = 0;
};

// The columns and frozen count of a Quick View command; empty ids for "Show All
// Columns" (the default layout) and for commands outside the range.
ColumnSet ColumnSetForCommand(int command);
// The fields of a category in the order the field picker lists them.
const std::vector<ColumnId>& CategoryFields(ColumnCategory category);
// Label of a field in the field picker.
QString FieldLabel(ColumnId id);

// One column of a stored layout.
struct ViewColumn {
    ColumnId id = 0;
    int width = 0;     // pixels; 0 = the width the view keeps for the id
    QString caption;   // empty = the caption the view keeps for the id
};

struct ColumnLayout {
    std::vector<ViewColumn> columns;
    int frozen = 0;
};

enum class ViewOutcome {
    Layout,               // apply `layout`
    DefaultLayout,        // the default layout, no message
    Incompatible,         // the incompatible message; the grid stays as it was
    IncompatibleDefault,  // the incompatible message, then the default layout
};

struct ColumnViewRead {
    ViewOutcome outcome = ViewOutcome::DefaultLayout;
    ColumnLayout layout;
};

// "Attempting to read incompatible view file. This view will have to be resaved."
QString IncompatibleViewMessage();

// The bytes of a layout-form view file.
QByteArray SerializeColumnView(const ColumnLayout& layout);
// Reads a view file's bytes of either form.
ColumnViewRead ParseColumnView(const QByteArray& bytes);
// Writes a layout-form view file (atomically).
Result SaveColumnView(const QString& path, const ColumnLayout& layout);
// Reads a view file; a file that does not exist gives the default layout.
ColumnViewRead LoadColumnView(const QString& path);

// The automatic view of the data folder.
QString DefaultViewPath(const QString& dataFolder);

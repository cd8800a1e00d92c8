#pragma once
// The built-in screens of the Quick Filter menu: fixed screening lines, a temporary
// sort with a row limit (the first N companies by a key), or both. A preset always
// works on the whole company table and leaves the criteria table empty.
#include "companydb/core/CompanyTable.h"
#include "companydb/core/FieldCatalog.h"
#include "screening/core/FilterCriterion.h"
#include "screening/core/FilterEngine.h"

#include <QString>
#include <QStringList>
#include <vector>

// Preset numbers: 0 the full table, 1-40 the named screens, 60 one industry, 61-67 regions.
using PresetScreen = int32_t;
constexpr PresetScreen kPresetFullDatabase = 0;
constexpr PresetScreen kPresetIndustry = 60;
constexpr int kIndustryCount = 97;
constexpr int kFirstIndustryCommand = 35100;
constexpr int kLastIndustryCommand = 35196;
constexpr int kQuickFilterMenu = 384;

struct PresetLine {
    int fieldId;
    int op;          // FilterOperator
    QString value;   // typed value; empty for a line on another field
    int valueFieldId = -1;  // the same company's field compared with (value kind 4)
};

struct PresetDefinition {
    PresetScreen number = 0;
    QString name;          // screen name and caption
    int command = 0;       // menu 384 command id
    QString menuText;      // as the menu shows it ("&&" for "&")
    ColumnId sortKey = -1; // -1: no sort
    int direction = 1;
    int limit = kCompanyCapacity;
    std::vector<PresetLine> lines;
};

namespace presets {

// The 97 industry names, in the order of their index.
const QStringList& IndustryNames();
// Index into IndustryNames() of an industry command (35100-35196), -1 for other ids.
int IndustryOfCommand(int command);
int CommandOfIndustry(int index);

// Presets 0-40 and 61-67.
const std::vector<PresetDefinition>& Definitions();
const PresetDefinition* Find(PresetScreen number);
const PresetDefinition* FindByCommand(int command);

// Resolves a screen name, ignoring case: "Full Database" gives 0; then the names of
// presets 1-25, the industries (60, with `industry` set to the stored name), the regions
// 61-67 and presets 26-40, in that order. -1 when nothing matches.
PresetScreen Match(const QString& name, QString* industry = nullptr);

// The lines preset `number` writes (`industry` is the industry tested by 60).
void WriteLines(PresetScreen number, const QString& industry, CriteriaTable& criteria);

// Runs a preset on the whole table: every record included, the preset's own sort and
// row limit for the run, its lines through `engine`, then the user's sort back (preset 3
// keeps its Industry Rank order). The criteria table is left empty, the row limit at 9000
// and the visible rows rebuilt. When no company passes, the list shows none.
FilterRunResult Run(CompanyTable& table, FilterEngine& engine, CriteriaTable& criteria, PresetScreen number,
                    const QString& industry = {});

} // namespace presets

#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"

#include "companydb/core/FieldCatalog.h"
#include "screening/core/FilterFile.h"

#include <vector>

namespace {

// One typed line of a ready-made screen: company field, operator, value.
struct SampleLine {
    int fieldId;
    FilterOperator op;
    const char* value;
};

struct SampleFilter {
    const char* name;
    std::vector<SampleLine> lines;
};

// Field ids of the screens below (the company-list column is the id plus one).
constexpr int kTevrantRank = 3;
constexpr int kSafetyRank = 4;
constexpr int kTrailingPE = 6;
constexpr int kDividendYield = 11;
constexpr int kSalesGrowth5Years = 83;
constexpr int kTotalReturn1Year = 144;

QString OperatorText(FilterOperator op)
{
    switch (op) {
    case OpGreater: return QStringLiteral(">");
    case OpGreaterEqual: return QStringLiteral(">=");
    case OpLess: return QStringLiteral("<");
    case OpLessEqual: return QStringLiteral("<=");
    case OpEqual: return QStringLiteral("Equal");
    case OpNotEqual: return QStringLiteral("Not Equal");
    }
    return QString();
}

} // namespace

void WriteSampleFilters(const SampleMarket&, SampleOutput& out)
{
    // Screens a newcomer can run at once from Tools > "Load Filter and Run...". They test
    // numbers every company has, so they work on any sample market.
    const SampleFilter filters[] = {
        {"Top Ranked Low Risk", {{kTevrantRank, OpLessEqual, "2"}, {kSafetyRank, OpLessEqual, "2"}}},
        {"Value Stocks", {{kTrailingPE, OpGreater, "0"}, {kTrailingPE, OpLess, "15"}, {kDividendYield, OpGreaterEqual, "2"}}},
        {"Growth at a Reasonable Price",
         {{kSalesGrowth5Years, OpGreaterEqual, "10"}, {kTrailingPE, OpGreater, "0"}, {kTrailingPE, OpLess, "25"}}},
        {"Strong Momentum", {{kTotalReturn1Year, OpGreater, "25"}, {kTevrantRank, OpLessEqual, "3"}}},
    };
    for (const SampleFilter& filter : filters) {
        CriteriaTable table;
        for (const SampleLine& l : filter.lines) {
            FilterCriterion& line = table.criteria[std::size_t(table.count++)];
            line = EmptyCriterion();
            line.connector = ConnectAnd;
            line.SetConnectorText(QStringLiteral("And"));
            line.fieldId = l.fieldId;
            line.fieldKind = KindNumber;
            line.SetFieldName(ColumnCaption(l.fieldId + 1));
            line.op = l.op;
            line.SetOperatorText(OperatorText(l.op));
            line.valueKind = ValueTyped;
            line.SetValueText(QString::fromLatin1(l.value));
        }
        const QString name = QString::fromLatin1(filter.name);
        out.WriteUserFile(QStringLiteral("Filters/%1.kwf").arg(name), FilterFile::ToBytes(name, table));
    }
}

#pragma once
// The filter run in its plain first form: each line goes over the whole table before
// the next one, and every value is read afresh through the field catalog and every
// alert row looked up in its index. Slow; the tests and the benchmark hold the
// engine's block run to it.
#include "companydb/core/CompanyTable.h"
#include "screening/core/AlertTables.h"
#include "screening/core/FilterCriterion.h"
#include "screening/core/FilterEngine.h"

#include <QString>

namespace testutil {

class LineByLineFilter {
public:
    explicit LineByLineFilter(QString dataFolder = {});

    void SetExcludeIndexes(bool exclude) { m_excludeIndexes = exclude; }
    // As FilterEngine::RunFilter.
    FilterRunResult RunFilter(CompanyTable& table, CriteriaTable& criteria, bool searchWithin = false);

private:
    QString m_dataFolder;
    AlertTables m_alerts;
    bool m_excludeIndexes = false;
};

} // namespace testutil

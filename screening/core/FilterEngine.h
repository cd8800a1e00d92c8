#pragma once
// The run-filter engine: applies the lines of a custom screen, in order, to every
// record of a company table, sets each record's passing flag and rebuilds the rows
// the company list shows.
#include "companydb/core/CompanyTable.h"
#include "platform/core/Prompts.h"
#include "screening/core/AlertTables.h"
#include "screening/core/FilterCriterion.h"

#include <QString>
#include <vector>

struct FilterRunResult {
    // False when no line was run or the last line passed nothing; the table's flags
    // and rows are then as they were before the run.
    bool passed = false;
    // Companies still passing after each line (the criteria grid's count column).
    std::vector<int> lineCounts;
    int visibleCount = 0;
    QString recordsText;                       // "%d Records"
    std::vector<prompts::Message> messages;    // for the ui to show, in order
};

class FilterEngine {
public:
    explicit FilterEngine(QString dataFolder = {});

    // Folder of alertw/alertd; changing it makes the next run read them again.
    void SetDataFolder(const QString& dataFolder);
    // Companies whose ticker marks an index or an industry composite never pass.
    void SetExcludeIndexes(bool exclude) { m_excludeIndexes = exclude; }
    bool ExcludeIndexes() const { return m_excludeIndexes; }

    // Runs lines 0 .. count-1. Unless `searchWithin`, every included record is first
    // marked passing, so the first line starts from the whole list; otherwise it
    // starts from the current result. The first line's connector text becomes "If".
    FilterRunResult RunFilter(CompanyTable& table, CriteriaTable& criteria, bool searchWithin = false);

    static QString NoResultMessage();
    static QString RecordsText(int count);

    const AlertTables& Alerts() const { return m_alerts; }

private:
    QString m_dataFolder;
    AlertTables m_alerts;
    bool m_excludeIndexes = false;
};

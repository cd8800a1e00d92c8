#pragma once
// Summary statistics of the company list: for every numeric column the list shows,
// the high, low, sample size, median, mean and population standard deviation of the
// values of the companies the list shows. Values are read as the cells show them.
#include "companydb/core/CompanyRecord.h"
#include "companydb/core/FieldCatalog.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

struct StatisticsRow {
    ColumnId column = 0;
    // "Variable Name", "High", "Low", "Sample", "Median", "Average", "Std. Dev."
    QStringList cells;
    // By cell, the exact figure its text shows rounded; NaN where it shows none.
    QList<double> figures;
};

// The seven headings of the statistics grid.
QStringList StatisticsHeadings();
// Icon, text, date and time columns and the identification numbers get no row.
bool HasStatisticsRow(ColumnId column);

// One row per column of `columns` (in that order) that has a row; `headings` are the
// list's captions of those columns, by position. Records count when their passing
// and included flags are both 1.
std::vector<StatisticsRow> ComputeStatistics(const std::vector<const CompanyRecord*>& records,
                                             const std::vector<ColumnId>& columns, const QStringList& headings);

// The export file: optional heading line, then one line per row, fields joined by
// `separator`, CR LF line ends, never quoted; a cell holding "-9999" is written empty.
QByteArray StatisticsExportText(const QStringList& headings, const std::vector<QStringList>& rows,
                                const QString& separator, bool withHeadings);

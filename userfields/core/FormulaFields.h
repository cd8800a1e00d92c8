#pragma once
// The fields a formula may name, their ids (FormulaFieldId) and their values for
// one company:
//   0-287     the company-record field shown in column id + 1, named by the
//             column's title (user columns by the user field's name);
//   486-961   annual history from income.kwd, named "Revenues 2004", "EPS 3 5 Year"...;
//   962-1036  quarterly sales, EPS and dividends paid from quarter.kwd.
// Year-labelled names count from a base year: the local calendar year of the
// weekly data date.
#include "companydb/core/CompanyTable.h"
#include "companydb/core/FieldCatalog.h"
#include "companydb/core/HistoryRecords.h"
#include "userfields/core/Formula.h"
#include "userfields/core/UserFieldDefinition.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

using FormulaFieldId = int32_t;

constexpr FormulaFieldId kFirstAnnualFieldId = 486;
constexpr FormulaFieldId kFirstQuarterFieldId = 962;
constexpr FormulaFieldId kLastFormulaFieldId = 1036;
constexpr int kAnnualItemCount = 34;
constexpr int kHistoricalNameCount = 551;

// The title a column shows in the company list (the view's header text).
using ColumnTitleFn = std::function<QString(ColumnId)>;

// The local calendar year of the weekly data date (seconds since 1970).
int BaseYearOf(int64_t weeklyDataDate);

// A column title as a formula writes it: the money-flow titles reordered
// ("1 Day Money Flow" -> "Money Flow 1-Day"), "-", "(" and ")" made blanks,
// "/" made " to ", trailing blanks dropped.
QString FormulaNameOfTitle(const QString& title);

class FormulaFields : public formula::FieldResolver, public formula::FieldSource {
public:
    FormulaFields(const CompanyTable& table, const QString& dataFolder, int baseYear);

    // Header texts of the columns; by default the catalog's captions.
    void SetColumnTitles(ColumnTitleFn titles)
    {
        m_titles = std::move(titles);
        m_formulaTitles.clear();
    }
    // The definitions whose names title the user columns 252-271.
    void SetUserDefinitions(const UserFieldDefinitions* defs) { m_userDefs = defs; }


    // Fills the table of the 551 historical names for the base year.
    void BuildHistoricalFieldNames();
    // The id of a historical name (exact case), -1 when there is none.
    int LookupHistoricalName(const QByteArray& name) const;
    // Every historical name with its id, in id order (for the field trees of the editor).
    QList<QPair<QString, FormulaFieldId>> HistoricalFieldNames() const;

    // FieldResolver: column titles first (ignoring case), then historical names.
    int ResolveFieldName(const QByteArray& name) override;
    bool FieldHasNumber(int id) const override;
    bool DescribeField(int id, formula::FieldRead& read) const override;

    // The company the values are read for (record index in the table).
    void SetRecord(int index)
    {
        m_record = index;
        m_current = index >= 0 && index < m_table.RecordCount() ? &m_table.Record(index) : nullptr;
        SetCompanyRow(reinterpret_cast<const char*>(m_current));
        m_incomeFound = m_quarterFound = false;
    }
    // FieldSource: NaN for a missing value.
    double FieldValue(int id) override;
    bool Rows(formula::FieldRows& rows, bool income, bool quarter) override;

    // Releases the history tables and the name table.
    void FreeBuffers();

    // The value of a company-record id (3-287) of one record; NaN when missing or not a number.
    static double CompanyFieldValue(const CompanyRecord& record, FormulaFieldId id);
    // The value of an annual id in an income record, in the layout its kind byte selects.
    static double AnnualFieldValue(const IncomeRecord& record, FormulaFieldId id);
    // The value of a quarterly id in a quarter record.
    static double QuarterFieldValue(const QuarterRecord& record, FormulaFieldId id);

private:
    struct HistoryTable {
        bool loaded = false;
        int recordSize = 0;
        QByteArray records;             // record n at n x recordSize
        QHash<int32_t, int> recordOf;   // company id -> record number (a repeated id: the later one)
        const char* Find(int32_t companyId) const;
    };
    void LoadHistoryTable(HistoryTable& table, const char* name);
    QString TitleOf(ColumnId id) const;
    bool IsUserColumn(ColumnId id) const;

    const CompanyTable& m_table;
    QString m_dataFolder;
    int m_baseYear;
    ColumnTitleFn m_titles;
    const UserFieldDefinitions* m_userDefs = nullptr;
    // Formula names of the built-in columns, in default order, taken once per use of the
    // object (the user columns are read live: their names change in the editor).
    std::vector<std::pair<ColumnId, QString>> m_formulaTitles;
    QHash<QByteArray, FormulaFieldId> m_historicalNames;
    HistoryTable m_income;
    HistoryTable m_quarter;

    // The company being evaluated, with its history records found once per company.
    int m_record = 0;
    const CompanyRecord* m_current = nullptr;
    const char* m_currentIncome = nullptr;
    const char* m_currentQuarter = nullptr;
    bool m_incomeFound = false;
    bool m_quarterFound = false;
};

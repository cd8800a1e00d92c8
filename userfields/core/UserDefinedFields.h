#pragma once
// The twenty user-defined fields of one company list: their definitions (the
// working copy udv30.kwu and other .kwu files) and the computation of the user
// slots of every record of the list's CompanyTable.
//
// One object serves one use (the editor, the list dialog, a recomputation on
// opening, after Load Dataset or after new prices); objects are never shared
// between threads. The caller of a recomputation on a worker thread holds the
// company list's lock.
#include <functional>
#include "userfields/core/FormulaFields.h"
#include "userfields/core/UserFieldDefinition.h"

#include "platform/core/Result.h"
#include "userfields/core/Formula.h"

#include <QLocale>

#include <QString>
#include <QStringList>

class CompanyTable;

class UserDefinedFields {
public:
    // Interactive reports formula errors; Verify evaluates the first company only and
    // stores nothing; Batch reports nothing and stores missing where a formula fails.
    enum class Mode { Interactive, Verify, Batch };

    UserDefinedFields(CompanyTable& table, const QString& dataFolder, int baseYear);

    UserFieldDefinitions& Definitions() { return m_defs; }
    const UserFieldDefinitions& Definitions() const { return m_defs; }
    bool DefinitionsLoaded() const { return m_loaded; }
    int CurrentField() const { return m_currentField; }
    void SetCurrentField(int n) { m_currentField = qBound(0, n, kUserFieldCount - 1); }
    FormulaFields& Fields() { return m_fields; }
    // Header texts of the company list's columns (default: the catalog's captions).
    void SetColumnTitles(ColumnTitleFn titles) { m_fields.SetColumnTitles(std::move(titles)); }

    // --- definitions ---
    // Writes the definitions to udv30.kwu (toDataFile) or to a file the user chooses,
    // then saves the company data (static.kwd); a cancelled choice writes nothing.
    // An udv30.kwu that exists but could not be read is not written over (the user is
    // told) until the user imports definitions or resets them all.
    void SaveDefinitions(bool toDataFile);
    // Reads udv30.kwu. When it does not exist, builds definitions named after
    // `listNames` (the list dialog's entries; defaults where absent) and writes them.
    void LoadDefinitions(const QStringList& listNames = {});
    // Reads a .kwu the user chooses, recomputes every field and saves the working copy.
    // A file that cannot be read changes nothing and says so.
    void ImportDefinitions();
    // Default names, no formulas, every user slot of every record missing; then saves.
    void ResetAllDefinitions();
    // True after udv30.kwu existed but could not be read; it is then not written over.
    bool WorkingCopyUnreadable() const { return m_workingCopyUnreadable; }

    // --- computation ---
    // Computes the current field for every record (see Mode).
    void EvaluateFormula(Mode mode);
    // The editor's Calculate: empties the current field's slots and computes them
    // (when it has a formula), then saves the definitions and the company data.
    void Calculate();
    // The editor's Verify: checks the current formula on the first company.
    void Verify() { EvaluateFormula(Mode::Verify); }
    // False, with the refusal shown (unless told to say nothing), when a constant of the
    // current formula reads as another number on this desktop (AmbiguousConstantRefusal).
    enum class Say { Refusal, Nothing };
    bool ConstantsReadAlike(Say say = Say::Refusal);
    // Reads udv30.kwu and computes every field that has a formula; nothing is saved
    // or shown. Fails (computing nothing) when the file cannot be read.
    Result LoadAndRecalculate();
    // Computes every field that has a formula from the definitions held.
    void RecalculateAll();
    // Releases the history tables; the definitions count as not loaded afterwards.
    void FreeBuffers();

    // Who writes the company records at the end of every save of the definitions: the
    // company list the fields belong to (its merge into static.kwd). Without one the
    // table is merged into the file directly.
    void SetCompanyDataSaver(std::function<void()> saver) { m_saveCompanyData = std::move(saver); }

    // The formula as it runs: one trailing punctuation mark other than ")" and "." is dropped.
    static QString DropTrailingPunctuation(const QString& formula);

private:
    formula::Formula CompileCurrent();
    // False, with the refusal shown, when a constant of the formula reads otherwise on this desktop.
    bool ConstantsReadAlike(const formula::Formula& compiled);
    void SaveCompanyData();
    void StoreResult(int record, double value);

    CompanyTable& m_table;
    QString m_dataFolder;
    std::function<void()> m_saveCompanyData;
    FormulaFields m_fields;
    UserFieldDefinitions m_defs;
    bool m_loaded = false;
    bool m_workingCopyUnreadable = false;
    int m_currentField = 0;
};

// The refusal of the formula's first constant that a desktop set to `locale` reads as
// another number ("1.000": 1 in a formula, a thousand on a German desktop), naming both
// readings; for a formula that does not parse, the refusal of a figure typed with the
// desktop's decimal comma ("1,5" on a German desktop); empty when every constant reads alike.
QString AmbiguousConstantRefusal(const formula::Formula& compiled, const QLocale& locale = QLocale());

// Recomputes the user fields of a company list from the data folder's udv30.kwu:
// run when the list opens, after Load Dataset and after new prices were applied.
// `baseYear` is BaseYearOf(weekly data date); `titles` the list's header texts.
Result RecalculateUserFields(CompanyTable& table, const QString& dataFolder, int baseYear,
                             ColumnTitleFn titles = {});

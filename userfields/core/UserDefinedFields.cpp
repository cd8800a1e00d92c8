#include "userfields/core/UserDefinedFields.h"

#include "companydb/core/CompanyTable.h"
#include "companydb/core/StaticFileMerge.h"
#include "platform/core/Missing.h"
#include "platform/core/Prompts.h"
#include "platform/core/TypedNumber.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace {

const QString kDialogTitle = QStringLiteral("Save User-defined Data");
const QString kDialogFilter = QStringLiteral("User-defined Data (*.kwu);;All Files (*)");

void ShowFormulaError(int code)
{
    // The parenthesis message is a plain note; the others carry the warning sign.
    if (code == formula::kMismatchedParenthesis)
        prompts::Show(formula::ErrorText(code));
    else
        prompts::Show(formula::ErrorText(code), {}, prompts::Buttons::Ok, prompts::Icon::Warning);
}

} // namespace

QString AmbiguousConstantRefusal(const formula::Formula& compiled, const QLocale& locale)
{
    for (const QByteArray& constant : compiled.ConstantTexts()) {
        const QString text = QString::fromLatin1(constant);
        const typednumber::Reading r = typednumber::Read(text, typednumber::Kind::Number, locale);
        if (r.status != typednumber::Status::Ambiguous)
            continue;
        // The reader's refusal, with the form a formula's numbers take: a "," there
        // separates the arguments of a function.
        return QStringLiteral("Formula: \"%1\" could mean %2 or %3. Please type %4 for the first or %5 for the second, "
                              "with \".\" before the decimals and no separator between thousands.")
            .arg(text, typednumber::Show(r.value), typednumber::Show(r.localValue),
                 typednumber::ShowUnambiguous(r.value, 0, false, locale), typednumber::ShowUnambiguous(r.localValue, 0, false, locale));
    }
    // A formula that does not parse where a figure was typed with the desktop's decimal comma
    // ("1,5 + 1" on a German desktop) is told why, instead of a bare syntax error.
    if (compiled.CompileError() != formula::kSyntaxError)
        return QString();
    for (const QByteArray& figure : compiled.CommaFigures()) {
        const QString text = QString::fromLatin1(figure);
        const typednumber::Reading r = typednumber::Read(text, typednumber::Kind::Number, locale);
        if (r.status != typednumber::Status::Ambiguous && r.status != typednumber::Status::LocaleForm)
            continue;
        return QStringLiteral("Formula: \"%1\" is not a number in a formula: there \".\" is the decimal sign and \",\" "
                              "separates the arguments of a function. Please type %2.")
            .arg(text, typednumber::Show(r.localValue));
    }
    return QString();
}

UserDefinedFields::UserDefinedFields(CompanyTable& table, const QString& dataFolder, int baseYear)
    : m_table(table), m_dataFolder(dataFolder), m_fields(table, dataFolder, baseYear),
      m_defs(userfieldfile::Defaults())
{
    m_fields.SetUserDefinitions(&m_defs);
}

QString UserDefinedFields::DropTrailingPunctuation(const QString& formula)
{
    if (formula.isEmpty())
        return formula;
    const QChar last = formula.back();
    const bool punctuation = last.isPrint() && !last.isLetterOrNumber() && !last.isSpace();
    if (!punctuation || last == QLatin1Char(')') || last == QLatin1Char('.'))
        return formula;
    return formula.left(formula.size() - 1);
}

void UserDefinedFields::SaveCompanyData()
{
    if (m_saveCompanyData) {
        m_saveCompanyData();
        return;
    }
    // Merged into the file as it is now: an Online Update written since this list was
    // loaded keeps its figures, and the list gives only what it owns (its user values).
    const Result saved = SaveStaticFileMerged(m_table, m_dataFolder);
    if (!saved)
        prompts::Show(saved.message, {}, prompts::Buttons::Ok, prompts::Icon::Error);
}

void UserDefinedFields::SaveDefinitions(bool toDataFile)
{
    if (toDataFile && m_workingCopyUnreadable) {
        prompts::Show(QStringLiteral("%1 could not be read, so it was not written over. Open a user-defined file or "
                                     "reset all fields to replace it.")
                          .arg(QDir::toNativeSeparators(userfieldfile::WorkingCopyPath(m_dataFolder))),
                      {}, prompts::Buttons::Ok, prompts::Icon::Warning);
    } else if (toDataFile) {
        const Result written = userfieldfile::Write(userfieldfile::WorkingCopyPath(m_dataFolder), m_defs, 1);
        if (!written)
            prompts::Show(written.message);
    } else {
        if (!m_loaded)
            LoadDefinitions();
        prompts::FileRequest request;
        request.caption = kDialogTitle;
        request.directory = m_dataFolder;
        request.filter = kDialogFilter;
        request.defaultSuffix = QStringLiteral("kwu");
        const QString path = prompts::Service().SaveFile(request);
        // A cancelled Save As writes no definitions; the company data is saved all the same.
        if (!path.isEmpty()) {
            const Result written = userfieldfile::Write(path, m_defs, 7);
            if (!written)
                prompts::Show(written.message);
        }
    }
    SaveCompanyData();
}

void UserDefinedFields::LoadDefinitions(const QStringList& listNames)
{
    const QString path = userfieldfile::WorkingCopyPath(m_dataFolder);
    if (QFile::exists(path)) {
        const Result read = userfieldfile::Read(path, m_defs, 1);
        if (!read) {
            // A damaged working copy is left alone, and not written over by this load or a later save.
            m_workingCopyUnreadable = true;
            prompts::Show(read.message);
            return;
        }
        m_workingCopyUnreadable = false;
    } else {
        for (int n = 0; n < kUserFieldCount; ++n) {
            UserFieldDefinition& d = m_defs[std::size_t(n)];
            d = UserFieldDefinition::Default(n);
            if (n < listNames.size())
                d.SetName(listNames[n]);
        }
        SaveDefinitions(true);
    }
    m_loaded = true;
}

void UserDefinedFields::ImportDefinitions()
{
    prompts::FileRequest request;
    request.caption = kDialogTitle;
    request.directory = m_dataFolder;
    request.filter = kDialogFilter;
    const QString path = prompts::Service().OpenFile(request);
    if (path.isEmpty())
        return;
    const Result read = userfieldfile::Read(path, m_defs, 2);
    if (!read) {
        prompts::Show(read.message);
        return;
    }
    RecalculateAll();
    m_workingCopyUnreadable = false;  // the user chose what replaces it
    SaveDefinitions(true);
}

void UserDefinedFields::ResetAllDefinitions()
{
    m_defs = userfieldfile::Defaults();
    for (int r = 0; r < m_table.RecordCount(); ++r)
        for (float& slot : m_table.Record(r).userValues)
            slot = MISSING_VALUE;
    m_workingCopyUnreadable = false;  // the user chose what replaces it
    SaveDefinitions(true);
}

void UserDefinedFields::StoreResult(int record, double value)
{
    // Only a missing result is stored as the missing mark; 9999 and -9999 are kept as computed.
    float stored = MISSING_VALUE;
    if (!formula::IsMissingValue(value)) {
        const float f = float(value);
        if (std::isfinite(f))
            stored = f;
    }
    m_table.Record(record).userValues[m_currentField] = stored;
}

formula::Formula UserDefinedFields::CompileCurrent()
{
    // A formula saved with a stray operator at its end runs without it, here as in the editor.
    UserFieldDefinition run = m_defs[std::size_t(m_currentField)];
    run.SetFormula(DropTrailingPunctuation(run.FormulaText()));
    // Names are resolved once, as the first company is evaluated.
    m_fields.SetRecord(0);
    return formula::Formula::Compile(run.FormulaBytes(), m_fields);
}

bool UserDefinedFields::ConstantsReadAlike(const formula::Formula& compiled)
{
    const QString refusal = AmbiguousConstantRefusal(compiled);
    if (refusal.isEmpty())
        return true;
    prompts::Show(refusal, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
    return false;
}

bool UserDefinedFields::ConstantsReadAlike(Say say)
{
    if (m_table.RecordCount() == 0)
        return true;
    if (say == Say::Nothing)
        return AmbiguousConstantRefusal(CompileCurrent()).isEmpty();
    return ConstantsReadAlike(CompileCurrent());
}

void UserDefinedFields::EvaluateFormula(Mode mode)
{
    if (m_table.RecordCount() == 0)
        return;
    const formula::Formula compiled = CompileCurrent();
    // What the user runs from the editor is refused where the desktop reads a constant as
    // another number; a formula of a file recomputed unattended reads as it always has.
    if (mode != Mode::Batch && !ConstantsReadAlike(compiled))
        return;
    for (int r = 0; r < m_table.RecordCount(); ++r) {
        m_fields.SetRecord(r);
        const formula::Evaluation e = compiled.Evaluate(m_fields);
        if (e.error != formula::kNoError) {
            if (mode != Mode::Batch) {
                ShowFormulaError(e.error);
                return;
            }
            StoreResult(r, formula::kMissing);
            continue;
        }
        if (mode == Mode::Verify) {
            prompts::Show(QStringLiteral("Formula is valid.\n"));
            return;
        }
        StoreResult(r, e.value);
    }
}

void UserDefinedFields::Calculate()
{
    if (m_defs[std::size_t(m_currentField)].HasFormula()) {
        // A refused formula leaves the field's values and the saved definitions as they were.
        if (!ConstantsReadAlike())
            return;
        for (int r = 0; r < m_table.RecordCount(); ++r)
            m_table.Record(r).userValues[m_currentField] = MISSING_VALUE;
        EvaluateFormula(Mode::Interactive);
    }
    SaveDefinitions(true);
}

void UserDefinedFields::RecalculateAll()
{
    m_fields.BuildHistoricalFieldNames();
    const int current = m_currentField;
    for (int n = 0; n < kUserFieldCount; ++n) {
        if (!m_defs[std::size_t(n)].HasFormula())
            continue; // slots of a field without a formula keep their values
        m_currentField = n;
        for (int r = 0; r < m_table.RecordCount(); ++r)
            m_table.Record(r).userValues[n] = MISSING_VALUE;
        EvaluateFormula(Mode::Batch);
    }
    m_currentField = current;
}

Result UserDefinedFields::LoadAndRecalculate()
{
    const QString path = userfieldfile::WorkingCopyPath(m_dataFolder);
    const Result read = userfieldfile::Read(path, m_defs, 1);
    if (read)
        RecalculateAll();
    else if (QFile::exists(path))
        m_workingCopyUnreadable = true;
    FreeBuffers();
    return read;
}

void UserDefinedFields::FreeBuffers()
{
    m_fields.FreeBuffers();
    m_loaded = false;
}

Result RecalculateUserFields(CompanyTable& table, const QString& dataFolder, int baseYear, ColumnTitleFn titles)
{
    UserDefinedFields fields(table, dataFolder, baseYear);
    if (titles)
        fields.SetColumnTitles(std::move(titles));
    return fields.LoadAndRecalculate();
}

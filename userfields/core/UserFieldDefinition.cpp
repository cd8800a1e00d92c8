/*
 * Keeps each definition as the exact 1,128-byte record of a definitions file and moves sets of
 * twenty between memory and disk. The setters and getters convert text at fixed offsets inside
 * that record, so Read can copy records in untouched, while Write passes each through FileImage to
 * clear stale bytes first. LoadColumnCaptions reads on a path of its own: it returns twenty titles
 * even from a short or unreadable file that Read would refuse.
 */
#include "userfields/core/UserFieldDefinition.h"

#include "platform/core/Missing.h"
#include "platform/core/Prompts.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Text1252.h"

#include <QDir>
#include <QFile>
#include <cstring>

namespace {

// The length stops at the first NUL or at the field's size, so a field read from a file without a
// terminator yields all its bytes and does not run into the next field.
QByteArray FieldBytes(const char* field, std::size_t size)
{
    return QByteArray(field, qsizetype(::strnlen(field, size)));
}

} // namespace

UserFieldDefinition UserFieldDefinition::Default(int n)
{
    UserFieldDefinition d;
    d.SetName(QStringLiteral("User-Defined %1").arg(n + 1));
    d.SetFormula(QString());
    d.SetReserved(MISSING_DOUBLE, MISSING_DOUBLE);
    return d;
}

QString UserFieldDefinition::Name() const
{
    return text1252::FromField(m_bytes.data() + kNameOffset, kNameSize);
}

QByteArray UserFieldDefinition::NameBytes() const
{
    return FieldBytes(m_bytes.data() + kNameOffset, kNameSize);
}

void UserFieldDefinition::SetName(const QString& name)
{
    text1252::ToField(name, m_bytes.data() + kNameOffset, kNameSize);
}

QString UserFieldDefinition::FormulaText() const
{
    return text1252::FromField(m_bytes.data() + kFormulaOffset, kFormulaSize);
}

QByteArray UserFieldDefinition::FormulaBytes() const
{
    return FieldBytes(m_bytes.data() + kFormulaOffset, kFormulaSize);
}

void UserFieldDefinition::SetFormula(const QString& formula)
{
    text1252::ToField(formula, m_bytes.data() + kFormulaOffset, kFormulaSize);
}

void UserFieldDefinition::SetReserved(double first, double second)
{
    // Copied as bytes, since a char array promises no alignment for a double; the values land in
    // the machine's byte order.
    std::memcpy(m_bytes.data() + kReserved1Offset, &first, sizeof first);
    std::memcpy(m_bytes.data() + kReserved2Offset, &second, sizeof second);
}

QByteArray UserFieldDefinition::FileImage() const
{
    QByteArray image(m_bytes.data(), qsizetype(kSize));
    // Old characters behind a shortened name or formula are not worth keeping.
    const QByteArray name = NameBytes();
    const QByteArray formula = FormulaBytes();
    // Clears from the end of the text to the end of its field: a name of 4 bytes clears the other
    // 77 of 81, and a field filled to the last byte clears none. Only the copy changes, not the
    // record held.
    std::memset(image.data() + kNameOffset + name.size(), 0, kNameSize - std::size_t(name.size()));
    std::memset(image.data() + kFormulaOffset + formula.size(), 0, kFormulaSize - std::size_t(formula.size()));
    return image;
}

namespace userfieldfile {

QString WorkingCopyPath(const QString& dataFolder)
{
    return QDir(dataFolder).filePath(QString::fromLatin1(kWorkingCopyName));
}

UserFieldDefinitions Defaults()
{
    UserFieldDefinitions defs;
    for (int n = 0; n < kUserFieldCount; ++n)
        defs[size_t(n)] = UserFieldDefinition::Default(n);
    return defs;
}

Result Read(const QString& path, UserFieldDefinitions& out, int failureNumber)
{
    const QString message = QStringLiteral("Unable to load User-defined file -  read failure - %1!")
                                .arg(failureNumber, 3, 10, QLatin1Char('0'));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result::Fail(message);
    const QByteArray bytes = file.read(qint64(kFileSize));
    // Checked before anything is copied, so a short file cannot leave `out` half replaced. Bytes
    // beyond the twentieth record are not read.
    if (std::size_t(bytes.size()) < kFileSize)
        return Result::Fail(message);
    for (int n = 0; n < kUserFieldCount; ++n)
        std::memcpy(out[size_t(n)].Bytes(), bytes.constData() + n * qsizetype(UserFieldDefinition::kSize),
                    UserFieldDefinition::kSize);
    return Result::Ok();
}

Result Write(const QString& path, const UserFieldDefinitions& defs, int failureNumber)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(kFileSize));
    for (const UserFieldDefinition& d : defs)
        bytes += d.FileImage();
    if (!safesave::WriteFile(path, bytes))
        return Result::Fail(QStringLiteral("Unable to save User-defined file -  write failure - %1!")
                                .arg(failureNumber, 3, 10, QLatin1Char('0')));
    return Result::Ok();
}

QStringList LoadColumnCaptions(const QString& dataFolder)
{
    const QString path = WorkingCopyPath(dataFolder);
    UserFieldDefinitions defs = Defaults();
    if (!QFile::exists(path)) {
        if (!Write(path, defs))
            prompts::Show(QStringLiteral("Unable to create User-defined file -  write failure - 002!"));
    } else {
        // Only the names are wanted: take those of the whole records the file holds.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.read(qint64(kFileSize));
            for (int n = 0; n < kUserFieldCount; ++n) {
                const qsizetype at = n * qsizetype(UserFieldDefinition::kSize);
                // A record cut off by the end of the file keeps its default: of 3,000 bytes,
                // records 0 and 1 end at 2,256 and are taken, while record 2 would end at 3,384
                // and stays "User-Defined 3".
                if (at + qsizetype(UserFieldDefinition::kSize) <= bytes.size())
                    std::memcpy(defs[size_t(n)].Bytes(), bytes.constData() + at, UserFieldDefinition::kSize);
            }
        }
    }
    QStringList names;
    for (const UserFieldDefinition& d : defs)
        names << d.Name();
    return names;
}

} // namespace userfieldfile

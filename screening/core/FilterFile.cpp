/*
 * Converts a criteria table to and from the bytes of a filter file and does the disk access around
 * that. Save names the filter after the path and writes the image from ToBytes; Load reads the
 * whole file before FromBytes touches the table, so a read error changes nothing. Lines are copied
 * as raw structs, which makes the size and layout of FilterCriterion the file format: changing
 * them makes stored filters unreadable.
 */
#include "screening/core/FilterFile.h"

#include "platform/core/SafeSave.h"
#include "platform/core/Text1252.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace {

const QString kSaveFailure = QStringLiteral("Unable to save Filter -  write failure - 001!");
const QString kNameReadFailure = QStringLiteral("Unable to load Filter -  read failure - 001!");
const QString kLineReadFailure = QStringLiteral("Unable to load Filter -  read failure - 002!");
const QString kTooManyLines =
    QStringLiteral("This filter has more than %1 lines. Only the first %1 were loaded.").arg(kMaxCriteria);

bool IsFieldId(int32_t id) { return id >= 0 && id <= kLastFilterFieldId; }

// A line from a file is taken as stored, except what could make the engine read
// outside a record or a text run past its field.
void CheckLine(FilterCriterion& line)
{
    line.NormalizeTexts();
    // An id of -1 is accepted for the line's own field, but not for the second field of a line
    // that compares two fields. The second id is tested only for such lines.
    const bool badField = line.fieldId != -1 && !IsFieldId(line.fieldId);
    const bool badSecondField = line.valueKind == ValueOtherField && !IsFieldId(line.valueFieldId);
    if (badField || badSecondField)
        line.Clear();
}

} // namespace

QString FilterFile::NameFromPath(const QString& path)
{
    return QFileInfo(path).fileName().remove(QStringLiteral(".kwf"), Qt::CaseSensitive);
}

QByteArray FilterFile::ToBytes(const QString& name, CriteriaTable& table)
{
    const int count = std::clamp(table.count, 0, kMaxCriteria);
    if (count > 0)
        table.criteria[0].SetConnectorText(QStringLiteral("If"));

    QByteArray bytes(kNameSize + count * int(sizeof(FilterCriterion)), '\0');
    text1252::ToField(name, bytes.data(), kNameSize);
    for (int i = 0; i < count; ++i) {
        // Works on a copy, so tidying the texts for the file leaves the table's line as it was.
        FilterCriterion line = table.criteria[static_cast<std::size_t>(i)];
        line.NormalizeTexts();
        std::memcpy(bytes.data() + kNameSize + i * int(sizeof line), &line, sizeof line);
    }
    return bytes;
}

Result FilterFile::Save(const QString& path, CriteriaTable& table)
{
    const Result written = safesave::WriteFile(path, ToBytes(NameFromPath(path), table));
    if (!written)
        return Result::Fail(kSaveFailure);
    return Result::Ok();
}

FilterFile::Loaded FilterFile::FromBytes(const QByteArray& bytes, CriteriaTable& table)
{
    Loaded loaded;
    if (bytes.size() < kNameSize) {
        loaded.messages << kNameReadFailure;
        return loaded;
    }
    loaded.name = text1252::FromField(bytes.constData(), kNameSize);

    // Integer division drops a partial last line: 300 bytes after the name are 300 / 132 = 2
    // lines.
    const qsizetype stored = (bytes.size() - kNameSize) / qsizetype(sizeof(FilterCriterion));
    if (stored > kMaxCriteria)
        loaded.messages << kTooManyLines;
    const int count = int(std::min<qsizetype>(stored, kMaxCriteria));

    // Lines past the new count keep what they held: readers ignore them.
    for (int i = 0; i < count; ++i) {
        FilterCriterion& line = table.criteria[static_cast<std::size_t>(i)];
        std::memcpy(&line, bytes.constData() + kNameSize + i * qsizetype(sizeof line), sizeof line);
        CheckLine(line);
    }
    table.count = count;
    if (count > 0) {
        // The first line has no line before it to join, so a stored Or is replaced along with its
        // text.
        table.criteria[0].connector = ConnectAnd;
        table.criteria[0].SetConnectorText(QStringLiteral("If"));
    }
    loaded.ok = true;
    return loaded;
}

FilterFile::Loaded FilterFile::Load(const QString& path, CriteriaTable& table)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Loaded failed;
        failed.messages << kNameReadFailure;
        return failed;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        Loaded failed;
        failed.messages << kLineReadFailure;
        return failed;
    }
    return FromBytes(bytes, table);
}

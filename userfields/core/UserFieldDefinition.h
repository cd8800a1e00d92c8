#pragma once
// One user-defined field as kept in a definitions file (.kwu): a name, which also
// titles the field's company-list column, and a formula. Twenty records back to
// back, with no header, make a definitions file; the working copy is udv30.kwu in
// the data folder.
#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

constexpr int kUserFieldCount = 20;
constexpr int kFirstUserColumnId = 252; // ColumnId of user field 0

class UserFieldDefinition {
public:
    static constexpr std::size_t kSize = 1128;
    static constexpr std::size_t kNameOffset = 0;
    static constexpr std::size_t kNameSize = 81;
    static constexpr std::size_t kFormulaOffset = 81;
    static constexpr std::size_t kFormulaSize = 1031;
    static constexpr std::size_t kReserved1Offset = 1112;
    static constexpr std::size_t kReserved2Offset = 1120;

    UserFieldDefinition() { m_bytes.fill(0); }

    // Definition n of a fresh or reset file: "User-Defined n+1", no formula.
    static UserFieldDefinition Default(int n);

    QString Name() const;
    QByteArray NameBytes() const;       // Windows-1252, up to the NUL
    void SetName(const QString& name);  // truncated to 80 bytes, the rest of the field cleared

    QString FormulaText() const;
    QByteArray FormulaBytes() const;    // Windows-1252, up to the NUL
    void SetFormula(const QString& formula); // truncated to 1030 bytes
    bool HasFormula() const { return m_bytes[kFormulaOffset] != 0; }

    void SetReserved(double first, double second);

    const char* Bytes() const { return m_bytes.data(); }
    char* Bytes() { return m_bytes.data(); }

    // The record as written to a file: name and formula with zeros after their NUL.
    QByteArray FileImage() const;

private:
    std::array<char, kSize> m_bytes;
};

static_assert(UserFieldDefinition::kNameOffset + UserFieldDefinition::kNameSize == UserFieldDefinition::kFormulaOffset);
static_assert(UserFieldDefinition::kFormulaOffset + UserFieldDefinition::kFormulaSize == UserFieldDefinition::kReserved1Offset);
static_assert(UserFieldDefinition::kReserved2Offset + sizeof(double) == UserFieldDefinition::kSize);
static_assert(sizeof(double) == 8);

using UserFieldDefinitions = std::array<UserFieldDefinition, kUserFieldCount>;

namespace userfieldfile {

constexpr std::size_t kFileSize = UserFieldDefinition::kSize * kUserFieldCount; // 22,560
static_assert(kFileSize == 22560);

constexpr const char* kWorkingCopyName = "udv30.kwu";

// The working copy in a data folder.
QString WorkingCopyPath(const QString& dataFolder);

UserFieldDefinitions Defaults();

// Reads twenty definitions. A file that cannot be opened or is shorter than twenty
// records leaves `out` unchanged and fails; `failureNumber` goes into the message
// "Unable to load User-defined file -  read failure - 00N!".
Result Read(const QString& path, UserFieldDefinitions& out, int failureNumber = 1);

// Writes twenty definitions atomically (temporary file renamed into place); on
// failure the old file is whole and the message is
// "Unable to save User-defined file -  write failure - 00N!".
Result Write(const QString& path, const UserFieldDefinitions& defs, int failureNumber = 1);

// Titles of the twenty user columns (ColumnId 252-271), read from the data folder's
// udv30.kwu. When the file does not exist it is created with the defaults; a failure
// to create it is shown ("Unable to create User-defined file -  write failure - 002!")
// and the default names are returned.
QStringList LoadColumnCaptions(const QString& dataFolder);

} // namespace userfieldfile

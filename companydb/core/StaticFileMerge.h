#pragma once
// Saving one company list's table into static.kwd when several lists (each with its
// own copy of the records) and the data updates share the file. The file on disk is
// the base: each company keeps what is there, and only the fields a list owns come
// from the table being saved (the user-defined results, the latest quote and the
// list's own flags). Companies the table lacks stay in the file; companies only the
// table has are added. The records are written sorted by name (the sort field becomes
// the name, the direction stays) and the file is replaced atomically.
#include "companydb/core/CompanyTable.h"
#include "platform/core/Result.h"

#include <QString>

// Copies the fields a company list owns from `from` onto `to`.
void CopyListOwnedFields(CompanyRecord& to, const CompanyRecord& from);

// Sorts the table by name, merges it into <dataFolder>/static.kwd as described above
// and rebuilds the table's visible rows. Refused when the table's own load failed.
Result SaveStaticFileMerged(CompanyTable& table, const QString& dataFolder);

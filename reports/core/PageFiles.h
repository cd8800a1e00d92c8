#pragma once
// Generated pages and pictures live in the user's private temporary folder: created
// with mode 0700, refused when it is a link or belongs to someone else, and every file
// in it is replaced whole (a link planted under a page's name is removed, never followed).
#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>

namespace pagefiles {

// Creates the folder (and its parents) when missing, makes it 0700 and checks that it is
// a real folder of this user.
Result PreparePrivateFolder(const QString& folder);

// Writes `bytes` as folder/fileName through the safe-save path.
Result WriteFile(const QString& folder, const QString& fileName, const QByteArray& bytes);

// The address a browser is sent to for a file of the folder.
QString FileUrl(const QString& folder, const QString& fileName);

} // namespace pagefiles

#pragma once
// A set of files whose record nothing proves this user's (its key lost or made anew, another
// computer's or profile's) is never carried out; but when it lies in a staging folder of the
// user's own, the versions of its files that are not in place are shown where the user sees
// them, and the start says in plain words which files in place are the newer and which the
// older, where the others are, and what to do.
#include "platform/core/SetJournal.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace safesave {

// The name a staging folder's files are set aside or shown under: "Files of an interrupted change <its six letters>".
QString VisibleBase(const QByteArray& stagingName);
// Takes a name where the user sees it, made from `base` ("base", "base (2)", ...): `take` tries
// each and says 0, or the system's reason. The name taken, or empty.
QString TakeVisibleName(const QString& base, const std::function<int(const QByteArray& name)>& take);

struct Shown {
    QString text;    // what the start says of it, after naming its staging folder
    QString folder;  // where the other versions are shown (its name in the set's folder), or empty
};
// What a start says of the unproven set of `stagingFd` (its staging folder `staging`, in full),
// whose files are in `folderFd`: by what its record says, which are the newer and which the
// older. With `mayShow` (the staging folder is the user's own and no one else may change it),
// each version of its files that is not in place and holds what the record says gets a second
// name in a folder of its own beside them ("port2.ini (old)", "cache2.kwp (new)"), once; nothing
// in place changes, and the staging folder stays for its owner's start to finish.
Shown ShowUnproven(int folderFd, int stagingFd, const QString& staging, bool mayShow);

// Once the set is finished by its owner's start: the folder its files were shown in goes, while
// it holds just what was shown. The folder's name when it stays, else empty.
QString TakeShownAway(const std::vector<journal::Entry>& entries, int folderFd, int stagingFd);

} // namespace safesave

#pragma once
// Hand-off of a message to the desktop's mail program (xdg-email): the user's own composer
// opens with the subject, the text and the attachment filled in, and the user chooses the
// recipient and sends it. The program is started with an argument list, never through a
// shell, and only a local file that exists is attached.
#include "platform/core/Result.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace mail {

struct Compose {
    QString subject;
    QString body;
    QString attachment;  // a local file; empty: nothing attached
};

// The arguments given to the composer for `message`.
QStringList ComposerArguments(const Compose& message);

// Starts `program` with `arguments` without waiting; false when it could not start.
using ComposerLauncher = std::function<bool(const QString& program, const QStringList& arguments)>;
// Replaces the launcher (tests); an empty one restores the real start.
void SetComposerLauncher(ComposerLauncher launcher);

// Opens the composer; fails with "MAPI is not installed." when the desktop has no mail
// hand-off, and when the attachment is not a readable local file.
Result OpenComposer(const Compose& message);

} // namespace mail

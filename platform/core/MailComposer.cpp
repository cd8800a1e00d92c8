/*
 * Builds an argument list for xdg-email and starts it detached, or passes the same list to a
 * launcher set beforehand. Success means only that the program started, not that a mail was sent.
 */
#include "platform/core/MailComposer.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace mail {

namespace {
ComposerLauncher& Launcher()
{
    static ComposerLauncher launcher;
    return launcher;
}
const QString kNoMail = QStringLiteral("MAPI is not installed.");
} // namespace

QStringList ComposerArguments(const Compose& message)
{
    QStringList args{QStringLiteral("--utf8"), QStringLiteral("--subject"), message.subject, QStringLiteral("--body"), message.body};
    // The path is made absolute so that it does not depend on the working directory of whatever
    // opens it.
    if (!message.attachment.isEmpty())
        args << QStringLiteral("--attach") << QFileInfo(message.attachment).absoluteFilePath();
    return args;
}

void SetComposerLauncher(ComposerLauncher launcher) { Launcher() = std::move(launcher); }

Result OpenComposer(const Compose& message)
{
    if (!message.attachment.isEmpty() && !QFileInfo(message.attachment).isReadable())
        return Result::Fail(QStringLiteral("The page to attach could not be read: %1").arg(message.attachment));
    const QStringList args = ComposerArguments(message);
    // An empty std::function tests false, so clearing the launcher leads on to the search for the
    // real program.
    if (Launcher())
        return Launcher()(QStringLiteral("xdg-email"), args) ? Result::Ok() : Result::Fail(kNoMail);
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty() || !QProcess::startDetached(program, args))
        return Result::Fail(kNoMail);
    return Result::Ok();
}

} // namespace mail

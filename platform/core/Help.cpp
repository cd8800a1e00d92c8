/*
 * Finds help content for a context number or a control's help id in the Docs folder and hands
 * pages to an installed opener. A context is tried as its own page, then through the contexts
 * list, then as the index, so ShowContext reports a missing file only when all three fail. Pop-up
 * texts take a separate path through one text file and never reach the opener.
 */
#include "platform/core/Help.h"

#include "platform/core/Prompts.h"
#include "platform/core/Text1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace help {

namespace {
// The one opener shared by SetOpener and ShowContext, handed out by reference so that it can be
// replaced; it is empty until one is installed.
Opener& Installed()
{
    static Opener opener;
    return opener;
}

// The section "contexts.txt" names for a context: a file: address with its anchor, or empty.
QString MappedSection(const QDir& docs, int contextId)
{
    QFile file(docs.filePath(QStringLiteral("contexts.txt")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Only the first 1048576 bytes of the list are looked at.
    const QString text = text1252::Decode(file.read(1 << 20));
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ok = false;
        // Base 0 reads 0x1F as 31, and a leading zero as octal. A line that does not split at
        // blanks into exactly two words is passed over.
        if (parts.size() != 2 || int(parts[0].toUInt(&ok, 0)) != contextId || !ok)
            continue;
        const QString target = parts[1];
        const qsizetype hash = target.indexOf(QLatin1Char('#'));
        const QString name = hash < 0 ? target : target.left(hash);
        // Only a page beside the index: never a path out of the Docs folder.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
            return {};
        // The first line for the context decides: if its page is not there, later lines are not
        // tried.
        const QString page = docs.filePath(name);
        if (!QFileInfo::exists(page))
            return {};
        QUrl url = QUrl::fromLocalFile(page);
        // Set apart from the path, so that the # separates the anchor and is not escaped as part
        // of the file name.
        if (hash >= 0)
            url.setFragment(target.mid(hash + 1));
        return url.toString();
    }
    return {};
}
} // namespace

// The result is either a plain file path or a file: address, so an opener has to accept both
// forms.
QString ContextPage(const QString& installFolder, int contextId)
{
    const QDir docs(QDir(installFolder).filePath(QStringLiteral("Docs")));
    if (contextId > 0) {
        const QString page = docs.filePath(QStringLiteral("ctx%1.htm").arg(contextId));
        if (QFileInfo::exists(page))
            return page;
        const QString section = MappedSection(docs, contextId);
        if (!section.isEmpty())
            return section;
    }
    const QString index = docs.filePath(QStringLiteral("index.htm"));
    return QFileInfo::exists(index) ? index : QString();
}

// Passing the returned opener back in restores the earlier state.
Opener SetOpener(Opener opener)
{
    Opener previous = std::move(Installed());
    Installed() = std::move(opener);
    return previous;
}

QString PopupText(const QString& installFolder, uint32_t helpId)
{
    QFile file(QDir(installFolder).filePath(QStringLiteral("Docs/pryx3.txt")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString text = text1252::Decode(file.readAll());
    QStringList lines;
    bool inTopic = false;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String(".topic"))) {
            // The next heading ends the wanted topic, so of two topics with the same id only the
            // first is shown.
            if (inTopic)
                break;
            bool ok = false;
            // The 6 skips ".topic", so ".topic 0x10" gives 16. A heading without a readable number
            // matches no id, not even 0.
            const uint32_t id = line.mid(6).trimmed().toUInt(&ok, 0);
            inTopic = ok && id == helpId;
            continue;
        }
        // A line starting with ";" is a comment of the text file.
        if (inTopic && !line.startsWith(QLatin1Char(';')))
            lines << line;
    }
    // Blank lines inside the text stay; those before and after it go.
    return lines.join(QLatin1Char('\n')).trimmed();
}

bool ShowContext(const QString& installFolder, int contextId)
{
    const QString page = ContextPage(installFolder, contextId);
    if (page.isEmpty()) {
        const QString index = QDir(installFolder).filePath(QStringLiteral("Docs/index.htm"));
        prompts::Error(QStringLiteral("Cannot open file %1").arg(QDir::toNativeSeparators(index)));
        return false;
    }
    // Without an opener the call fails silently; the message above is only for a missing page.
    if (!Installed())
        return false;
    Installed()(page);
    return true;
}

} // namespace help

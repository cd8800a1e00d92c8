#include "platform/core/Help.h"

#include "platform/core/Prompts.h"
#include "platform/core/Text1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace help {

namespace {
Opener& Installed()
{
    static Opener opener;
    return opener;
}
} // namespace

QString ContextPage(const QString& installFolder, int contextId)
{
    const QDir docs(QDir(installFolder).filePath(QStringLiteral("Docs")));
    if (contextId > 0) {
        const QString page = docs.filePath(QStringLiteral("ctx%1.htm").arg(contextId));
        if (QFileInfo::exists(page))
            return page;
    }
    const QString index = docs.filePath(QStringLiteral("index.htm"));
    return QFileInfo::exists(index) ? index : QString();
}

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
            if (inTopic)
                break;
            bool ok = false;
            const uint32_t id = line.mid(6).trimmed().toUInt(&ok, 0);
            inTopic = ok && id == helpId;
            continue;
        }
        if (inTopic)
            lines << line;
    }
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
    if (!Installed())
        return false;
    Installed()(page);
    return true;
}

} // namespace help

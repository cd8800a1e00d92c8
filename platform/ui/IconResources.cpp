/*
 * Finds icons by number in a mutex-guarded registry that holds registered pictures and also caches
 * those read from the Qt resources.
 */
#include "platform/ui/IconResources.h"

#include <QFile>
#include <QHash>
#include <QIcon>
#include <QMutex>

namespace icons {

namespace {
QMutex g_mutex;
QHash<int, QPixmap>& Registry()
{
    static QHash<int, QPixmap> registry;
    return registry;
}

QPixmap FromResource(int id)
{
    for (const char* ext : {"png", "svg", "ico"}) {
        const QString path = QStringLiteral(":/icons/%1.%2").arg(id).arg(QLatin1String(ext));
        if (QFile::exists(path))
            return QIcon(path).pixmap(16, 16);
    }
    return {};
}
} // namespace

void RegisterIconResource(int id, const QPixmap& pixmap)
{
    QMutexLocker lock(&g_mutex);
    Registry().insert(id, pixmap);
}

// Must not take the lock itself: LoadIconResource does, and the mutex is not recursive.
bool HasIconResource(int id)
{
    return !LoadIconResource(id).isNull();
}

QPixmap LoadIconResource(int id)
{
    QMutexLocker lock(&g_mutex);
    auto it = Registry().constFind(id);
    if (it != Registry().constEnd())
        return *it;
    QPixmap p = FromResource(id);
    // Only hits are cached; a missing number is searched for again on the next call.
    if (!p.isNull())
        Registry().insert(id, p);
    return p;
}

} // namespace icons

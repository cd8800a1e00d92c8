/*
 * Reads the tips into a list, left empty when the file cannot be opened, and wraps tip numbers.
 */
#include "appservices/core/TipsFile.h"

#include "platform/core/Text1252.h"

#include <QFile>

namespace tips {

QStringList ReadTips(const QString& path)
{
    QStringList out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        out << text1252::Decode(line);
    }
    return out;
}

int Wrap(int n, int count)
{
    if (count <= 0)
        return 0;
    // % keeps a negative sign, hence the added count: n 0 of 5 gives -1, then 4, so tip 5.
    const int zeroBased = ((n - 1) % count + count) % count;
    return zeroBased + 1;
}

} // namespace tips

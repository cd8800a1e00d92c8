#pragma once
// Settings of the web engine that must be in place before it starts (the first web page).
#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace webengine {

// The engine runs the renderer of a page that is never shown (the report printer's, the
// pages laid out to PDF) at a lowered priority; on a busy machine such a renderer gets next
// to no time, and a long report takes minutes to print. It keeps the program's priority.
inline void KeepHiddenRenderersAtFullPriority()
{
    static const QByteArray flag = "--disable-renderer-backgrounding";
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.split(' ').contains(flag))
        return;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? flag : flags + ' ' + flag);
}

} // namespace webengine

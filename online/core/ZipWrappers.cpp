#include "online/core/ZipWrappers.h"

#include "online/core/OnlineFlags.h"
#include "platform/core/Zip.h"

namespace {
thread_local QString t_lastError;

void ShowProgress(int percent)
{
    if (ZipProgressSink* sink = g_pZipProgressWnd)
        sink->SetZipProgress(percent);
}

int Finish(const Result& r)
{
    t_lastError = r.ok ? QString() : r.message;
    return r.ok ? 0 : kZipErrorFailed;
}
} // namespace

int ZipFiles(const QString& archivePath, const QString& filePattern, int /*flag*/)
{
    return Finish(ziparchive::AddFiles(archivePath, filePattern, ShowProgress));
}

int UnzipFiles(const QString& archivePath, const QString& memberPattern, const QString& destinationFolder, int /*flag*/)
{
    return Finish(ziparchive::Extract(archivePath, memberPattern, destinationFolder, ShowProgress));
}

QString LastZipError() { return t_lastError; }

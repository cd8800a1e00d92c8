#include "online/core/ZipWrappers.h"

#include "online/core/OnlineFlags.h"
#include "platform/core/Profile.h"
#include "platform/core/Zip.h"

#include <algorithm>

namespace {
thread_local QString t_lastError;

void ShowProgress(int percent)
{
    if (ZipProgressSink* sink = g_pZipProgressWnd)
        sink->SetZipProgress(percent);
}

// The most one extraction may write, in megabytes (profile Settings, MaxExtractMB; 4096 when unset,
// at least 1).
ziparchive::ExtractLimits Limits()
{
    ziparchive::ExtractLimits limits;
    const int mb = Profile::User().GetInt(QStringLiteral("Settings"), QStringLiteral("MaxExtractMB"), int(limits.maxTotalBytes >> 20));
    limits.maxTotalBytes = qint64(std::max(mb, 1)) << 20;
    return limits;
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
    return Finish(ziparchive::Extract(archivePath, memberPattern, destinationFolder, Limits(), ShowProgress));
}

QString LastZipError() { return t_lastError; }

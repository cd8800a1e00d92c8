#include "online/core/ZipWrappers.h"

#include "online/core/OnlineFlags.h"
#include "platform/core/Profile.h"
#include "platform/core/Zip.h"

#include <algorithm>

namespace {
thread_local QString t_lastError;

void ShowProgress(int percent)
{
    ZipProgressCallback(percent);
}


int Finish(const Result& r)
{
    t_lastError = r.ok ? QString() : r.message;
    return r.ok ? 0 : kZipErrorFailed;
}
} // namespace

ziparchive::ExtractLimits ExtractionLimits()
{
    ziparchive::ExtractLimits limits;
    const int mb = Profile::User().GetInt(QStringLiteral("Settings"), QStringLiteral("MaxExtractMB"), int(limits.maxTotalBytes >> 20));
    limits.maxTotalBytes = qint64(std::max(mb, 1)) << 20;
    return limits;
}

int ZipFiles(const QString& archivePath, const QString& filePattern, int /*flag*/)
{
    return Finish(ziparchive::AddFiles(archivePath, filePattern, ShowProgress));
}

int UnzipFiles(const QString& archivePath, const QString& memberPattern, const QString& destinationFolder, int /*flag*/)
{
    return Finish(ziparchive::Extract(archivePath, memberPattern, destinationFolder, ExtractionLimits(), ShowProgress));
}

QString LastZipError() { return t_lastError; }

int ZipEngineOpen(void*)
{
    return 1;
}

int ZipEngineOpenShared() { return 1; }
int ZipEngineCloseShared() { return 1; }
int ZipEngineClose() { return 1; }

int ZipProgressCallback(int percent)
{
    if (ZipProgressSink* sink = g_pZipProgressWnd)
        sink->SetZipProgress(percent);
    return 0;
}

int ZipIgnoreCallback(int) { return 0; }

int UnzipQuestionCallback(int kind)
{
    constexpr int kOk = 1, kCancel = 2, kYes = 6;
    switch (kind) {
    case 8: return kYes;
    case 1: case 7: case 10: return kCancel;
    default: return kOk;
    }
}

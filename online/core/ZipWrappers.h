#pragma once
// What the program's archive extractions share.
#include "platform/core/Zip.h"

// The most one extraction may write (profile Settings, MaxExtractMB; 4096 MB when unset, at
// least 1 MB); also the most an archive download may bring.
ziparchive::ExtractLimits ExtractionLimits();

// Error codes besides 0 (success).
inline constexpr int kZipErrorFailed = 1;

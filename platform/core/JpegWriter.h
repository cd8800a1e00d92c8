#pragma once
// Writes a picture as a JPEG file through libjpeg-turbo, safely (SafeSave).
#include "platform/core/Result.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace jpeg {

inline constexpr int kDefaultQuality = 75;

// The JPEG bytes of an image (empty for a null image).
QByteArray Encode(const QImage& image, int quality = kDefaultQuality);
// Encodes and writes; the result carries the reason of a failure.
Result WriteFile(const QString& path, const QImage& image, int quality = kDefaultQuality);

} // namespace jpeg

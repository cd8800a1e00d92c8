#pragma once
// JPEG pictures through libjpeg-turbo: baseline, quality 75 unless told.
#include "platform/core/Result.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace jpeg {

// The JPEG file image of a picture; empty when it cannot be encoded.
QByteArray Encode(const QImage& image, int quality = 75);

// Encodes and writes through the safe saver; the result carries the reason of a failure.
Result WriteFile(const QString& path, const QImage& image, int quality = 75);

} // namespace jpeg

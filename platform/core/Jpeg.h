#pragma once
// JPEG pictures through libjpeg-turbo: baseline, quality 75 unless told.
#include "platform/core/Result.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace jpeg {

// The JPEG file image of a picture; empty when it cannot be encoded.
QByteArray Encode(const QImage& image, int quality = 75);

// Decodes a JPEG file image (for checks); a null image when it is not one, or when it is
// larger than 16384 pixels a side or 40 megapixels in all.
QImage Decode(const QByteArray& bytes);

// Encodes and writes through the safe saver; the result carries the reason of a failure.
Result WriteFile(const QString& path, const QImage& image, int quality = 75);

} // namespace jpeg

#pragma once
// JPEG pictures through libjpeg-turbo: baseline, quality 75 unless told.
#include <QByteArray>
#include <QImage>

namespace jpeg {

// The JPEG file image of a picture; empty when it cannot be encoded.
QByteArray Encode(const QImage& image, int quality = 75);

// Decodes a JPEG file image (for checks); a null image when it is not one.
QImage Decode(const QByteArray& bytes);

} // namespace jpeg

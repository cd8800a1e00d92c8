#pragma once
// GIF pictures through giflib (the generated pages name their logo and banners .gif).
#include <QByteArray>
#include <QImage>

namespace gif {

// The GIF file image of a picture, its colours reduced to a palette of at most 256;
// empty when it cannot be encoded.
QByteArray Encode(const QImage& image);

} // namespace gif

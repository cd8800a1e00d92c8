/*
 * Encodes a picture as a GIF with a single image, wholly in memory: the picture is reduced to
 * palette indices, the palette becomes the global colour map, and giflib hands its output to
 * Append, which collects it in a byte array.
 */
#include "platform/core/Gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <vector>

namespace gif {

namespace {

// giflib takes a count other than the requested length as a failed write.
int Append(GifFileType* file, const GifByteType* bytes, int length)
{
    static_cast<QByteArray*>(file->UserData)->append(reinterpret_cast<const char*>(bytes), length);
    return length;
}

} // namespace

QByteArray Encode(const QImage& image)
{
    if (image.isNull())
        return {};
    const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    const QList<QRgb> table = indexed.colorTable();
    if (table.isEmpty() || table.size() > 256)
        return {};
    // A GIF palette holds a power of two entries.
    int bits = 1;
    // Five colours give 3 bits and 8 entries, the spare ones black; a single colour still gets 2.
    while ((1 << bits) < table.size())
        ++bits;
    std::vector<GifColorType> colours(size_t(1) << bits, GifColorType{0, 0, 0});
    for (int i = 0; i < table.size(); ++i)
        colours[size_t(i)] = GifColorType{GifByteType(qRed(table[i])), GifByteType(qGreen(table[i])), GifByteType(qBlue(table[i]))};

    QByteArray out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, Append, &error);
    if (!file)
        return {};
    ColorMapObject* map = GifMakeMapObject(int(colours.size()), colours.data());
    bool ok = map && EGifPutScreenDesc(file, indexed.width(), indexed.height(), bits, 0, map) == GIF_OK &&
              EGifPutImageDesc(file, 0, 0, indexed.width(), indexed.height(), false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < indexed.height(); ++y) {
        // giflib wants a writable line, and the image's scan lines may be padded beyond the width.
        std::vector<GifPixelType> line(indexed.constScanLine(y), indexed.constScanLine(y) + indexed.width());
        ok = EGifPutLine(file, line.data(), int(line.size())) == GIF_OK;
    }
    GifFreeMapObject(map);
    // Closed after a failure too, since this frees the handle; it also writes the trailer, so its
    // own failure voids the result.
    if (EGifCloseFile(file, &error) != GIF_OK)
        ok = false;
    return ok ? out : QByteArray();
}

} // namespace gif

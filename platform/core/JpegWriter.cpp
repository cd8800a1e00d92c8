/*
 * Compresses a picture to JPEG in memory and, for WriteFile, saves the result only when there are
 * bytes to save. A null picture gives an empty array, which becomes the failure text.
 */
#include "platform/core/JpegWriter.h"

#include "platform/core/SafeSave.h"

#include <cstdio>
#include <jpeglib.h>

namespace jpeg {

QByteArray Encode(const QImage& image, int quality)
{
    if (image.isNull())
        return {};
    // Matches the three-component RGB input declared below; an alpha channel is dropped.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, so the loop needs no counter of its own.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // Valid only after jpeg_finish_compress, which flushes the last bytes and sets buffer and
    // size. QByteArray copies them, so the buffer can then be freed.
    QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

Result WriteFile(const QString& path, const QImage& image, int quality)
{
    const QByteArray bytes = Encode(image, quality);
    if (bytes.isEmpty())
        return Result::Fail(QStringLiteral("Can't create jpeg image."));
    return safesave::WriteFile(path, bytes);
}

} // namespace jpeg

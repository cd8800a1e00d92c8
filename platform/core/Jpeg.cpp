/*
 * Turns a picture into JPEG bytes in memory, which WriteFile then passes to the safe saver.
 * libjpeg requires that its fatal-error handler never return, so OnError jumps back into Encode,
 * which gives up with an empty array. WriteFile reads that empty array as failure and saves
 * nothing.
 */
#include "platform/core/Jpeg.h"

#include "platform/core/SafeSave.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace jpeg {

namespace {

// base must stay the first member: libjpeg hands back a pointer to it, and OnError casts that to
// the whole struct.
struct ErrorJump {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void OnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

void Silent(j_common_ptr) {}

} // namespace

QByteArray Encode(const QImage& source, int quality)
{
    if (source.isNull())
        return {};
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info{};
    ErrorJump error{};
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = OnError;
    error.base.output_message = Silent;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Set before the first libjpeg call, so that every fatal error has somewhere to land; a jump
    // makes setjmp return 1.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows are padded to 4 bytes (5 pixels take 15 bytes, stored as 16), so each is fetched by
        // number.
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

Result WriteFile(const QString& path, const QImage& image, int quality)
{
    const QByteArray bytes = Encode(image, quality);
    if (bytes.isEmpty())
        return Result::Fail(QStringLiteral("Can't create jpeg image."));
    return safesave::WriteFile(path, bytes);
}

} // namespace jpeg

/*
 * Reads a whole gzip file into memory and inflates it chunk by chunk into the caller's array. The
 * array is cleared at the start and again on a failure during expansion, so a failed call leaves
 * no partial content.
 */
#include "platform/core/Gzip.h"

#include <QFile>
#include <zlib.h>

namespace gzipfile {

Result Expand(const QString& path, QByteArray* out, qint64 maxBytes)
{
    out->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result::Fail(QStringLiteral("%1\nCannot find this file.\nPlease verify that the correct path and file name are given.").arg(path));
    const QByteArray packed = file.readAll();
    if (packed.size() < 2 || uchar(packed[0]) != 0x1F || uchar(packed[1]) != 0x8B)
        return Result::Fail(QStringLiteral("%1 is not a gzip file.").arg(path));
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer and check them.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return Result::Fail(QStringLiteral("%1 could not be expanded.").arg(path));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    z.avail_in = uInt(packed.size());
    char chunk[65536];
    // A file may hold several members one after the other (as `cat a.gz b.gz` makes):
    // each is expanded in turn; anything after the last that is no member refuses the file.
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            out->clear();
            return Result::Fail(QStringLiteral("%1 could not be expanded.").arg(path));
        }
        out->append(chunk, qsizetype(sizeof chunk - z.avail_out));
        // Tested after each chunk, so the array overshoots by less than one chunk before it is
        // cleared; exactly maxBytes still passes. The size counts all members together.
        if (out->size() > maxBytes) {
            inflateEnd(&z);
            out->clear();
            return Result::Fail(QStringLiteral("%1 expands beyond the size allowed.").arg(path));
        }
        if (rc == Z_STREAM_END) {
            if (z.avail_in == 0)
                break;
            if (z.avail_in >= 2 && z.next_in[0] == 0x1F && z.next_in[1] == 0x8B) {
                // The reset keeps next_in and avail_in, so inflating goes on at the next member's
                // header.
                inflateReset(&z);
                continue;
            }
            inflateEnd(&z);
            out->clear();
            return Result::Fail(QStringLiteral("%1 holds bytes after its compressed data.").arg(path));
        }
        // Input is used up and the chunk has room left, so nothing more can come although the
        // stream has not ended. With a full chunk, output may still be pending and the loop goes
        // round again.
        if (z.avail_in == 0 && z.avail_out != 0) {
            inflateEnd(&z);
            out->clear();
            return Result::Fail(QStringLiteral("%1 is cut short.").arg(path));
        }
    }
    inflateEnd(&z);
    return Result::Ok();
}

} // namespace gzipfile

/*
 * Converts between Windows-1252 bytes and QString one character at a time, with one table for
 * 0x80-0x9F serving both directions. An undefined byte becomes the control character of the same
 * number and turns back into that byte, so Decode followed by Encode returns the same bytes. The
 * other way can lose characters, so Unencodable tests text with the encoder that Encode and
 * ToField use.
 */
#include "platform/core/Text1252.h"

#include <QList>

#include <cstring>

namespace {
// Code points of bytes 0x80-0x9F; 0 marks the five undefined bytes (kept as C1 controls).
const char16_t kHigh[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

QChar DecodeByte(unsigned char b)
{
    if (b >= 0x80 && b < 0xA0 && kHigh[b - 0x80])
        return QChar(kHigh[b - 0x80]);
    return QChar(char16_t(b));
}

char EncodeChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return char(u);
    // A zero entry matches only its own control: U+0081 gives 0x81 at i = 1, as U+20AC gives 0x80
    // at i = 0.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u || (!kHigh[i] && u == 0x80 + i))
            return char(0x80 + i);
    return '?';
}
} // namespace

namespace text1252 {

QString FromField(const char* field, std::size_t size)
{
    std::size_t n = 0;
    while (n < size && field[n] != '\0')
        ++n;
    QString out;
    out.reserve(int(n));
    for (std::size_t i = 0; i < n; ++i)
        out.append(DecodeByte(static_cast<unsigned char>(field[i])));
    return out;
}

QString Decode(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char b : bytes)
        out.append(DecodeByte(static_cast<unsigned char>(b)));
    return out;
}

QString Unencodable(const QString& text)
{
    QString out;
    for (const char32_t u : text.toUcs4()) {
        // The range test comes first, as the cast would cut U+10041 down to 'A'; a '?' in the text
        // itself is no failure.
        const bool fits = u < 0x10000 && (EncodeChar(QChar(char16_t(u))) != '?' || u == u'?');
        const QString c = QString::fromUcs4(&u, 1);
        if (!fits && !out.contains(c))
            out += c;
    }
    return out;
}

QByteArray Encode(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text)
        out.append(EncodeChar(c));
    return out;
}

void ToField(const QString& text, char* field, std::size_t size)
{
    if (size == 0)
        return;
    std::memset(field, 0, size);
    const QByteArray bytes = Encode(text);
    // The last byte stays zero from the memset as the terminator: size 8 takes at most 7 bytes.
    const std::size_t n = std::min<std::size_t>(std::size_t(bytes.size()), size - 1);
    std::memcpy(field, bytes.constData(), n);
}

bool IsPrintable(char byte)
{
    const auto b = static_cast<unsigned char>(byte);
    return b >= 0x20 && b != 0x7F && !(b >= 0x80 && b < 0xA0 && !kHigh[b - 0x80]);
}

QString TrimRight(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

} // namespace text1252

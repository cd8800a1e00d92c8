#pragma once
// Windows-1252 text of fixed-width record fields, converted at the edge.
#include <QByteArray>
#include <QString>
#include <cstddef>

namespace text1252 {

// Decodes a NUL-terminated field of at most `size` bytes.
QString FromField(const char* field, std::size_t size);

// Decodes a whole byte string.
QString Decode(const QByteArray& bytes);

// Encodes; characters with no Windows-1252 form become '?'.
QByteArray Encode(const QString& text);

// The characters of `text` that Windows-1252 has no byte for, each once, in their
// order; empty when the text can be stored as it stands.
QString Unencodable(const QString& text);

// The text without the blanks that pad a fixed-width field on the right.
QString TrimRight(QString text);

// A byte that stands for a printable character: no control character (C0, DEL), and none of
// the five bytes Windows-1252 leaves undefined.
bool IsPrintable(char byte);

// Writes text into a fixed field: truncated to size-1 bytes, NUL-terminated,
// the rest of the field zero-filled.
void ToField(const QString& text, char* field, std::size_t size);

} // namespace text1252

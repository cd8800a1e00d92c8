#pragma once
// The binary encodings of chart files: 4-byte ints, floats and colours, 8-byte doubles,
// counts of 2 bytes (or 0xFFFF and 4 bytes), and strings of Windows-1252 bytes after a
// length of 1 byte (or 0xFF and 2 bytes, or 0xFF 0xFFFF and 4 bytes), all little-endian.
// The reader checks every length against what is left, so a short or foreign file stops
// it (Ok() false) instead of reading past the end.
#include <QByteArray>
#include <QString>
#include <cstdint>

class ChartArchiveWriter {
public:
    void Int(int32_t v) { Raw(&v, 4); }
    void UInt(uint32_t v) { Raw(&v, 4); }
    void Float(float v) { Raw(&v, 4); }
    void Double(double v) { Raw(&v, 8); }
    void Byte(uint8_t v) { Raw(&v, 1); }
    void Count(qint64 n);
    void String(const QString& text);
    void Bytes(const QByteArray& bytes) { m_bytes.append(bytes); }

    const QByteArray& Data() const { return m_bytes; }

private:
    void Raw(const void* p, int n) { m_bytes.append(static_cast<const char*>(p), n); }
    QByteArray m_bytes;
};

class ChartArchiveReader {
public:
    explicit ChartArchiveReader(const QByteArray& bytes) : m_bytes(bytes) {}

    int32_t Int();
    uint32_t UInt();
    float Float();
    double Double();
    uint8_t Byte();
    // A count of elements of at least `elementSize` bytes each: more than the bytes left
    // can hold fails the reader and gives 0.
    qint64 Count(qint64 elementSize);
    QString String();

    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }
    bool AtEnd() const { return m_pos >= m_bytes.size(); }
    qint64 Position() const { return m_pos; }
    qint64 Left() const { return m_bytes.size() - m_pos; }

private:
    bool Take(void* out, int n);
    QByteArray m_bytes;
    qint64 m_pos = 0;
    bool m_ok = true;
};

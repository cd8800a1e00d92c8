#pragma once
// The little archive of chart records: 32-bit little-endian integers, 8-byte doubles and
// strings in Windows-1252 behind a length of 1 byte (or 0xFF then 2 bytes, or 0xFF 0xFFFF
// then 4 bytes). The reader checks every length against what is left.
#include <QByteArray>
#include <QString>
#include <cstdint>

class ArchiveWriter {
public:
    void Dword(uint32_t value);
    void Int(int32_t value) { Dword(uint32_t(value)); }
    void Double(double value);
    void String(const QString& text);
    const QByteArray& Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

class ArchiveReader {
public:
    explicit ArchiveReader(const QByteArray& bytes) : m_bytes(bytes) {}
    uint32_t Dword();
    int32_t Int() { return int32_t(Dword()); }
    double Double();
    QString String();
    // False once a read went past the end; every later read gives 0 or empty.
    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_pos >= m_bytes.size(); }

private:
    bool Take(void* out, qsizetype size);

    QByteArray m_bytes;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

#pragma once
// The binary encodings of chart files: 4-byte ints, floats and colours, 8-byte doubles,
// counts of 2 bytes (or 0xFFFF and 4 bytes), and strings of Windows-1252 bytes after a
// length of 1 byte (or 0xFF and 2 bytes, or 0xFF 0xFFFF and 4 bytes), all little-endian.
// The reader checks every length against what is left, so a short or foreign file stops
// it (Ok() false) instead of reading past the end.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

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

// One routine per record for both directions: storing writes each field as it stands,
// loading sets it from the file, so a record's layout is written down once, in order.
// Storing never changes a field (records passed in as const may be cast for it).
class ChartArchive {
public:
    explicit ChartArchive(ChartArchiveWriter& out) : m_out(&out) {}
    explicit ChartArchive(ChartArchiveReader& in) : m_in(&in) {}

    bool IsStoring() const { return m_out != nullptr; }
    bool Ok() const { return m_out || m_in->Ok(); }

    void Int(int32_t& v) { m_out ? m_out->Int(v) : void(v = m_in->Int()); }
    void UInt(uint32_t& v) { m_out ? m_out->UInt(v) : void(v = m_in->UInt()); }
    void Float(float& v) { m_out ? m_out->Float(v) : void(v = m_in->Float()); }
    void Double(double& v) { m_out ? m_out->Double(v) : void(v = m_in->Double()); }
    void String(QString& v) { m_out ? m_out->String(v) : void(v = m_in->String()); }
    // A flag as a 4-byte int; any value but 0 loads as set.
    void Bool(bool& v);
    template <size_t N> void Ints(int32_t (&v)[N])
    {
        for (int32_t& x : v)
            Int(x);
    }
    // Counted lists.
    void Doubles(std::vector<double>& v);
    void Strings(QStringList& v);

private:
    ChartArchiveWriter* m_out = nullptr;
    ChartArchiveReader* m_in = nullptr;
};

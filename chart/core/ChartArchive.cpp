#include "chart/core/ChartArchive.h"

#include "platform/core/Text1252.h"

#include <QtEndian>
#include <cstring>

void ArchiveWriter::Dword(uint32_t value)
{
    const uint32_t le = qToLittleEndian(value);
    m_bytes.append(reinterpret_cast<const char*>(&le), 4);
}

void ArchiveWriter::Double(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    const uint64_t le = qToLittleEndian(bits);
    m_bytes.append(reinterpret_cast<const char*>(&le), 8);
}

void ArchiveWriter::String(const QString& text)
{
    const QByteArray bytes = text1252::Encode(text);
    const qsizetype n = bytes.size();
    if (n < 0xFF) {
        m_bytes.append(char(n));
    } else if (n < 0xFFFF) {
        m_bytes.append(char(0xFF));
        const uint16_t le = qToLittleEndian(uint16_t(n));
        m_bytes.append(reinterpret_cast<const char*>(&le), 2);
    } else {
        m_bytes.append(char(0xFF));
        m_bytes.append(char(0xFF));
        m_bytes.append(char(0xFF));
        Dword(uint32_t(n));
    }
    m_bytes.append(bytes);
}

bool ArchiveReader::Take(void* out, qsizetype size)
{
    if (!m_ok || size < 0 || m_bytes.size() - m_pos < size) {
        m_ok = false;
        std::memset(out, 0, size_t(size > 0 ? size : 0));
        return false;
    }
    std::memcpy(out, m_bytes.constData() + m_pos, size_t(size));
    m_pos += size;
    return true;
}

uint32_t ArchiveReader::Dword()
{
    uint32_t v = 0;
    Take(&v, 4);
    return qFromLittleEndian(v);
}

double ArchiveReader::Double()
{
    uint64_t bits = 0;
    Take(&bits, 8);
    bits = qFromLittleEndian(bits);
    double v = 0.0;
    std::memcpy(&v, &bits, 8);
    return v;
}

QString ArchiveReader::String()
{
    uint8_t b = 0;
    Take(&b, 1);
    qsizetype n = b;
    if (b == 0xFF) {
        uint16_t w = 0;
        Take(&w, 2);
        n = qFromLittleEndian(w);
        if (n == 0xFFFF)
            n = qsizetype(Dword());
    }
    if (!m_ok || n > m_bytes.size() - m_pos) {
        m_ok = false;
        return {};
    }
    const QByteArray bytes = m_bytes.mid(m_pos, n);
    m_pos += n;
    return text1252::Decode(bytes);
}

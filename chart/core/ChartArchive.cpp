/*
 * Encodes and decodes the basic values of chart records. The reader's first failure is latched:
 * from then on numbers come back as zero, counts as 0 and strings empty, so a caller can read a
 * run of fields and test Ok() once. Values are copied as they lie in memory, so the byte order is
 * the machine's.
 */
#include "chart/core/ChartArchive.h"

#include "platform/core/Text1252.h"

#include <cstring>

void ChartArchiveWriter::Count(qint64 n)
{
    // 65534 still fits the short form; 65535 is the escape mark itself and must take the long one.
    if (n < 0xFFFF) {
        const uint16_t small = uint16_t(n);
        Raw(&small, 2);
        return;
    }
    const uint16_t escape = 0xFFFF;
    Raw(&escape, 2);
    UInt(uint32_t(n));
}

void ChartArchiveWriter::String(const QString& text)
{
    const QByteArray bytes = text1252::Encode(text);
    const qint64 n = bytes.size();
    // The length counts encoded bytes, not characters: 254 takes one length byte, 255 takes three,
    // and 65534 or more takes seven.
    if (n < 0xFF) {
        Byte(uint8_t(n));
    } else if (n < 0xFFFE) {
        Byte(0xFF);
        const uint16_t mid = uint16_t(n);
        Raw(&mid, 2);
    } else {
        Byte(0xFF);
        const uint16_t escape = 0xFFFF;
        Raw(&escape, 2);
        UInt(uint32_t(n));
    }
    m_bytes.append(bytes);
}

bool ChartArchiveReader::Take(void* out, int n)
{
    if (!m_ok || Left() < n) {
        m_ok = false;
        // Callers pass uninitialised variables, so a failed read must still fill them.
        std::memset(out, 0, size_t(n));
        return false;
    }
    std::memcpy(out, m_bytes.constData() + m_pos, size_t(n));
    m_pos += n;
    return true;
}

int32_t ChartArchiveReader::Int()
{
    int32_t v;
    Take(&v, 4);
    return v;
}

uint32_t ChartArchiveReader::UInt()
{
    uint32_t v;
    Take(&v, 4);
    return v;
}

float ChartArchiveReader::Float()
{
    float v;
    Take(&v, 4);
    return v;
}

double ChartArchiveReader::Double()
{
    double v;
    Take(&v, 8);
    return v;
}

uint8_t ChartArchiveReader::Byte()
{
    uint8_t v;
    Take(&v, 1);
    return v;
}

qint64 ChartArchiveReader::Count(qint64 elementSize)
{
    uint16_t small;
    Take(&small, 2);
    qint64 n = small;
    if (small == 0xFFFF)
        n = UInt();
    // Callers size their lists by this result, so a false count has to fail before anything is
    // allocated.
    if (!m_ok || n * std::max<qint64>(elementSize, 1) > Left()) {
        m_ok = false;
        return 0;
    }
    return n;
}

QString ChartArchiveReader::String()
{
    qint64 n = Byte();
    if (n == 0xFF) {
        uint16_t mid;
        Take(&mid, 2);
        n = mid;
        if (mid == 0xFFFF)
            n = UInt();
    }
    if (!m_ok || n > Left()) {
        m_ok = false;
        return {};
    }
    const QByteArray bytes = m_bytes.mid(m_pos, n);
    m_pos += n;
    return text1252::Decode(bytes);
}

void ChartArchive::Bool(bool& v)
{
    // When storing, Int leaves n alone and the flag gets its own value back.
    int32_t n = v ? 1 : 0;
    Int(n);
    v = n != 0;
}

void ChartArchive::Doubles(std::vector<double>& v)
{
    if (m_out) {
        m_out->Count(qint64(v.size()));
        for (double d : v)
            m_out->Double(d);
        return;
    }
    v.assign(size_t(m_in->Count(8)), 0.0);
    for (double& d : v)
        d = m_in->Double();
}

void ChartArchive::Strings(QStringList& v)
{
    if (m_out) {
        m_out->Count(v.size());
        for (const QString& s : v)
            m_out->String(s);
        return;
    }
    v.clear();
    const qint64 n = m_in->Count(1);
    for (qint64 i = 0; i < n && m_in->Ok(); ++i)
        v.append(m_in->String());
}

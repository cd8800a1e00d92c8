#pragma once
// The comma-separated fields of a tagged portfolio line (port2.ini and the tag files the
// importers read): quoted texts may hold commas, and fields are read in order like a
// conversion list.
#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

namespace portfolio::fields {

struct Field {
    QByteArray text;
    bool quoted = false;
};

inline std::vector<Field> SplitFields(const QByteArray& s)
{
    std::vector<Field> out;
    const char* const d = s.constData();
    const qsizetype n = s.size();
    // The characters of [from, to) but the double quotes, which a field never keeps.
    const auto addUnquoted = [d](QByteArray& text, qsizetype from, qsizetype to) {
        while (from < to) {
            const void* quote = std::memchr(d + from, '"', std::size_t(to - from));
            const qsizetype stop = quote ? static_cast<const char*>(quote) - d : to;
            text.append(d + from, stop - from);
            from = stop + 1;
        }
    };
    qsizetype i = 0;
    for (;;) {
        Field f;
        while (i < n && (d[i] == ' ' || d[i] == '\t'))
            ++i;
        if (i < n && d[i] == '"') {
            f.quoted = true;
            ++i;
            // Up to the closing quote; a doubled quote is one quote of the text.
            while (i < n) {
                const void* quote = std::memchr(d + i, '"', std::size_t(n - i));
                const qsizetype at = quote ? static_cast<const char*>(quote) - d : n;
                f.text.append(d + i, at - i);
                i = at + 1;
                if (at + 1 < n && d[at + 1] == '"') {
                    f.text += '"';
                    ++i;
                    continue;
                }
                break;
            }
            i = std::min(i, n);
        }
        // Up to the comma; anything between a closing quote and the comma belongs to the field too.
        const void* comma = std::memchr(d + i, ',', std::size_t(n - i));
        const qsizetype end = comma ? static_cast<const char*>(comma) - d : n;
        addUnquoted(f.text, i, end);
        i = end;
        out.push_back(std::move(f));
        if (i >= n)
            break;
        ++i;  // the comma
    }
    return out;
}

// Reads fields in order like a scanf conversion list: the first field that does not
// convert stops the scan, leaving the later fields at their defaults.
class FieldScanner {
public:
    explicit FieldScanner(const QByteArray& rest) : m_fields(SplitFields(rest)) {}

    bool Int(int32_t& out)
    {
        int64_t v = 0;
        if (!Number(v))
            return false;
        out = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    bool Double(double& out) { return Number(out); }
    bool Float(float& out)
    {
        double v = 0.0;
        if (!Number(v))
            return false;
        out = static_cast<float>(v);
        return true;
    }
    bool Text(char* field, std::size_t size)
    {
        if (!m_ok || m_next >= m_fields.size())
            return Stop();
        const Field& f = m_fields[m_next++];
        if (f.text.isEmpty() && !f.quoted)
            return Stop();
        const std::size_t len = std::min<std::size_t>(static_cast<std::size_t>(f.text.size()), size - 1);
        std::memset(field, 0, size);
        std::memcpy(field, f.text.constData(), len);
        return true;
    }

    // Every field of the line was converted, and nothing was left over.
    bool Done() const { return m_ok && m_next == m_fields.size(); }

private:
    bool Stop()
    {
        m_ok = false;
        return false;
    }
    template <typename T>
    bool Number(T& out)
    {
        if (!m_ok || m_next >= m_fields.size())
            return Stop();
        const QByteArray text = m_fields[m_next++].text.trimmed();
        const char* b = text.constData();
        const char* e = b + text.size();
        if (b != e && *b == '+')
            ++b;
        T v{};
        const auto r = std::from_chars(b, e, v);
        if (r.ec != std::errc())
            return Stop();
        out = v;
        if (r.ptr != e)
            m_ok = false;  // a number followed by something else ends the line's scan
        return true;
    }

    std::vector<Field> m_fields;
    std::size_t m_next = 0;
    bool m_ok = true;
};

} // namespace portfolio::fields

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
    int i = 0;
    const int n = s.size();
    for (;;) {
        Field f;
        while (i < n && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        if (i < n && s[i] == '"') {
            f.quoted = true;
            ++i;
            while (i < n) {
                if (s[i] == '"') {
                    if (i + 1 < n && s[i + 1] == '"') {
                        f.text += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                f.text += s[i++];
            }
            // Anything between the closing quote and the comma belongs to the field too.
            while (i < n && s[i] != ',') {
                if (s[i] != '"')
                    f.text += s[i];
                ++i;
            }
        } else {
            while (i < n && s[i] != ',') {
                if (s[i] != '"')
                    f.text += s[i];
                ++i;
            }
        }
        out.push_back(f);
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

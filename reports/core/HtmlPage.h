#pragma once
// The one writer of generated pages. A page is built whole in memory and written in one
// piece. Markup the program writes itself goes in through Markup() (string literals only);
// every text taken from a data file goes through Text(), which escapes it; the few texts
// that hold HTML by design (business descriptions, commentaries, supplements) go through
// TrustedHtml(), the one way round the escaping. Numbers are printed in the C locale, every
// figure rounded once by the program's rounding.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <concepts>
#include <cstdint>

struct CompanyRecord;

// How one figure of a page is laid out: "%<width>.<places>f" between literal texts ("%%" is a
// '%'), as printf lays it out; the width may be left out, the places may not. Taken from
// literals only and read when the page writer is compiled: any other layout does not compile.
class FigureFormat {
public:
    template <std::size_t N>
    consteval FigureFormat(const char (&format)[N]) : m_format(format), m_length(int(N - 1))
    {
        int at = 0;
        for (; at < m_length; ++at) {
            if (format[at] != '%')
                continue;
            if (at + 1 < m_length && format[at + 1] == '%') {
                ++at;
                continue;
            }
            break;
        }
        if (at == m_length)
            NotAFigureLayout();
        m_start = at++;
        for (; at < m_length && format[at] >= '0' && format[at] <= '9'; ++at)
            m_width = m_width * 10 + (format[at] - '0');
        if (at == m_length || format[at] != '.')
            NotAFigureLayout();
        const int placesAt = ++at;
        for (; at < m_length && format[at] >= '0' && format[at] <= '9'; ++at)
            m_places = m_places * 10 + (format[at] - '0');
        if (at == placesAt || at == m_length || format[at] != 'f' || m_width > 64 || m_places > 15)
            NotAFigureLayout();
        m_end = ++at;
        for (; at < m_length; ++at) {
            if (format[at] != '%')
                continue;
            if (at + 1 == m_length || format[at + 1] != '%')
                NotAFigureLayout();
            ++at;
        }
    }

    int Width() const { return m_width; }
    int Places() const { return m_places; }
    // The literal texts before and after the figure, "%%" still doubled.
    QLatin1String Before() const { return QLatin1String(m_format, m_start); }
    QLatin1String After() const { return QLatin1String(m_format + m_end, m_length - m_end); }

private:
    // Not constexpr: reaching it makes a bad layout a compile error.
    static void NotAFigureLayout();

    const char* m_format;
    int m_length;
    int m_start = 0, m_end = 0, m_width = 0, m_places = 0;
};

class HtmlPage {
public:
    // Heads of the pages: the on-screen head and the head of pages sent to the printer.
    enum class Head { Screen, Print };

    void Clear() { m_text.clear(); }
    const QString& Str() const { return m_text; }
    bool IsEmpty() const { return m_text.isEmpty(); }

    // Program markup. Only literals: a text from a file cannot get here by mistake.
    template <std::size_t N>
    HtmlPage& Markup(const char (&literal)[N])
    {
        m_text += QLatin1String(literal, qsizetype(N - 1));
        return *this;
    }
    // A text from a data file, escaped (&, <, >, " and every character past ASCII).
    HtmlPage& Text(const QString& text);
    // A text that holds HTML by design: written as it stands (non-ASCII as entities).
    HtmlPage& TrustedHtml(const QString& html);
    // Markup built by another page writer of this program (a nested table, the footer).
    HtmlPage& Append(const HtmlPage& other);

    // A figure, rounded once by the program's rounding at the layout's places (half away from
    // zero, no "-" on one that rounds to 0) and laid out as printf would, C locale whatever the
    // user's. A double is the figure it holds, read to 15 digits (634.125 is 634.13 at 2 places);
    // a float the decimal it stands for (92.85f is 92.9 at 1 place, not the 92.8 its widened
    // 92.84999847 gives), as the lists show them.
    HtmlPage& Number(const FigureFormat& format, double value);
    HtmlPage& Number(const FigureFormat& format, float value);
    // Whole numbers, printf-style with exactly one argument.
    template <std::size_t N>
    HtmlPage& Integer(const char (&format)[N], long long value) { return AppendInteger(format, value); }

    // A float cell value, or `missingMark` when the value is missing (-9999.0, or any
    // value whose integer part is -9999).
    template <std::size_t M>
    HtmlPage& Value(const FigureFormat& format, float value, const char (&missingMark)[M])
    {
        return IsMissingCell(value) ? Markup(missingMark) : Number(format, value);
    }
    template <std::size_t N, std::size_t M, std::integral I>
    HtmlPage& Value(const char (&format)[N], I value, const char (&missingMark)[M])
    {
        return value == -9999 ? Markup(missingMark) : AppendInteger(format, value);
    }

    // The missing rule of the page cells: -9999 exactly, or an integer part of -9999.
    static bool IsMissingCell(float value);

    // Empties the page and writes one of the two heads (up to and including "</head>").
    void WriteHeader(Head head = Head::Screen);
    // The common footer: rule, legal notice, closing of the body and the document.
    static HtmlPage Footer();
    // The page bytes as written to disk (ASCII: everything else is an entity).
    QByteArray Bytes() const { return m_text.toLatin1(); }

private:
    void AppendLiteral(QLatin1String text);
    HtmlPage& AppendInteger(const char* format, long long value);
    QString m_text;
};

// The same head writer under the name the page writers use.
void WriteHtmlHeader(HtmlPage& page);
// The print head of the Report Generator's sections.
void WritePrintHtmlHeader(HtmlPage& page);

// A company as the headings of its pages name it.
struct PageCompany {
    QString name;
    QString exchange;
    QString ticker;
};
// The name and ticker without their trailing blanks, and the exchange code the company list
// shows (ShownExchangeCode), so that every window names the same exchange.
PageCompany PageCompanyOf(const CompanyRecord& record);

// "name &#151; exchange - ticker", escaped: the company line of every heading.
void WriteCompanyLine(HtmlPage& page, const PageCompany& company);

// The title block's heading: logo, then the company line.
void WriteTitleLine(HtmlPage& page, const PageCompany& company);

// The whole title block of a company page: body tag, the title line, the data date
// ("Data as of %m/%d/%y", right-aligned), the teal rule and the centred section heading.
void WriteTitleBlock(HtmlPage& page, const PageCompany& company, const QDate& dataDate, const QString& sectionTitle);

// The publisher's legal notice of the footer.
QString LegalNotice();

#pragma once
// The one writer of generated pages. A page is built whole in memory and written in one
// piece. Markup the program writes itself goes in through Markup() (string literals only);
// every text taken from a data file goes through Text(), which escapes it; the few texts
// that hold HTML by design (business descriptions, commentaries, supplements) go through
// TrustedHtml(), the one way round the escaping. Numbers are printed in the C locale.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstdint>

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

    // Numbers, printf-style with exactly one argument, C locale whatever the user's.
    template <std::size_t N>
    HtmlPage& Number(const char (&format)[N], double value) { return AppendNumber(format, value); }
    template <std::size_t N>
    HtmlPage& Integer(const char (&format)[N], long long value) { return AppendInteger(format, value); }

    // A float cell value, or `missingMark` when the value is missing (-9999.0, or any
    // value whose integer part is -9999).
    template <std::size_t N, std::size_t M>
    HtmlPage& Value(const char (&format)[N], float value, const char (&missingMark)[M])
    {
        return IsMissingCell(value) ? Markup(missingMark) : AppendNumber(format, value);
    }
    template <std::size_t N, std::size_t M>
    HtmlPage& Value(const char (&format)[N], int32_t value, const char (&missingMark)[M])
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
    HtmlPage& AppendNumber(const char* format, double value);
    HtmlPage& AppendInteger(const char* format, long long value);
    QString m_text;
};

// The same head writer under the name the page writers use.
void WriteHtmlHeader(HtmlPage& page);
// The print head of the Report Generator's sections.
void WritePrintHtmlHeader(HtmlPage& page);

// The title block's heading: logo, then name, exchange code and ticker (escaped).
void WriteTitleLine(HtmlPage& page, const QString& name, const QString& exchange, const QString& ticker);

// The whole title block of a company page: body tag, the title line, the data date
// ("Data as of %m/%d/%y", right-aligned), the teal rule and the centred section heading.
void WriteTitleBlock(HtmlPage& page, const QString& name, const QString& exchange, const QString& ticker,
                     const QDate& dataDate, const QString& sectionTitle);

// The publisher's legal notice of the footer.
QString LegalNotice();

/*
 * Builds whole HTML pages in memory, appending markup, text and figures to one string. The pieces
 * go in a fixed order: the head writer empties the page and writes the style sheet for screen or
 * print, the title block opens the body, the page's own content follows, and the footer closes the
 * body and the document. Text from data files passes through an entity writer that leaves only
 * ASCII, so the string can later be turned into bytes without loss.
 */
#include "reports/core/HtmlPage.h"

#include "companydb/core/CellFormat.h"
#include "companydb/core/CompanyRecord.h"
#include "platform/core/Rounding.h"
#include "platform/core/Text1252.h"

#include <cmath>

namespace {

struct StyleRule {
    const char* selector;
    int points;
    const char* weight; // null: no weight declared
    const char* style;
    const char* colour;
};

void AppendRule(QString& out, const StyleRule& r)
{
    out += QLatin1String(r.selector) + QLatin1String("\n{\n");
    out += QLatin1String("font-family : Arial;\n");
    out += QStringLiteral("font-size : %1pt;\n").arg(r.points);
    // With no weight the declaration is left out altogether, so big.i takes the weight of the text
    // around it and comes out bold inside a TH, for example.
    if (r.weight)
        out += QLatin1String("font-weight : ") + QLatin1String(r.weight) + QLatin1String(";\n");
    out += QLatin1String("font-style : ") + QLatin1String(r.style) + QLatin1String(";\n");
    out += QLatin1String("color : ") + QLatin1String(r.colour) + QLatin1String(";\n}\n");
}

constexpr StyleRule kScreenRules[] = {
    {"H1", 12, "normal", "normal", "Black"},
    {"H6", 7, "normal", "normal", "Black"},
    {"TD, TR, TABLE", 10, "normal", "normal", "Black"},
    {"TH", 10, "bold", "normal", "black"},
    {"TH.b", 10, "bold", "normal", "black"},
    {"P", 10, "normal", "normal", "Black"},
    {"big.i", 10, nullptr, "italic", "Black"},
    {"big.b", 10, "bold", "normal", "Black"},
};

constexpr StyleRule kPrintRules[] = {
    {"H1", 12, "normal", "normal", "Black"},
    {"H6", 7, "normal", "normal", "Black"},
    {"H4", 8, "normal", "normal", "Black"},
    {"TD, TR, TABLE", 8, "normal", "normal", "Black"},
    {"TH", 8, "bold", "normal", "black"},
    {"TH.b", 8, "bold", "normal", "black"},
    {"P.b", 10, "bold", "normal", "Black"},
    {"P", 8, "normal", "normal", "Black"},
    {"big.i", 8, nullptr, "italic", "Black"},
    {"big.b", 8, "bold", "normal", "Black"},
};

// Characters past ASCII become numeric entities, so a page reads the same whatever
// encoding the browser assumes.
void AppendEntities(QString& out, const QString& text, bool escapeMarkup)
{
    out.reserve(out.size() + text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // With escaping off, '&' and '<' stay as they are, so tags and entities already in the
        // text keep working; characters past ASCII are still converted below.
        if (escapeMarkup) {
            switch (u) {
            case '&': out += QLatin1String("&amp;"); continue;
            case '<': out += QLatin1String("&lt;"); continue;
            case '>': out += QLatin1String("&gt;"); continue;
            case '"': out += QLatin1String("&quot;"); continue;
            default: break;
            }
        }
        if (u < 0x80) {
            out += c;
            continue;
        }
        char32_t code = u;
        // A character above U+FFFF takes two UTF-16 units but must become one entity: D83D DE00
        // gives the single number 128512. The extra step keeps the second unit from being written
        // again.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text[i + 1]);
            ++i;
        }
        out += QStringLiteral("&#%1;").arg(uint(code));
    }
}

} // namespace

HtmlPage& HtmlPage::Text(const QString& text)
{
    AppendEntities(m_text, text, true);
    return *this;
}

HtmlPage& HtmlPage::TrustedHtml(const QString& html)
{
    AppendEntities(m_text, html, false);
    return *this;
}

HtmlPage& HtmlPage::Append(const HtmlPage& other)
{
    m_text += other.m_text;
    return *this;
}

// FigureFormat keeps "%%" doubled in the texts around the figure: for "%.1f%%" the text after it
// is "%%", and one sign reaches the page. The skip relies on FigureFormat refusing a lone '%',
// which would otherwise swallow the character after it.
void HtmlPage::AppendLiteral(QLatin1String text)
{
    for (qsizetype at = 0; at < text.size(); ++at) {
        m_text += text[at];
        // "%%" is one '%'.
        if (text[at] == QLatin1Char('%'))
            ++at;
    }
}

HtmlPage& HtmlPage::Number(const FigureFormat& format, double value)
{
    AppendLiteral(format.Before());
    const QString digits = rounding::Fixed(value, format.Places());
    // The width is filled after rounding, because rounding can change the length: 9.96 under
    // "%5.1f" becomes "10.0" and gets one blank in front. A figure longer than the width is
    // written in full.
    if (digits.size() < format.Width())
        m_text += QString(format.Width() - digits.size(), QLatin1Char(' '));
    m_text += digits;
    AppendLiteral(format.After());
    return *this;
}

HtmlPage& HtmlPage::Number(const FigureFormat& format, float value)
{
    return Number(format, rounding::FloatFigure(value));
}

// The value is passed on as an int, so the format needs an int conversion such as %d or %02d.
HtmlPage& HtmlPage::AppendInteger(const char* format, long long value)
{
    m_text += QString::asprintf(format, int(value));
    return *this;
}

// NaN equals nothing, so it needs its own test. Truncation drops the fraction: -9999.4 counts as
// missing, while -9998.7 becomes -9998 and is printed as a figure.
bool HtmlPage::IsMissingCell(float value)
{
    if (std::isnan(value))
        return true;
    return value == -9999.0f || std::trunc(double(value)) == -9999.0;
}

void HtmlPage::WriteHeader(Head head)
{
    m_text.clear();
    m_text += QLatin1String("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n<html>\n<head>\n");
    m_text += QLatin1String("<title>Untitled</title>\n");
    m_text += QLatin1String("<STYLE TYPE=\"text/css\">\n<!--\n");
    if (head == Head::Screen) {
        for (const StyleRule& r : kScreenRules)
            AppendRule(m_text, r);
    } else {
        for (const StyleRule& r : kPrintRules)
            AppendRule(m_text, r);
    }
    m_text += QLatin1String("-->\n</STYLE>\n</head>\n");
}

QString LegalNotice()
{
    return QStringLiteral(
        "&copy; Marrowby Publishing, Inc. All rights reserved. Factual material is obtained from sources believed "
        "to be reliable and is provided without warranties of any kind. THE PUBLISHER IS NOT RESPONSIBLE FOR ANY "
        "ERRORS OR OMISSIONS HEREIN. This publication is strictly for each subscriber's own, non-commercial, internal "
        "use. No part of it may be reproduced, resold, stored or transmitted in any printed, electronic or other form, "
        "or used for generating or marketing any printed or electronic publication, service or product.");
}

HtmlPage HtmlPage::Footer()
{
    HtmlPage footer;
    footer.m_text = QLatin1String("<p>\n<hr size=\"5\" color=\"#008080\">\n<p>\n"
                                  "<table width=\"600\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" align=\"center\" "
                                  "valign=\"TOP\" bgcolor=\"White\">\n<tr><td><h6>");
    footer.m_text += LegalNotice();
    footer.m_text += QLatin1String("</h6></td></tr>\n</table>\n</body>\n</html>\n");
    return footer;
}

void WriteHtmlHeader(HtmlPage& page) { page.WriteHeader(HtmlPage::Head::Screen); }
void WritePrintHtmlHeader(HtmlPage& page) { page.WriteHeader(HtmlPage::Head::Print); }

PageCompany PageCompanyOf(const CompanyRecord& record)
{
    return {text1252::TrimRight(CompanyRecord::Text(record.name)), text1252::TrimRight(ShownExchangeCode(record)),
            text1252::TrimRight(CompanyRecord::Text(record.ticker))};
}

void WriteCompanyLine(HtmlPage& page, const PageCompany& company)
{
    page.Text(company.name).Markup(" &#151; ").Text(company.exchange).Markup(" - ").Text(company.ticker);
}

// The picture's address has no folder, so the browser looks for it beside the page.
// pagefiles::WriteFile has it drawn there when it saves an HTML page, so the name must match the
// one in PictureNames.
void WriteTitleLine(HtmlPage& page, const PageCompany& company)
{
    page.Markup("<h1><img src=\"kw_logo.gif\" border=0 alt=\"\">\n");
    WriteCompanyLine(page, company);
    page.Markup("</h1>\n");
}

void WriteTitleBlock(HtmlPage& page, const PageCompany& company, const QDate& dataDate, const QString& sectionTitle)
{
    page.Markup("<body bgcolor=\"white\">\n");
    WriteTitleLine(page, company);
    page.Markup("<div align=\"right\"> Data as of ");
    // Each part has two digits: 5 March 2004 prints as 03/05/04, the year being reduced to 4 and
    // padded again.
    page.Integer("%02d", dataDate.month()).Markup("/").Integer("%02d", dataDate.day()).Markup("/").Integer("%02d", dataDate.year() % 100);
    page.Markup("\n<hr size=\"5\" color=\"#008080\">\n<h3 align=center>").Text(sectionTitle).Markup("</h3>\n<p>");
}

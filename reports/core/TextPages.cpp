/*
 * Builds the two text pages of a company, commentary and supplement, as complete HTML documents
 * held in memory. Both builders take the same path: look up the company's stored text by id, cut
 * and decode it, strip the id it starts with, then set it between a shared head, a title line and
 * the common footer. A text that cannot be found does not stop a page, since a fixed sentence
 * takes its place. The functions share no state, so they can be called in any order.
 */
#include "reports/core/TextPages.h"

#include "companydb/core/CompanyRecord.h"
#include "companydb/core/DataTable.h"
#include "platform/core/Text1252.h"

#include <cstdlib>

namespace textpages {

namespace {

void TextTitleLine(HtmlPage& p, const CompanyRecord& r)
{
    WriteTitleLine(p, PageCompanyOf(r));
}


// Everything up to the closing head tag comes from here, so the caller has to open the body
// itself. The flag changes the title alone; the styles are the same for both pages.
void TextHead(HtmlPage& p, bool supplement)
{
    p.Markup("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n<html>\n<head>\n");
    if (supplement)
        p.Markup("<title>Supplement</title>\n");
    else
        p.Markup("<title>Commentary</title>\n");
    p.Markup("<STYLE TYPE=\"text/css\">\n<!--\n"
             "H1\n{\nfont-family : Arial;\nfont-size : 14pt;\nfont-weight : normal;\nfont-style : normal;\ncolor : black;\n}\n"
             "H6\n{\nfont-family : Arial;\nfont-size : 7pt;\nfont-weight : normal;\nfont-style : normal;\ncolor : black;\n}\n"
             "TD, TR, TABLE\n{\nfont-family : Arial;\nfont-size : 10pt;\nfont-weight : normal;\nfont-style : normal;\ncolor : black;\n}\n"
             "big.i\n{\nfont-family : Arial;\nfont-size : 10pt;\nfont-style : italic;\ncolor : black;\n}\n"
             "big.b\n{\nfont-family : Arial;\nfont-size : 10pt;\nfont-weight : bold;\nfont-style : normal;\ncolor : black;\n}\n"
             "TH\n{\nfont-family : Arial;\nfont-size : 10pt;\nfont-weight : bold;\nfont-style : normal;\ncolor : black;\n}\n"
             "P\n{\nfont-family : Arial;\nfont-size : 10pt;\nfont-weight : normal;\nfont-style : normal;\ncolor : black;\n}\n"
             "-->\n</style>\n</head>\n");
}

} // namespace

// For id 123, "123 Steel maker." gives "Steel maker.". The search for the blank starts behind the
// id's last digit, so blanks in front of the id do not count.
QString RemoveLeadingId(const QString& text, int32_t id)
{
    const QString key = QString::number(id);
    const qsizetype at = text.indexOf(key);
    if (at < 0 || at > 9)
        return text;
    const qsizetype blank = text.indexOf(QLatin1Char(' '), at + key.size());
    if (blank < 0)
        return text;
    return text.mid(blank + 1);
}

std::optional<QString> LookupText(const QString& dataFolder, const QString& tableName, int32_t id)
{
    TextTable table;
    if (!table.Open(dataFolder, tableName))
        return std::nullopt;
    QByteArray bytes;
    if (!table.ReadText(id, &bytes))
        return std::nullopt;
    // The text ends at its first NUL; cutting before decoding keeps whatever bytes follow it off
    // the page.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return RemoveLeadingId(text1252::Decode(bytes), id);
}

// Example: "A. B. C." has 8 characters, so the middle is 4. The candidates lie at 1 and 4, the
// second wins, and the columns are "A. B." and "C.".
std::pair<QString, QString> SplitColumns(const QString& text)
{
    const qsizetype middle = text.size() / 2;
    qsizetype best = -1;
    for (qsizetype at = text.indexOf(QLatin1String(". ")); at >= 0; at = text.indexOf(QLatin1String(". "), at + 1)) {
        // The strict comparison is what keeps the earlier of two equally near breaks.
        if (best < 0 || std::llabs(at - middle) < std::llabs(best - middle))
            best = at;
    }
    if (best < 0)
        return {text, QString()};
    // The full stop stays with the first column and the blank after it is dropped.
    return {text.left(best + 1), text.mid(best + 2)};
}

QString CommentTable(int fileNo) { return QStringLiteral("comment%1").arg(fileNo); }

// The spoken text starts as the fallback sentence and is replaced only when the lookup succeeds,
// so it is filled in either case. It holds the whole text, unsplit.
PageOutcome BuildCommentary(const CompanyRecord& r, const QString& dataFolder)
{
    PageOutcome out;
    const std::optional<QString> text = LookupText(dataFolder, CommentTable(r.commentaryFileNo), r.id);
    out.speechText = QStringLiteral("There is no commentary available for this company.");
    std::pair<QString, QString> columns;
    if (text) {
        out.speechText = *text;
        columns = SplitColumns(*text);
    }
    HtmlPage& p = out.page;
    TextHead(p, false);
    p.Markup("<body bgcolor=\"#FFFFFF\">\n");
    TextTitleLine(p, r);
    p.Markup("<hr size=\"5\" color=\"#008080\">\n<p>");
    p.Markup("<table width=\"600\" align=\"center\" border=\"0\" cellspacing=\"10\" cellpadding=\"10\" bgcolor=\"White\">"
             "<tr align=\"LEFT\" valign=\"TOP\"><font face=\"Arial\" size=\"-1\"><td width=\"250\" align=\"LEFT\" valign=\"TOP\">");
    if (text)
        p.TrustedHtml(columns.first);
    else
        p.Markup("<font size = -1>Commentary is not available.</font>");
    p.Markup("</td><td width=\"250\" align=\"LEFT\" valign=\"TOP\">");
    // Written in both cases: without a text, or with one that has no break, this column is empty
    // but its cell still keeps the layout.
    p.TrustedHtml(columns.second);
    p.Markup("</td></font></tr></table>");
    p.Markup("<!-- bottom -->\n");
    p.Append(HtmlPage::Footer());
    return out;
}

// Unlike the commentary, this text is not split here; it goes whole into one multicol element, and
// no spoken text is set.
PageOutcome BuildSupplement(const CompanyRecord& r, const QString& dataFolder)
{
    PageOutcome out;
    const std::optional<QString> text = LookupText(dataFolder, QStringLiteral("supplement"), r.id);
    HtmlPage& p = out.page;
    TextHead(p, true);
    p.Markup("<body bgcolor=\"#FFFFFF\">\n");
    TextTitleLine(p, r);
    p.Markup("<hr size=\"5\" color=\"#008080\"><p>");
    p.Markup("<p><multicol cols=2>");
    if (text)
        p.TrustedHtml(*text);
    else
        p.Markup("No supplements are currently issued for this company.  ");
    p.Markup("</multicol>");
    p.Markup("<!-- bottom -->\n");
    p.Append(HtmlPage::Footer());
    return out;
}

} // namespace textpages

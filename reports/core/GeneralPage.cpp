/*
 * Builds one company's summary page as HTML, for the screen or for print, together with the text
 * to be spoken and any messages to show. Build first gathers its data from the data folder: two
 * fixed-size records found by company id and a description looked up in an index and a data file.
 * It then writes markup from top to bottom into one HtmlPage, so the row helpers rely on being
 * called while the right table is open. Unreadable data does not stop the page; the part that
 * needs it is left out or replaced by a fixed sentence.
 */
#include "reports/core/GeneralPage.h"

#include "companydb/core/CompanyRecord.h"
#include "companydb/core/DataTable.h"
#include "platform/core/Missing.h"
#include "platform/core/Text1252.h"

#include <QFile>
#include <QRegularExpression>
#include <cmath>
#include <cstring>

namespace generalpage {

namespace {

// A table that will not open adds a message, while an unreadable record gives nullopt silently.
// The size of Record goes to Open, so the struct must match the stored layout. messages may be
// null.
template <typename Record>
std::optional<Record> ReadFixed(const QString& dataFolder, const char* name, int32_t id, QStringList* messages)
{
    DataTable table;
    if (!table.Open(dataFolder, QLatin1String(name), int(sizeof(Record)))) {
        if (messages)
            messages->append(QStringLiteral("Cannot open %1.kwx").arg(QLatin1String(name)));
        return std::nullopt;
    }
    Record record;
    if (!table.Read(id, record))
        return std::nullopt;
    return record;
}

// Each width is compared with its own marker, so pass a field in its stored type; an int16_t
// widened beforehand would be tested against MISSING_INT32.
bool IsMissingInt(int32_t v) { return v == MISSING_INT32; }
bool IsMissingInt(int16_t v) { return v == MISSING_INT16; }

// The company id at the head of a description (within its first ten characters) is
// removed with the blank that follows it.
QString WithoutLeadingId(const QString& text, int32_t id)
{
    const QString key = QString::number(id);
    const qsizetype at = text.indexOf(key);
    // The id has to end within ten characters, so a number later in the prose is left alone. With
    // id 123, "123 Acme" has its match at 0, ends at 3 and becomes "Acme"; a match at 8 would end
    // at 11 and the text stays whole.
    if (at < 0 || at + key.size() > 10)
        return text;
    const qsizetype blank = text.indexOf(QLatin1Char(' '), at + key.size());
    if (blank < 0)
        return text;
    return text.mid(blank + 1);
}

} // namespace

std::optional<ProjectionRecord> ReadProjections(const QString& dataFolder, int32_t id, QStringList* messages)
{
    return ReadFixed<ProjectionRecord>(dataFolder, "proj35", id, messages);
}

std::optional<RankMoveRecord> ReadRankMoves(const QString& dataFolder, int32_t id, QStringList* messages)
{
    return ReadFixed<RankMoveRecord>(dataFolder, "MoveRank", id, messages);
}

std::optional<QString> ReadBlurb(const QString& dataFolder, int fileNo, int32_t id)
{
    const QString base = dataFolder + QStringLiteral("/blurb%1").arg(fileNo);
    QFile index(base + QLatin1String(".kwx"));
    QFile data(base + QLatin1String(".kwd"));
    if (!index.open(QIODevice::ReadOnly) || !data.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The entries a table may hold are bounded by the index file's size and the page's limit.
    const qint64 count = std::min<qint64>((index.size() - 4) / qint64(sizeof(IndexEntry)), kMaxBlurbEntries);
    // The entries start after the first four bytes, hence the minus 4 above and the seek here. An
    // index without one whole entry gives a count of zero or less and is treated as absent.
    if (count <= 0 || !index.seek(4))
        return std::nullopt;
    const QByteArray entries = index.read(count * qint64(sizeof(IndexEntry)));
    const qint64 dataSize = data.size();
    // read may return fewer bytes than asked, so the loop runs on what arrived and stops before an
    // incomplete entry.
    for (qint64 n = 0; n * qint64(sizeof(IndexEntry)) + qint64(sizeof(IndexEntry)) <= entries.size(); ++n) {
        IndexEntry e;
        std::memcpy(&e, entries.constData() + n * sizeof(IndexEntry), sizeof e);
        if (e.id != id)
            continue;
        // The first entry of the company decides; one pointing past the end is absent.
        if (e.offset < 0 || e.length < 0 || qint64(e.offset) + e.length > dataSize || !data.seek(e.offset))
            return std::nullopt;
        // The bounds test above adds in 64 bits so that a large offset and length cannot wrap, and
        // it lets an entry end exactly at the end of the file. The cap counts stored bytes, before
        // decoding. A length of 0 yields an empty text, which still counts as found.
        QByteArray bytes = data.read(std::min<qint64>(e.length, kMaxDescription));
        const qsizetype nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes.truncate(nul);
        return text1252::Decode(bytes);
    }
    return std::nullopt;
}

// Tries the company's own blurb file, then blurb0, then a fixed sentence. Only an absent text
// moves on to the next choice; an entry that is found but empty is kept.
Description FindDescription(const QString& dataFolder, const CompanyRecord& record, bool printed)
{
    Description d;
    std::optional<QString> text = ReadBlurb(dataFolder, record.commentaryFileNo, record.id);
    if (text) {
        text = WithoutLeadingId(*text, record.id);
    } else {
        // The window shows the fallback table's text as stored; the printed page drops its id too.
        text = ReadBlurb(dataFolder, 0, record.id);
        if (text && printed)
            text = WithoutLeadingId(*text, record.id);
    }
    if (!text) {
        d.shown = d.speech = QStringLiteral("Business description is unavailable");
        return d;
    }
    d.shown = *text;
    // The voice reads words, not markup: tags are left out of what is spoken.
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    // Removes every "BUSINESS:" in exactly this spelling, then the tags. shown keeps both, since
    // the page renders the markup.
    d.speech = QString(*text).remove(QStringLiteral("BUSINESS:")).remove(tags);
    return d;
}

// The first character is taken as the sign and dropped: "+2" becomes "Raised 2" and "-1" becomes
// "Lowered 1". The two tests must come first, because text[0] needs a character and the marker
// would otherwise read "Lowered 9999".
QString MoveText(const char* move, std::size_t size)
{
    const QString text = text1252::FromField(move, size);
    if (text.isEmpty() || text == QLatin1String("-9999"))
        return {};
    return (text[0] == QLatin1Char('+') ? QStringLiteral("Raised ") : QStringLiteral("Lowered ")) + text.mid(1);
}

namespace {


// The cell after a right-aligned rank or beta: set apart from it, or a missing rank's dash
// would read as a minus sign of the word ("-Lowered").
constexpr char kBesideRank[] = "<td style=\"padding-left:8px\">";

// moves tells whether move may be read: Build passes null for both when there is no move record,
// and the row then ends after the rank. The 12 is the field length handed to MoveText, as the bare
// pointer carries none.
void RankRow(HtmlPage& p, const char* label, int16_t rank, const RankMoveRecord* moves, const char* move)
{
    p.Markup("<tr><td>");
    p.Text(QLatin1String(label));
    p.Markup("</td><td align=\"RIGHT\" valign=\"TOP\">");
    if (IsMissingInt(rank))
        p.Markup("         -</td>");
    else
        p.Integer("%10d</td>", rank);
    if (moves) {
        const QString cell = MoveText(move, 12);
        if (!cell.isEmpty())
            p.Markup(kBesideRank).Text(cell).Markup("</td>");
    }
    p.Markup("</tr>\n");
}

// The span must equal the table's column count for the line to reach across. Any count other than
// 2, 3 or 4 gives one cell without a span, as the business profile needs.
void TealRule(HtmlPage& p, int columns)
{
    if (columns == 2)
        p.Markup("<TR><TD colspan=\"2\" BGCOLOR=\"#008080\" HEIGHT=2></TD></TR>\n");
    else if (columns == 3)
        p.Markup("<TR><TD colspan=\"3\" BGCOLOR=\"#008080\" HEIGHT=2></TD></TR>\n");
    else if (columns == 4)
        p.Markup("<TR><TD colspan=\"4\" BGCOLOR=\"#008080\" HEIGHT=2></TD></TR>\n");
    else
        p.Markup("<TR><TD BGCOLOR=\"#008080\" HEIGHT=2></TD></TR>\n");
}

// The dash stands where the units digit would be: "%10.1f" turns 23.4 into six blanks and the
// number, with the 3 in the eighth place, and the dash string has its dash in that place too.
void PriceRow(HtmlPage& p, const char* label, float value)
{
    p.Markup("<tr><td>").Text(QLatin1String(label)).Markup("</td><td align=\"RIGHT\" valign=\"TOP\">");
    p.Value("%10.1f", value, "       -  ");
    p.Markup("</td></tr>\n");
}

void IntRow(HtmlPage& p, const char* label, int16_t value)
{
    p.Markup("<tr><td>").Text(QLatin1String(label)).Markup("</td><td align=\"RIGHT\" valign=\"TOP\">");
    if (IsMissingInt(value))
        p.Markup("         -");
    else
        p.Integer("%10d", value);
    p.Markup("</td></tr>\n");
}

// Writes the company's figure before the index's, matching the headings Build puts above them.
// wideMark only moves the dash of a missing value from the units place to the right edge.
void ReturnRow(HtmlPage& p, const char* label, float company, float index, bool wideMark)
{
    p.Markup("<tr><td>").Text(QLatin1String(label)).Markup("</td>");
    for (float v : {company, index}) {
        p.Markup("<td align=\"RIGHT\" valign=\"TOP\">");
        if (wideMark)
            p.Value("%10.1f", v, "         -");
        else
            p.Value("%10.1f", v, "       -  ");
        p.Markup("</td>");
    }
    p.Markup("</tr>\n");
}

void ProjectionRow(HtmlPage& p, const char* label, int32_t price, int32_t gain, float totalReturn)
{
    p.Markup("<tr><td>").Text(QLatin1String(label)).Markup("</td><td align=\"RIGHT\" valign=\"TOP\">");
    if (IsMissingInt(price))
        p.Markup("         -");
    else
        p.Integer("%10d", price);
    p.Markup("</td><td align=\"RIGHT\" valign=\"TOP\">");
    if (IsMissingInt(gain))
        p.Markup("         -");
    else
        p.Integer("(%d%%)", gain);
    p.Markup("</td><td align=\"RIGHT\" valign=\"TOP\">");
    p.Value("%10.1f%%", totalReturn, "         -");
    p.Markup("</td></tr>\n");
}

} // namespace

// in.record must be set, since it is dereferenced at once. The order of the reads fixes the order
// of the messages: projections first, then rank moves.
PageOutcome Build(const Input& in)
{
    PageOutcome out;
    const CompanyRecord& r = *in.record;
    const std::optional<ProjectionRecord> projections = ReadProjections(in.dataFolder, r.id, &out.messages);
    const std::optional<RankMoveRecord> moves = ReadRankMoves(in.dataFolder, r.id, &out.messages);
    const Description description = FindDescription(in.dataFolder, r, in.printed);
    out.speechText = description.speech;

    HtmlPage& p = out.page;
    if (in.printed) {
        WritePrintHtmlHeader(p);
        WriteTitleBlock(p, PageCompanyOf(r), in.dataDate, QStringLiteral("Snapshot"));
    } else {
        p.Markup("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n<html>\n<head>\n<title>Snapshot</title>");
        p.Markup("<STYLE TYPE=\"text/css\">\n<!--\n"
                 "H1\n{\nfont-family : Arial;\nfont-size : 14pt;\nfont-weight : normal;\nfont-style : normal;\ncolor : Black;\n}\n"
                 "H6\n{\nfont-family : Arial;\nfont-size : 7pt;\n}\n"
                 "TD, TR, TABLE\n{\nfont-family : Arial;\nfont-size : 10pt;\n}\n"
                 "TH\n{\nfont-family : Arial;\nfont-size : 10pt;\nfont-weight : bold;\ncolor : black;\nbackground-color : ;\n}\n"
                 "-->\n</STYLE>\n");
        p.Markup("</head>\n<body bgcolor=\"white\">\n");
        WriteTitleLine(p, PageCompanyOf(r));
        p.Markup("<hr size=\"5\" color=\"#008080\">\n<p>");
    }
    // An outer one-cell table holds a grid of three columns: pricing, ratings and returns in the
    // first row, then ranking and a profile cell spanning two. Both tables stay open until after
    // the description, where their closing tags are written.
    p.Markup("<table width=\"600\" align=\"center\" cellspacing=\"0\" cellpadding=\"0\" border=\"0\"><tr><td>\n");
    p.Markup("<table width=\"600\" cellspacing=\"1\" cellpadding=\"1\" border=\"0\">\n<tr>\n");

    // Pricing and earnings.
    p.Markup("<td valign=\"TOP\"><table width=\"225\" cellspacing=\"0\" cellpadding=\"1\">\n"
             "<tr><td colspan=\"2\" align=\"center\"><b>PRICING/EARNINGS</b></td></tr>\n");
    TealRule(p, 2);
    PriceRow(p, "RECENT PRICE", r.storedPrice);
    PriceRow(p, "P/E RATIO", r.currentPE);
    PriceRow(p, "Trailing:", r.peTrailing);
    PriceRow(p, "Median:", r.medianPE);
    p.Markup("<tr><td>REL. P/E RATIO</td><td align=\"RIGHT\" valign=\"TOP\">");
    p.Value("%10.1f", r.relativePE, "         -");
    p.Markup("</td></tr>\n</table></td>\n");

    // Ratings.
    p.Markup("<td valign=\"TOP\"><table width=\"200\" cellspacing=\"0\" cellpadding=\"1\">\n"
             "<tr><td colspan=\"3\" align=\"center\"><b>RATINGS</b></td></tr>\n");
    TealRule(p, 3);
    p.Markup("<tr><td>Company Fin. Strength</td><td align=\"RIGHT\" valign=\"TOP\">");
    // Trimming makes a field of blanks count as missing. A grade is padded on the left to ten
    // characters, so "B++" gets seven blanks before it.
    const QString grade = text1252::TrimRight(CompanyRecord::Text(r.financialStrength));
    if (grade.isEmpty())
        p.Markup("         -");
    else
        p.Text(QStringLiteral("%1").arg(grade, 10));
    p.Markup("</td></tr>\n");
    IntRow(p, "Stock's Price Stability", r.priceStability);
    IntRow(p, "Price growth Persistance", r.growthPersistence);
    p.Markup("<tr><td>Earnings Predictability</td><td align=\"RIGHT\" valign=\"TOP\">");
    // This rating needs the floating-point test for missing, unlike the two above, and its
    // fraction is cut off, not rounded: 85.7 prints 85.
    if (HtmlPage::IsMissingCell(r.earningsPredictability))
        p.Markup("         -");
    else
        p.Integer("%10d", static_cast<long long>(std::trunc(double(r.earningsPredictability))));
    p.Markup("</td></tr>\n</table></td>\n");

    // Total returns: the month before today's.
    const QDate previousMonth = in.today.addMonths(-1);
    p.Markup("<td valign=\"TOP\" align=\"right\"><table width=\"150\" cellspacing=\"0\" cellpadding=\"1\" align=\"right\">\n"
             "<tr><td colspan=\"3\" align=\"center\"><b>% TOT. RET. ");
    // Month and year both come from the shifted date, so a page made in January names month 12 of
    // the year before. Qt moves day 31 back to the last day of a shorter month, so no month is
    // skipped.
    p.Integer("%d", previousMonth.month()).Markup("/").Integer("%d", previousMonth.year());
    p.Markup("</b></td></tr>\n");
    TealRule(p, 3);
    p.Markup("<tr><td></td><td align=\"RIGHT\">This<br>Stock</td><td align=\"RIGHT\">KW Arith.<br>Index</td></tr>\n");
    ReturnRow(p, "1 yr.", r.totalReturn1Y, in.marketReturns[0], false);
    ReturnRow(p, "3 yr.", r.totalReturn3Y, in.marketReturns[1], false);
    ReturnRow(p, "5 yr.", r.totalReturn5Y, in.marketReturns[2], true);
    p.Markup("</table></td>\n</tr>\n");

    // Ranks, beta and projections beside the business profile.
    p.Markup("<tr>\n<td valign=\"TOP\"><table cellspacing=\"0\" cellpadding=\"0\"><tr><td>\n"
             "<table width=\"225\" cellspacing=\"0\" cellpadding=\"1\">\n"
             "<tr><td colspan=\"3\" align=\"center\"><b>RANKING</b></td></tr>\n");
    TealRule(p, 3);
    const RankMoveRecord* m = moves ? &*moves : nullptr;
    // Coverage changes the label and the rank shown, but both branches take the move text from
    // tevrantMove.
    if (r.fullCoverage == '1')
        RankRow(p, "Tevrant", r.tevrantRank, m, m ? m->tevrantMove : nullptr);
    else
        RankRow(p, "Performance", r.kolvaneRank, m, m ? m->tevrantMove : nullptr);
    RankRow(p, "Safety", r.safetyRank, m, m ? m->safetyMove : nullptr);
    RankRow(p, "Technical", r.technicalRank, m, m ? m->technicalMove : nullptr);
    p.Markup("<tr><td>BETA</td><td align=\"RIGHT\" valign=\"TOP\">");
    p.Value("%10.2f", r.beta, "      -   ");
    p.Markup("</td>").Markup(kBesideRank).Markup("(1.00 = Market)</td></tr>\n</table>\n");
    if (projections) {
        const int year = in.today.year();
        p.Markup("<table width=\"225\" cellspacing=\"0\" cellpadding=\"1\">\n<tr><td colspan=\"4\" align=\"center\"><b>");
        // The range runs from three to five years ahead, and the remainder keeps its end at two
        // digits across a century: 2096 gives "2099 - 01".
        p.Integer("%d", year + 3).Markup(" - ").Integer("%02d", (year + 5) % 100).Markup(" PROJECTIONS</b></td></tr>\n");
        TealRule(p, 4);
        p.Markup("<tr><td></td><td align=\"RIGHT\">Price</td><td align=\"RIGHT\">Gain</td><td align=\"RIGHT\">Ann'l Tot. Ret.</td></tr>\n");
        ProjectionRow(p, "High", projections->highPrice, projections->highGain, projections->highTotalReturn);
        ProjectionRow(p, "Low", projections->lowPrice, projections->lowGain, projections->lowTotalReturn);
        p.Markup("</table>\n");
    }
    p.Markup("</td></tr></table></td>\n");
    p.Markup("<td colspan=\"2\" valign=\"TOP\"><table width=\"350\" cellspacing=\"0\" cellpadding=\"1\">\n"
             "<tr><th>BUSINESS PROFILE</th></tr>\n");
    TealRule(p, 1);
    p.Markup("<tr><td>");
    // Goes in as HTML so that the description's own tags take effect; FindDescription strips tags
    // from the speech text alone.
    p.TrustedHtml(description.shown);
    p.Markup("</td></tr>\n</table></td>\n</tr>\n</table>\n</td></tr></table>\n");
    if (!in.printed)
        p.Markup("<!-- bottom -->\n");
    p.Append(HtmlPage::Footer());
    return out;
}

} // namespace generalpage

// The publication's pages, so that every chooser has something to show: a one-page G&V
// PDF per company with a page number (PDF/F<id>.pdf), three weekly C&Y back issues
// (CY/<date>/), the Q&L printed pages (QL/Standard/), and the publisher's download pages
// (Web/CY/dl-cy.html, Web/QL/dl-ql.html) that the local publisher server serves, and a
// sample of the Fennick Newsletter in the documents folder (Docs/Newsletter.pdf). Every
// page and folder is dated the as-of day at noon, so no page counts as older than its folder.
#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"

#include "platform/core/Missing.h"

#include <QDir>
#include <QFile>
#include <iterator>
#include <sys/stat.h>
#include <utime.h>

namespace {

// One letter page: a heading, a title and lines of text, in the PDF standard fonts
// (Helvetica), which every reader has, so nothing is embedded. Written directly rather
// than drawn with QPdfWriter, which embeds a subset of a system font into each file: that
// took some 10 ms of CPU a page, and the demo and its tests write one page per company.
QByteArray PdfPage(const QString& heading, const QString& title, const QStringList& lines)
{
    const auto text = [](const QString& value) {
        QByteArray out;
        for (const char c : value.toLatin1()) {
            if (c == '\\' || c == '(' || c == ')')
                out += '\\';
            out += c;
        }
        return out;
    };
    // Letter, margins of 18 mm (51 points): the lines' baselines from the top of the margin.
    const double width = 612, height = 792, margin = 51;
    const auto at = [&](double fromTop) { return QByteArray::number(height - margin - fromTop, 'f', 1); };
    QByteArray content = "BT /F2 10 Tf 51 " + at(12) + " Td (" + text(heading) + ") Tj ET\n";
    content += "BT /F2 18 Tf 51 " + at(44) + " Td (" + text(title) + ") Tj ET\n";
    content += "0.5 w 51 " + at(52) + " m " + QByteArray::number(width - margin) + ' ' + at(52) + " l S\n";
    double y = 78;
    for (const QString& line : lines) {
        content += "BT /F1 11 Tf 51 " + at(y) + " Td (" + text(line) + ") Tj ET\n";
        y += 18;
    }
    content += "BT /F1 11 Tf 51 " + at(height - 2 * margin - 4) + " Td (Sample page of the demo data. Not investment advice.) Tj ET\n";

    const QByteArray objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> /Contents 6 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Title (" + text(title) + ") /Creator (pryx-sampledata) >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QByteArray xref = "xref\n0 " + QByteArray::number(std::size(objects) + 1) + "\n0000000000 65535 f \n";
    for (size_t i = 0; i < std::size(objects); ++i) {
        xref += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const QByteArray start = QByteArray::number(pdf.size());
    pdf += xref + "trailer\n<< /Size " + QByteArray::number(std::size(objects) + 1) + " /Root 1 0 R /Info 7 0 R >>\nstartxref\n" + start + "\n%%EOF\n";
    return pdf;
}

void SetTimes(const QString& path, int64_t time)
{
    struct utimbuf times;
    times.actime = time_t(time);
    times.modtime = time_t(time);
    ::utime(QFile::encodeName(path).constData(), &times);
}

QString Money(float v) { return IsMissing(v) ? QStringLiteral("-") : QString::number(double(v), 'f', 2); }

} // namespace

void WritePublicationPages(const SampleMarket& market, SampleOutput& out)
{
    const int64_t noon = market.AsOfTime(12);
    const QDate asOf = market.AsOfDate();
    QStringList written;

    // G&V: one page per company that has one in the printed publication.
    for (const SampleCompany& c : market.Companies()) {
        const CompanyRecord& r = c.record;
        if (IsMissing(r.pageNumber) || r.pageNumber >= 6000 || c.kind != SampleKind::Company)
            continue;
        const QString industry = c.industry >= 0 ? QString::fromLatin1(SampleIndustries()[size_t(c.industry)].name) : QString();
        const QStringList lines = {
            QStringLiteral("Ticker: %1    Exchange: %2").arg(c.ticker, c.exchange),
            QStringLiteral("Industry: %1").arg(industry),
            QStringLiteral("Page %1 of the printed edition").arg(r.pageNumber),
            QStringLiteral("Recent price: %1").arg(Money(r.storedPrice)),
            QStringLiteral("Data as of %1").arg(asOf.toString(QStringLiteral("MMMM d, yyyy"))),
        };
        const QString path = QStringLiteral("PDF/F%1.pdf").arg(c.id);
        out.Write(path, PdfPage(QStringLiteral("Marrowby Quillane - Prendle"), c.name, lines));
        written << path;
    }
    written << QStringLiteral("PDF");

    // C&Y: the last three weekly issues, each in a folder of its own.
    QStringList issueLinks;
    for (int week = 0; week < 3; ++week) {
        const QDate day = asOf.addDays(-7 * week);
        const QString stamp = day.toString(QStringLiteral("yyyy-MM-dd"));
        const QString file = QStringLiteral("cy%1.pdf").arg(day.toString(QStringLiteral("yyyyMMdd")));
        const QByteArray pdf = PdfPage(QStringLiteral("Corvistry - Weekly Newsletter"),
                                       QStringLiteral("Issue of %1").arg(day.toString(QStringLiteral("MMMM d, yyyy"))),
                                       {QStringLiteral("Market commentary of the week."),
                                        QStringLiteral("Industry review and the stocks of the week.")});
        out.Write(QStringLiteral("CY/%1/%2").arg(stamp, file), pdf);
        out.Write(QStringLiteral("Web/CY/%1").arg(file), pdf);
        written << QStringLiteral("CY/%1/%2").arg(stamp, file) << QStringLiteral("CY/%1").arg(stamp);
        issueLinks << QStringLiteral("<li><a href=\"%1\">Issue of %2</a></li>").arg(file, day.toString(Qt::ISODate));
    }
    written << QStringLiteral("CY");

    // Q&L: the printed pages of the standard edition.
    const char* const qlPages[] = {"Industries, in alphabetical order", "Timely Stocks in Timely Industries",
                                   "High Yielding Stocks"};
    QStringList qlLinks;
    for (int i = 0; i < 3; ++i) {
        const QString file = QStringLiteral("ql%1.pdf").arg(i + 1);
        const QByteArray pdf = PdfPage(QStringLiteral("Tallowmere - Standard Printed Version"), QString::fromLatin1(qlPages[i]),
                                       {QStringLiteral("Data as of %1").arg(asOf.toString(QStringLiteral("MMMM d, yyyy")))});
        out.Write(QStringLiteral("QL/Standard/%1").arg(file), pdf);
        out.Write(QStringLiteral("Web/QL/%1").arg(file), pdf);
        written << QStringLiteral("QL/Standard/%1").arg(file);
        qlLinks << QStringLiteral("<li><a href=\"%1\">%2</a></li>").arg(file, QString::fromLatin1(qlPages[i]));
    }
    written << QStringLiteral("QL/Standard") << QStringLiteral("QL");

    // The newsletter the task pane's "Fennick Newsletter" opens from the documents folder.
    out.Write(QStringLiteral("Docs/Newsletter.pdf"),
              PdfPage(QStringLiteral("Fennick Newsletter"), asOf.toString(QStringLiteral("MMMM yyyy")),
                      {QStringLiteral("A sample issue of the monthly newsletter."),
                       QStringLiteral("The market in review, the month's model portfolio changes"),
                       QStringLiteral("and the stocks the editors follow.")}));
    written << QStringLiteral("Docs/Newsletter.pdf") << QStringLiteral("Docs");

    const QString page = QStringLiteral("<html><head><title>%1</title></head><body><h1>%1</h1><ul>\n%2\n</ul></body></html>\n");
    out.Write(QStringLiteral("Web/CY/dl-cy.html"), page.arg(QStringLiteral("Corvistry downloads"), issueLinks.join('\n')).toUtf8());
    out.Write(QStringLiteral("Web/QL/dl-ql.html"), page.arg(QStringLiteral("Tallowmere downloads"), qlLinks.join('\n')).toUtf8());

    // Files first, then their folders (writing a file changes its folder's time).
    for (const QString& path : written)
        SetTimes(out.PathOf(path), noon);
}

// The publication's pages, so that every chooser has something to show: a one-page G&V
// PDF per company with a page number (PDF/F<id>.pdf), three weekly C&Y back issues
// (CY/<date>/), the Q&L printed pages (QL/Standard/), and the publisher's download pages
// (Web/CY/dl-cy.html, Web/QL/dl-ql.html) that the local publisher server serves, and a
// sample of the Fennick Newsletter in the documents folder (Docs/Newsletter.pdf). The
// PDFs are drawn with QPdfWriter. Every page and folder is dated the as-of day at noon,
// so no page counts as older than its folder.
#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"

#include "platform/core/Missing.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <sys/stat.h>
#include <utime.h>

namespace {

// One letter page: a heading, a title and lines of text.
QByteArray PdfPage(const QString& heading, const QString& title, const QStringList& lines)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("pryx-sampledata"));
        writer.setTitle(title);
        QPainter painter(&writer);
        QFont font(QStringLiteral("Sans Serif"), 10);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QPointF(0, 12), heading);
        font.setPointSize(18);
        painter.setFont(font);
        painter.drawText(QPointF(0, 44), title);
        painter.drawLine(QPointF(0, 52), QPointF(writer.width(), 52));
        font.setPointSize(11);
        font.setBold(false);
        painter.setFont(font);
        double y = 78;
        for (const QString& line : lines) {
            painter.drawText(QPointF(0, y), line);
            y += 18;
        }
        painter.drawText(QPointF(0, writer.height() - 4),
                         QStringLiteral("Sample page of the demo data. Not investment advice."));
    }
    return bytes;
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

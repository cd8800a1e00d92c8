// pryx-manual OUT.pdf STYLE.css PAGE.htm...: the user's manual, the help guide's pages one
// after another (each from a new sheet), laid out by Qt's rich text on Letter pages.
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextStream>

namespace {

// Fails both when the file does not open and when it is over 8 MiB (8 << 20 bytes), so main
// reports an oversized page as "cannot read" too. On failure text is left as it was.
bool ReadText(const QString& path, QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > (8 << 20))
        return false;
    text = QString::fromUtf8(file.readAll());
    return true;
}

// What lies between <body> and </body> (the whole text without them).
QString Body(const QString& page)
{
    static const QRegularExpression open(QStringLiteral("<body[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = open.match(page);
    const qsizetype from = m.hasMatch() ? m.capturedEnd() : 0;
    // lastIndexOf gives -1 without a closing tag. As from is at least 0, the test below then takes
    // the text up to the end of the page.
    qsizetype to = page.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive);
    if (to < from)
        to = page.size();
    return page.mid(from, to - from);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // With the program's name dropped, args[0] is the PDF, args[1] the style sheet, and the pages
    // start at args[2].
    const QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    if (args.size() < 3) {
        err << "usage: pryx-manual OUT.pdf STYLE.css PAGE.htm...\n";
        return 2;
    }
    QString css;
    if (!ReadText(args[1], css)) {
        err << "cannot read " << args[1] << "\n";
        return 1;
    }
    QString html = QStringLiteral("<html><head><title>User's Manual</title></head><body>");
    for (qsizetype i = 2; i < args.size(); ++i) {
        QString page;
        if (!ReadText(args[i], page)) {
            err << "cannot read " << args[i] << "\n";
            return 1;
        }
        // The first page gets no break, or the manual would open with an empty sheet.
        if (i > 2)
            html += QStringLiteral("<div style=\"page-break-before: always\"></div>");
        html += Body(page);
    }
    html += QStringLiteral("</body></html>");

    QTextDocument document;
    // The style sheet has to be set before setHtml, since Qt applies it while it parses the HTML.
    document.setDefaultStyleSheet(css);
    document.setHtml(html);

    QSaveFile out(args[0]);
    if (!out.open(QIODevice::WriteOnly)) {
        err << "cannot write " << args[0] << ": " << out.errorString() << "\n";
        return 1;
    }
    {
        // The inner block ends the writer's life before commit, so the end of the PDF is in the
        // file by then.
        QPdfWriter writer(&out);
        writer.setTitle(QStringLiteral("Marrowby Tallyvane User's Manual"));
        writer.setCreator(QStringLiteral("pryx-manual"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
                                         QPageLayout::Millimeter));
        document.print(&writer);
    }
    // The target is replaced here and not earlier; a return before this point leaves a former
    // manual in place.
    if (!out.commit()) {
        err << "cannot write " << args[0] << ": " << out.errorString() << "\n";
        return 1;
    }
    return 0;
}

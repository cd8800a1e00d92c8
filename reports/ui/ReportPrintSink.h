#pragma once
// Where the Report Generator's pages go: one sink takes the page files of a run in order.
// The printer sink lays each page out with the web engine (no script, local files only)
// and puts its pages on one printer job, a PDF file included.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

namespace pdfjoin {
class Joiner;
}
class QPrinter;
class QTemporaryDir;
class QWebEnginePage;

class ReportPrintSink : public QObject {
    Q_OBJECT
public:
    // Starts a run; false when the job cannot start (the sink has shown why).
    virtual bool Begin() { return true; }
    // Prints one page file; PagePrinted follows when the page has been handed on.
    virtual void PrintPage(const QString& path) = 0;
    // Ends a run that asked for `pages` pages: with every one of them printed they go out
    // whole, otherwise none does and the sink says why (false).
    virtual bool End(int pages)
    {
        (void)pages;
        return true;
    }
    // Ends a run cut short (cancelled, stopped): nothing of it goes out, and a file it was to
    // replace stays as it was. Returns what the user is told of that after the reason and
    // "so", to its end: "nothing was printed."
    virtual QString Drop() { return QStringLiteral("nothing was printed."); }

signals:
    void PagePrinted(bool ok);
};

// Prints to a PDF file or on a printer of the system. The web engine's own PDF of each page
// (text and all) is taken into one joined report as it comes (for a file, also spooled beside
// it), and only a run that printed every page it asked for goes out, when it ends: to a file,
// written whole through the safe saver; to a printer, each page drawn on one job, which is
// begun only then, a job once begun being beyond recall. A run cut short, missing a page, or
// with a page that could not be spooled (a full disk) sends nothing and keeps the old file.
// The web page that lays the pages out belongs to the sink and goes first when it does; a
// page's load or layout that ends after a later page was asked for, after End or Drop, or after
// the sink is gone is dropped, never printed.
class PrinterSink : public ReportPrintSink {
    Q_OBJECT
public:
    // `printerName` empty: the PDF file `pdfPath`.
    PrinterSink(QString printerName, QString pdfPath);
    ~PrinterSink() override;
    bool Begin() override;
    void PrintPage(const QString& path) override;
    bool End(int pages) override;
    QString Drop() override;

    int PagesPrinted() const { return m_sheets; }

    // Starts a web page for the next run ahead of time (the engine and the page's renderer
    // take a moment to start), a child of `holder` until a sink begins and takes it over.
    // Does nothing while one is waiting.
    static void PrepareEngine(QObject* holder);

protected:
    // The printer a run's job goes to (the one named); a test's own.
    virtual std::unique_ptr<QPrinter> MakePrinter() const;

private:
    enum class Stage { Idle, Loading, LayingOut };
    void OnLoaded(bool ok);
    void OnPdf(quint64 request, const QByteArray& pdf);
    bool Take(const QByteArray& pdf);
    // Draws the joined report on the printer; false, said why, when it could not.
    bool Send(const QByteArray& joined, int pages);
    // Says that nothing went out, and why; false.
    bool Fail(const QString& why);
    // Lets the run's spool and its joined pages go.
    void Release();
    // Forgets the page in progress (and one waiting): what it still delivers is dropped.
    void Abandon();
    void Load(const QString& path);
    // A layout of the web page is under way (perhaps of a page given up on).
    bool LayingOut() const;

    QString m_printerName;
    QString m_pdfPath;
    std::unique_ptr<QTemporaryDir> m_spool;  // the PDF's laid-out pages until End
    std::unique_ptr<pdfjoin::Joiner> m_joiner;  // the laid-out pages, joined as they come
    int m_taken = 0;                          // the pages taken in
    QString m_failure;                       // why a page could not be spooled
    QWebEnginePage* m_page = nullptr;  // a child of the sink, deleted before the rest
    QUrl m_pageUrl;          // the file being printed
    QString m_waiting;       // the file to load once the layout under way is back
    quint64 m_request = 0;   // counts the pages asked for; a result names the one it is for
    Stage m_stage = Stage::Idle;
    int m_sheets = 0;
};

#pragma once
// Where the Report Generator's pages go: one sink takes the page files of a run in order.
// The printer sink lays each page out with the web engine (no script, local files only)
// and puts its pages on one printer job, a PDF file included.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <vector>

namespace pdfjoin {
class Joiner;
}
class QPainter;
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
    // Ends the run (also after a cancelled one); false when the job could not be finished.
    virtual bool End() { return true; }

signals:
    void PagePrinted(bool ok);
};

// Prints on a printer of the system (each laid-out page drawn on it), or to a PDF file: the
// web engine's own PDF of each page (text and all) is spooled beside the file, and the
// pages joined are written whole through the safe saver when the run ends; a page that could
// not be spooled (a full disk) keeps the old file. The web page that lays the pages out belongs to the
// sink and goes first when it does; a page's load or layout that ends after a later page
// was asked for, after End or after the sink is gone is dropped, never printed.
class PrinterSink : public ReportPrintSink {
    Q_OBJECT
public:
    // `printerName` empty: the PDF file `pdfPath`.
    PrinterSink(QString printerName, QString pdfPath);
    ~PrinterSink() override;
    bool Begin() override;
    void PrintPage(const QString& path) override;
    bool End() override;

    int PagesPrinted() const { return m_sheets; }

    // Starts a web page for the next run ahead of time (the engine and the page's renderer
    // take a moment to start), a child of `holder` until a sink begins and takes it over.
    // Does nothing while one is waiting.
    static void PrepareEngine(QObject* holder);

private:
    enum class Stage { Idle, Loading, LayingOut };
    void OnLoaded(bool ok);
    void OnPdf(quint64 request, const QByteArray& pdf);
    bool Spool(const QByteArray& pdf);
    bool Paint(const QByteArray& pdf);
    // Forgets the page in progress (and one waiting): what it still delivers is dropped.
    void Abandon();
    void Load(const QString& path);
    // A layout of the web page is under way (perhaps of a page given up on).
    bool LayingOut() const;

    QString m_printerName;
    QString m_pdfPath;
    std::unique_ptr<QTemporaryDir> m_spool;  // the PDF's laid-out pages until End
    std::unique_ptr<pdfjoin::Joiner> m_joiner;  // the same pages, joined as they come
    QStringList m_spooled;
    QString m_failure;                       // why a page could not be spooled
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPainter> m_painter;
    QWebEnginePage* m_page = nullptr;  // a child of the sink, deleted before the rest
    QUrl m_pageUrl;          // the file being printed
    QString m_waiting;       // the file to load once the layout under way is back
    quint64 m_request = 0;   // counts the pages asked for; a result names the one it is for
    Stage m_stage = Stage::Idle;
    int m_sheets = 0;
};

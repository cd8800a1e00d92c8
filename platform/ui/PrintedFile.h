#pragma once
// A print to a PDF file (a printer that the print dialog set to write one) is drawn on a printer
// of the program's own, set as the chosen one is, that writes into memory; it goes under the
// chosen name whole, through the safe saver, only once its last page is drawn: a job that fails
// or is stopped part way leaves the file of that name as it was, and nothing beside it or in
// the temporary folder. A printer's own job, a print preview and any other device are drawn on
// as they are.
#include "platform/core/Result.h"

#include <QString>
#include <memory>

class QPagedPaintDevice;
class QPainter;
class QPrinter;

class PrintedFile {
public:
    // A job's pages on `device` go to Device(): the printer of our own when `device` is a
    // printer writing a PDF file, `device` itself otherwise.
    explicit PrintedFile(QPagedPaintDevice& device);
    ~PrintedFile();
    PrintedFile(const PrintedFile&) = delete;
    PrintedFile& operator=(const PrintedFile&) = delete;

    // Where the job draws.
    QPagedPaintDevice& Device();
    // Begins `painter` on Device(); false when the job cannot start.
    bool Begin(QPainter& painter);
    // The file the job writes, absolute; empty when the job goes to a printer or a preview.
    const QString& Target() const { return m_target; }
    bool ToFile() const { return !m_target.isEmpty(); }

    // Once the painter on Device() has ended, after a job that drew all of its `pages` pages:
    // puts them under the chosen name. Fails with what to say when they are not all there, whole,
    // or cannot be written: the file then stays as it was. Nothing to do for a printer.
    Result Place(int pages);
    // Once the painter has ended after Device() refused a page (its newPage() false): for a
    // file, fails saying why its PDF could not be written, the file left as it was. Nothing to
    // say for a printer: the job says its own.
    Result Refused();
    // What a job to a file that was stopped before its last page says.
    QString StoppedText() const;

private:
    // Why our printer's PDF, `size` bytes long, was not written to its end; Ok when the system
    // gives no reason.
    Result WhyCutShort(qsizetype size) const;

    QPagedPaintDevice& m_device;
    QString m_target;
    int m_spool = -1;  // the PDF our printer writes: a file in memory, in no folder
    std::unique_ptr<QPrinter> m_printer;
};

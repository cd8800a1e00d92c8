#pragma once
// A print to a PDF file (a printer that the print dialog set to write one) is drawn into memory
// and put under the chosen name whole, through the safe saver, only once its last page is
// drawn: a job that fails or is stopped part way leaves the file of that name as it was, and
// nothing beside it. A printer's own job, a print preview and any other device are drawn on as
// they are.
#include "platform/core/Result.h"

#include <QBuffer>
#include <QString>
#include <memory>

class QPagedPaintDevice;
class QPdfWriter;

class PrintedFile {
public:
    // A job's pages on `device` go to Device(): a PDF in memory when `device` is a printer
    // writing a PDF file, `device` itself otherwise.
    explicit PrintedFile(QPagedPaintDevice& device);
    ~PrintedFile();
    PrintedFile(const PrintedFile&) = delete;
    PrintedFile& operator=(const PrintedFile&) = delete;

    // Where the job draws.
    QPagedPaintDevice& Device();
    // The file the job writes, absolute; empty when the job goes to a printer or a preview.
    const QString& Target() const { return m_target; }
    bool ToFile() const { return !m_target.isEmpty(); }

    // Once the painter on Device() has ended, after a job that drew all of its `pages` pages:
    // puts them under the chosen name. Fails with what to say when they are not all there, whole,
    // or cannot be written: the file then stays as it was. Nothing to do for a printer.
    Result Place(int pages);
    // What a job to a file that was stopped before its last page says.
    QString StoppedText() const;

private:
    QPagedPaintDevice& m_device;
    QString m_target;
    bool m_existed = false;  // a file of that name stood there when the job began
    QBuffer m_pdf;
    std::unique_ptr<QPdfWriter> m_writer;
};

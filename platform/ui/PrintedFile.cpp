#include "platform/ui/PrintedFile.h"

#include "platform/core/PdfJoin.h"
#include "platform/core/SafeSave.h"

#include <QFileInfo>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>

#include <cerrno>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A printer that writes a PDF file, not one that a preview draws its pages through.
bool WritesAFile(const QPrinter& printer)
{
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty())
        return false;
    const QPaintEngine* engine = printer.paintEngine();
    return !engine || engine->type() != QPaintEngine::Picture;
}

// What the print dialog sets that a PDF printer acts on, its colours first: the job's file is
// the one the chosen printer would have written. (Copies, their order and both sides it leaves
// to the printing system, which a file never reaches; the pages to print, the job reads from
// the chosen printer itself.)
void SetAs(QPrinter& own, const QPrinter& chosen)
{
    own.setColorMode(chosen.colorMode());
    own.setResolution(chosen.resolution());
    own.setPageLayout(chosen.pageLayout());  // the paper, its way round, margins, the full sheet or not
    own.setDocName(chosen.docName());
    own.setCreator(chosen.creator());
}

// The bytes of the file `fd`, from its start.
QByteArray ReadAll(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return {};
    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
    qsizetype read = 0;
    while (read < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + read, size_t(bytes.size() - read), off_t(read));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        read += n;
    }
    bytes.truncate(read);
    return bytes;
}

} // namespace

PrintedFile::PrintedFile(QPagedPaintDevice& device) : m_device(device)
{
    const auto* printer = dynamic_cast<const QPrinter*>(&device);
    if (!printer || !WritesAFile(*printer))
        return;
    m_target = QFileInfo(printer->outputFileName()).absoluteFilePath();
    // A file in memory: a job cut short, however it ends, leaves nothing on any disk.
    m_spool = ::memfd_create("print", MFD_CLOEXEC);
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    if (m_spool >= 0)
        m_printer->setOutputFileName(QStringLiteral("/proc/self/fd/%1").arg(m_spool));
    SetAs(*m_printer, *printer);
}

PrintedFile::~PrintedFile()
{
    m_printer.reset();
    if (m_spool >= 0)
        ::close(m_spool);
}

QPagedPaintDevice& PrintedFile::Device()
{
    if (m_printer)
        return *m_printer;
    return m_device;
}

bool PrintedFile::Begin(QPainter& painter)
{
    // Without its file in memory our printer has nowhere to write.
    if (m_printer && m_spool < 0)
        return false;
    return painter.begin(&Device());
}

Result PrintedFile::Place(int pages)
{
    if (!ToFile())
        return Result::Ok();
    if (m_spool < 0 || pages <= 0)
        return pdfjoin::PlaceWhole(m_target, QByteArray(), pages);  // a job that drew no page printed nothing to put there
    const QByteArray pdf = ReadAll(m_spool);
    if (!pdfjoin::IsWhole(pdf)) {
        if (const Result cut = WhyCutShort(pdf.size()); !cut)
            return cut;
    }
    return pdfjoin::PlaceWhole(m_target, pdf, pages);
}

Result PrintedFile::Refused()
{
    if (!ToFile())
        return Result::Ok();
    struct stat status {};
    if (m_spool >= 0 && ::fstat(m_spool, &status) == 0) {
        if (const Result cut = WhyCutShort(qsizetype(status.st_size)); !cut)
            return cut;
    }
    return pdfjoin::PlaceWhole(m_target, QByteArray());  // the print came out incomplete
}

Result PrintedFile::WhyCutShort(qsizetype size) const
{
    // The printer keeps its writes' failures to itself: a PDF it could not write to its end
    // (memory or a size limit running out) is asked for the reason with a byte past that end.
    errno = 0;
    if (::pwrite(m_spool, "\n", 1, off_t(size)) == 1)
        return Result::Ok();
    const int code = errno;
    return Result::Fail(safesave::WriteFailed(m_target, code).message + QStringLiteral("\nThe file was left as it was."));
}

QString PrintedFile::StoppedText() const
{
    return QStringLiteral("The print was stopped before its last page, so %1").arg(pdfjoin::NothingWrittenText(m_target));
}

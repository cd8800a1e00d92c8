#include "reports/ui/CReportGenerator.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/ui/CQLView.h"
#include "platform/core/Profile.h"
#include "platform/core/ProgramEnding.h"
#include "platform/core/Prompts.h"
#include "platform/ui/HelpPopups.h"
#include "reports/core/PageFiles.h"
#include "reports/ui/ReportPrintSink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
CReportGenerator::SinkFactory& Factory()
{
    static CReportGenerator::SinkFactory factory;
    return factory;
}
} // namespace

void CReportGenerator::SetSinkFactory(SinkFactory factory) { Factory() = std::move(factory); }

CReportGenerator::CReportGenerator(CQLView& view, QWidget* parent)
    : QDialog(parent), m_view(view)
{
    setWindowTitle(QStringLiteral("Report Generator"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Make Selections"), this);
    auto* grid = new QGridLayout(group);
    const auto& sections = reportgen::Sections();
    for (size_t k = 0; k < sections.size(); ++k) {
        auto* box = new QCheckBox(QString::fromLatin1(sections[k].caption), group);
        box->setObjectName(QStringLiteral("check%1").arg(sections[k].controlId));
        m_checks[size_t(sections[k].section)] = box;
        grid->addWidget(box, int(k % 7), int(k / 7));
    }
    layout->addWidget(group);

    auto* target = new QHBoxLayout;
    target->addWidget(new QLabel(QStringLiteral("Print to:"), this));
    m_printer = new QComboBox(this);
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        m_printer->addItem(name, name);
    m_printer->addItem(QStringLiteral("PDF file"), QString());
    const QString defaultPrinter = QPrinterInfo::defaultPrinterName();
    m_printer->setCurrentIndex(defaultPrinter.isEmpty() ? m_printer->count() - 1 : std::max(0, m_printer->findData(defaultPrinter)));
    target->addWidget(m_printer, 1);
    layout->addLayout(target);
    auto* pdfRow = new QHBoxLayout;
    m_pdfPath = new QLineEdit(QDir::home().filePath(QStringLiteral("Report.pdf")), this);
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), this);
    pdfRow->addWidget(m_pdfPath, 1);
    pdfRow->addWidget(browse);
    layout->addLayout(pdfRow);
    auto updatePdf = [this, browse] {
        const bool pdf = m_printer->currentData().toString().isEmpty();
        m_pdfPath->setEnabled(pdf);
        browse->setEnabled(pdf);
    };
    connect(m_printer, &QComboBox::currentIndexChanged, this, updatePdf);
    updatePdf();
    connect(browse, &QPushButton::clicked, this, &CReportGenerator::OnBrowsePdf);

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    layout->addWidget(m_progress);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setEnabled(false);
    m_close = new QPushButton(QStringLiteral("&Close"), this);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &CReportGenerator::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, &CReportGenerator::OnCancelRun);
    connect(m_close, &QPushButton::clicked, this, &CReportGenerator::reject);

    // F1 or a right click on a section box or the progress bar shows its pop-up help
    // (help id 0x81D50000 + the control's id; the progress bar is control 1172).
    HelpPopups::Map help;
    for (const reportgen::SectionInfo& info : sections)
        help.emplace_back(m_checks[size_t(info.section)], 0x81D50000u + uint32_t(info.controlId));
    help.emplace_back(m_progress, 0x81D50000u + 1172u);
    HelpPopups::Install(this, std::move(help), [] { return theApp().Settings().installFolder; });

    // The printing engine starts while the user ticks the sections (once the dialog shows).
    QTimer::singleShot(0, this, [this] { PrinterSink::PrepareEngine(this); });
}

CReportGenerator::~CReportGenerator() = default;

void CReportGenerator::reject()
{
    // The run needs the dialog until its last page is printed: closing asks it to stop.
    if (m_running) {
        OnCancelRun();
        return;
    }
    QDialog::reject();
}

void CReportGenerator::OnCancelRun()
{
    m_cancelRequested = true;
    // Nothing of the run goes out: the page in progress is not waited for.
    if (m_pageLoop)
        m_pageLoop->quit();
}

void CReportGenerator::OnBrowsePdf()
{
    prompts::FileRequest request;
    request.caption = QStringLiteral("Print to PDF File");
    request.fileName = m_pdfPath->text();
    request.filter = QStringLiteral("PDF Files (*.pdf);;All Files (*)");
    const QString chosen = prompts::Service().SaveFile(request);
    if (!chosen.isEmpty())
        m_pdfPath->setText(chosen);
}

std::vector<CompanyRecord> CReportGenerator::CollectSelection(CQLView& view)
{
    std::vector<CompanyRecord> out;
    std::lock_guard<std::recursive_mutex> lock(view.tableLock);
    auto add = [&out](const CompanyRecord* record) {
        if (!record)
            return;
        CompanyRecord copy;
        CopyCompanyRecord(&copy, record);
        out.push_back(copy);
    };
    auto addVisible = [&] {
        for (int row = 1; row <= view.table.VisibleCount(); ++row)
            add(view.table.RecordAtRow(row));
    };
    const QList<grid::GridRange> ranges = view.GetSelectedRanges();
    int currentRow = 0, currentCol = 0;
    if (ranges.isEmpty() && !view.GetCurrentCell(currentRow, currentCol)) {
        addVisible();
        return out;
    }
    const int rows = view.GetRowCount(), cols = view.GetColCount();
    for (const grid::GridRange& r : ranges) {
        const bool wholeRows = r.left <= 1 && r.right >= cols;
        if (!wholeRows)
            continue;  // cells and whole columns name no company
        if (r.top <= 1 && r.bottom >= rows) {
            addVisible();
            continue;
        }
        for (int row = r.top; row <= r.bottom; ++row)
            add(view.table.RecordAtRow(row));
    }
    return out;
}

std::unique_ptr<ReportPrintSink> CReportGenerator::MakeSink()
{
    if (Factory())
        return Factory()(*this);
    const QString printer = m_printer->currentData().toString();
    return std::make_unique<PrinterSink>(printer, printer.isEmpty() ? m_pdfPath->text() : QString());
}

bool CReportGenerator::PrintFile(ReportPrintSink& sink, const QString& path)
{
    // The dialog keeps taking events while the page is laid out and printed, so it
    // repaints, the progress moves and Cancel is heard; a page that never ends is given up.
    QEventLoop loop;
    bool printed = false;
    const QMetaObject::Connection done = connect(&sink, &ReportPrintSink::PagePrinted, &loop, [&](bool ok) {
        printed = ok;
        loop.quit();
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(kPageTimeoutMs);
    sink.PrintPage(path);
    m_pageLoop = &loop;
    if (!m_cancelRequested)
        loop.exec();
    m_pageLoop = nullptr;
    disconnect(done);
    return printed;
}

void CReportGenerator::OnOK()
{
    if (m_running)
        return;
    CPryxAppBase& app = theApp();
    const reportgen::DataDates dates = reportgen::ReadDataDates(app.Settings().dataFolder);
    if (!dates.failure.isEmpty()) {
        prompts::Show(dates.failure);
        return;
    }
    m_running = true;
    m_cancelRequested = false;
    m_ok->setEnabled(false);
    m_close->setEnabled(false);
    m_cancel->setEnabled(true);

    std::array<bool, reportgen::kSectionCount> ticked{};
    for (size_t k = 0; k < ticked.size(); ++k)
        ticked[k] = m_checks[k]->isChecked();
    const std::vector<CompanyRecord> selection = CollectSelection(m_view);
    // Every loaded record, for the peers and the industry records.
    std::vector<CompanyRecord> loaded;
    {
        std::lock_guard<std::recursive_mutex> lock(m_view.tableLock);
        loaded.reserve(size_t(m_view.table.RecordCount()));
        for (int n = 0; n < m_view.table.RecordCount(); ++n) {
            CompanyRecord copy;
            CopyCompanyRecord(&copy, &m_view.table.Record(n));
            loaded.push_back(copy);
        }
    }
    std::vector<const CompanyRecord*> records;
    records.reserve(loaded.size());
    for (const CompanyRecord& r : loaded)
        records.push_back(&r);

    reportgen::RunContext context;
    context.dataFolder = app.Settings().dataFolder;
    context.tempFolder = app.Settings().tempFolder;
    context.incomeDate = dates.income;
    context.staticDate = dates.statics;
    context.now = QDateTime::currentDateTime();
    const auto& averages = app.m_MarketAverages;
    context.marketReturns = {averages[0], averages[4], averages[5]};
    Profile& profile = Profile::User();
    context.owner = profile.GetString(QStringLiteral("Settings"), QStringLiteral("RegisteredOwner"), QStringLiteral("Preferred Subscriber"));
    context.organisation = profile.GetString(QStringLiteral("Settings"), QStringLiteral("RegisteredOrganization"));
    context.records = &records;

    // The sink of the last run stays until the next one starts.
    m_sink.reset();
    ReportPrintSink* sink = nullptr;
    if (selection.empty()) {
        prompts::Show(QStringLiteral("No records selected."));
    } else {
        m_sink = MakeSink();
        if (m_sink->Begin())
            sink = m_sink.get();
    }
    if (sink) {
        // A stop reaches the run as Cancel does.
        const programending::Work work([this] { OnCancelRun(); });
        int printed = 0, asked = 0;
        m_progress->setRange(1, int(selection.size()));
        for (size_t c = 0; c < selection.size() && !m_cancelRequested; ++c) {
            m_progress->setValue(int(c) + 1);
            const CompanyRecord& company = selection[c];
            for (size_t k = 0; k < ticked.size() && !m_cancelRequested; ++k) {
                if (!ticked[k])
                    continue;
                const reportgen::SectionOutcome outcome = reportgen::WriteSection(reportgen::Sections()[k].section, company, context);
                for (const QString& message : outcome.messages)
                    prompts::Show(message);
                for (const reportgen::SectionPage& page : outcome.pages) {
                    if (m_cancelRequested)
                        break;
                    // A page that cannot be handed on leaves the report without it: it is one
                    // the run asked for all the same.
                    ++asked;
                    const Result written = pagefiles::WriteFile(context.tempFolder, page.fileName, page.page.Bytes());
                    if (!written) {
                        prompts::Show(reportgen::FailureText(page.fileName), {}, prompts::Buttons::Ok, prompts::Icon::Warning);
                        continue;
                    }
                    if (PrintFile(*sink, QDir(context.tempFolder).filePath(page.fileName)))
                        ++printed;
                }
            }
        }
        // The run is over: nothing of it is to be cancelled any more, while its word is read.
        m_cancel->setEnabled(false);
        if (m_cancelRequested) {
            const QString why = programending::Underway() ? QStringLiteral("The report was stopped before its end, as the program ends")
                                                          : QStringLiteral("The report was cancelled before its end");
            prompts::Show(QStringLiteral("%1, so %2").arg(why, sink->Drop()), {}, prompts::Buttons::Ok, prompts::Icon::Information);
        } else if (printed == 0) {
            // A run that printed nothing says so (its sink makes no file either).
            sink->Drop();
            prompts::Show(asked == 0 ? QStringLiteral("Nothing was printed: the ticked sections have no pages for the selected companies.")
                                     : QStringLiteral("Nothing was printed: none of the %1 pages could be laid out.").arg(asked),
                          {}, prompts::Buttons::Ok, prompts::Icon::Information);
        } else {
            // The pages go out now (to a printer, one a turn of the event loop): there is no
            // taking them back.
            sink->End(asked);
        }
    }
    m_running = false;
    // Ready for another run.
    PrinterSink::PrepareEngine(this);
    m_cancel->setEnabled(false);
    m_close->setEnabled(true);
    m_ok->setEnabled(true);
    // Closed while it ran, as the program ends by itself: it goes now that the run is over.
    if (m_cancelRequested && programending::Underway())
        QDialog::reject();
}

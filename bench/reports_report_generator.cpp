// The Report Generator printing to a PDF file, as from the company list: three companies
// of the sample market with the Cover Page, Snapshot, Balance Sheet and Income Statement
// sections ticked, the dialog open a second before OK. Times the whole run (OK until the
// file is written) and each page from its request to its laid-out PDF, then the writing of
// the joined pages into the file.
//
// Figures (12 pages, 8 shared cores under a load of 3 to 4, 8 runs each, offscreen):
// whole run 1.30-1.70 s (median 1.51 s) when every run started its own web page and joined
// the spooled page files at the end (joining 180-280 ms, first page 200-310 ms); 0.85-1.21 s
// (median 0.95 s) with the page started while the dialog is open and each page joined as it
// comes (writing 32-46 ms, first page 94-140 ms). A page itself still takes 55-85 ms (about
// 35 ms to load, 40 ms for the engine's PDF layout), nearly all of it inside the web engine.
// Held to two cores shared with four busy loops: 4.2-4.5 s before, 3.2-3.7 s after.
#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"
#include "appservices/core/PryxAppBase.h"
#include "companydb/core/CompanyRecord.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CompanyListServices.h"
#include "tests/common/ListWindowHost.h"
#include "platform/core/Profile.h"
#include "platform/core/WebEngineFlags.h"
#include "platform/core/Prompts.h"
#include "reports/ui/CReportGenerator.h"
#include "reports/ui/ReportPrintSink.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPdfDocument>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <algorithm>
#include <unistd.h>
#include <cstdio>
#include <vector>

namespace {

// The dialog's own PDF sink, timing each page and the end of the run.
class TimingSink : public PrinterSink {
public:
    TimingSink(QString pdf, QElapsedTimer& clock) : PrinterSink(QString(), std::move(pdf)), m_clock(clock)
    {
        connect(this, &ReportPrintSink::PagePrinted, this, [this](bool) {
            pageMs.push_back(m_clock.elapsed() - m_asked);
            layoutMs.push_back(m_clock.elapsed() - m_loaded);
        });
    }
    bool Begin() override
    {
        const bool begun = PrinterSink::Begin();
        // The sink's web page: its loads end where the layout begins.
        if (auto* page = findChild<QWebEnginePage*>())
            connect(page, &QWebEnginePage::loadFinished, this, [this] { m_loaded = m_clock.elapsed(); });
        return begun;
    }
    void PrintPage(const QString& path) override
    {
        m_asked = m_clock.elapsed();
        PrinterSink::PrintPage(path);
    }
    bool End() override
    {
        const qint64 start = m_clock.elapsed();
        const bool ended = PrinterSink::End();
        endMs = m_clock.elapsed() - start;
        return ended;
    }
    std::vector<qint64> pageMs;    // asked for until handed on
    std::vector<qint64> layoutMs;  // loaded until handed on: the PDF layout and its spooling
    qint64 endMs = 0;

private:
    QElapsedTimer& m_clock;
    qint64 m_asked = 0;
    qint64 m_loaded = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    webengine::KeepHiddenRenderersAtFullPriority();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication qapp(argc, argv);
    prompts::UnattendedPrompts quiet;
    prompts::Install(&quiet);
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    {
        const SampleMarket market(3, QDate(2024, 6, 14));
        SampleOutput out(data);
        WriteCompanyTables(market, out);
        WriteDailyTables(market, out);
        WriteHistoryTables(market, out);
        WriteReportTables(market, out);
        WriteEstimateTables(market, out);
        if (!out.Errors().isEmpty()) {
            std::fprintf(stderr, "The sample data could not be written.\n");
            return 1;
        }
    }
    CPryxAppBase app;
    app.Settings().dataFolder = data;
    app.Settings().tempFolder = dir.filePath(QStringLiteral("Temp"));
    app.m_ShowMaximized = 0;
    app.SetWindowOpener([](int) {});
    Profile::SetUserFile(dir.filePath(QStringLiteral("profile.ini")));
    ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
    ListWindowHost lists;
    lists.Resize(900, 600);
    CQLChildFrame* frame = lists.Open();
    if (!frame || !frame->view) {
        std::fprintf(stderr, "The company list did not open.\n");
        return 1;
    }
    CQLView& view = *frame->view;
    // Three companies (the list may start with industry and index rows).
    view.ClearSelection();
    int companies = 0;
    for (int row = 1; row <= view.GetRowCount() && companies < 3; ++row) {
        if (CompanyRecord::Text(view.RecordAtRow(row)->domicileCode).startsWith(QLatin1Char('I')))
            continue;
        view.SelectRange(grid::GridRange{row, 1, row, view.GetColCount()});
        ++companies;
    }

    const QString pdf = dir.filePath(QStringLiteral("Report.pdf"));
    QElapsedTimer clock;
    TimingSink* sink = nullptr;
    CReportGenerator::SetSinkFactory([&](CReportGenerator&) {
        auto made = std::make_unique<TimingSink>(pdf, clock);
        sink = made.get();
        return made;
    });
    CReportGenerator dialog(view);
    dialog.show();
    for (const auto& section : reportgen::Sections())
        dialog.Check(section.section)->setChecked(false);
    for (reportgen::Section s : {reportgen::Section::Cover, reportgen::Section::Snapshot, reportgen::Section::Balance,
                                 reportgen::Section::Income})
        dialog.Check(s)->setChecked(true);
    // The dialog stays open a second before OK, as while a user ticks the sections.
    QElapsedTimer open;
    open.start();
    while (open.elapsed() < 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    clock.start();
    dialog.OnOK();
    const qint64 total = clock.elapsed();
    CReportGenerator::SetSinkFactory({});
    if (!sink || sink->pageMs.empty()) {
        std::fprintf(stderr, "Nothing was printed.\n");
        return 1;
    }
    QPdfDocument document;
    const int pages = document.load(pdf) == QPdfDocument::Error::None ? document.pageCount() : 0;
    auto median = [](std::vector<qint64> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("report of %d companies, 4 sections: %d page files, %d PDF pages, %lld KB\n", companies,
                int(sink->pageMs.size()), pages, QFileInfo(pdf).size() / 1024);
    std::printf("whole run (OK until the file is written): %lld ms\n", total);
    std::printf("page, asked for until printed: median %lld ms, longest %lld ms\n", median(sink->pageMs),
                *std::max_element(sink->pageMs.begin(), sink->pageMs.end()));
    std::printf("of which loaded until printed (PDF layout, spooling): median %lld ms\n", median(sink->layoutMs));
    std::printf("pages joined and the file written: %lld ms\n", sink->endMs);
    prompts::Install(nullptr);
    return 0;
}

// The Report Generator on a company list window: selection, section order, missing data
// files, and a full run of the sample data to a PDF file.
#include "reports/ui/CReportGenerator.h"
#include "reports/ui/ReportPrintSink.h"
#include "RecordingPrintSink.h"

#include "ReportFixtures.h"
#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"
#include "appservices/core/PryxAppBase.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/core/HistoryRecords.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CompanyListServices.h"
#include "tests/common/ListWindowHost.h"
#include "platform/core/PdfJoin.h"
#include "platform/core/ProgramEnding.h"
#include "platform/core/Help.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/ui/HelpPopups.h"
#include "tests/common/CompanyFixtures.h"
#include "tests/common/PrintedPdf.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWhatsThis>
#include <QComboBox>
#include <QLineEdit>
#include <QPdfDocument>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace report_generator_test {

using namespace reportfixtures;

namespace {

// Keeps the file names of the pages a printer sink prints.
class NamingPrinterSink : public PrinterSink {
public:
    NamingPrinterSink(QString pdf, QStringList* names) : PrinterSink(QString(), std::move(pdf)), m_names(names) {}
    void PrintPage(const QString& path) override
    {
        *m_names << QFileInfo(path).fileName();
        PrinterSink::PrintPage(path);
    }

private:
    QStringList* m_names;
};

class ReportGeneratorTest : public ::testing::Test {
protected:
    CPryxAppBase app;
    QTemporaryDir dir;
    ListWindowHost lists;
    QString data;
    prompts::ScriptedPrompts prompts;
    RecordingPrintSink* recorded = nullptr;

    void SetUp() override
    {
        data = dir.filePath("data");
        QDir().mkpath(data);
        app.Settings().dataFolder = data;
        app.Settings().tempFolder = dir.filePath("Temp");
        app.m_ShowMaximized = 0;
        app.SetWindowOpener([](int) {});
        Profile::SetUserFile(dir.filePath("profile.ini"));
        ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
        lists.Resize(900, 600);
        CReportGenerator::SetSinkFactory([this](CReportGenerator&) {
            auto sink = std::make_unique<RecordingPrintSink>();
            recorded = sink.get();
            return sink;
        });
    }
    void TearDown() override { CReportGenerator::SetSinkFactory({}); }

    void WriteSmallData()
    {
        CompanyTable table;
        for (int id : {1, 2, 3}) {
            CompanyRecord r = Company(id, QStringLiteral("Company %1").arg(id));
            r.passing = 1;
            r.included = 1;
            testutil::Append(table, r);
        }
        ASSERT_TRUE(table.SaveFile(data + "/static.kwd").ok);
        WriteFixedTable<BalanceRecord>(data, "balance", {1, 2}, {BalanceRecord{}, BalanceRecord{}});
        testutil::WriteAll(data + "/income.kwx", IdIndexBytes(1073606400, {}));
        testutil::WriteAll(data + "/staticD.kwx", IdIndexBytes(1073606400, {}));
    }

    CQLView* Open()
    {
        CQLChildFrame* frame = lists.Open();
        return frame ? frame->view : nullptr;
    }

    static void SelectRows(CQLView& view, int top, int bottom)
    {
        view.ClearSelection();
        view.SelectRange(grid::GridRange{top, 1, bottom, view.GetColCount()});
    }
};

} // namespace

TEST_F(ReportGeneratorTest, PrintsEachCompanysTickedSectionsInOrder)
{
    WriteSmallData();
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    SelectRows(*view, 1, 2);
    CReportGenerator dialog(*view);
    EXPECT_EQ(dialog.windowTitle(), "Report Generator");
    // Ticked in the other order: the run keeps the section order.
    dialog.Check(reportgen::Section::Balance)->setChecked(true);
    dialog.Check(reportgen::Section::Snapshot)->setChecked(true);
    dialog.OnOK();
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(recorded->FileNames(), QStringList({"snapshot.html", "balance.html", "snapshot.html", "balance.html"}));
    EXPECT_TRUE(recorded->pages[0].bytes.contains("Company 1"));
    EXPECT_TRUE(recorded->pages[1].bytes.contains("Company 1"));
    EXPECT_TRUE(recorded->pages[2].bytes.contains("Company 2"));
    EXPECT_TRUE(recorded->pages[3].bytes.contains("<h3 align=center>Balance Sheet</h3>"));
    EXPECT_EQ(dialog.Progress()->maximum(), 2);
    EXPECT_EQ(dialog.Progress()->value(), 2);
    EXPECT_TRUE(dialog.OkButton()->isEnabled());

    // Company 3 has no balance record: its Balance Sheet section prints nothing.
    SelectRows(*view, 3, 3);
    dialog.OnOK();
    EXPECT_EQ(recorded->FileNames(), QStringList({"snapshot.html"}));
    EXPECT_NE(prompts.LastText(), "Nothing was printed: the ticked sections have no pages for the selected companies.");

    // With only that section ticked the run prints nothing at all, and says so.
    dialog.Check(reportgen::Section::Snapshot)->setChecked(false);
    const size_t shown = prompts.asked.size();
    dialog.OnOK();
    EXPECT_EQ(prompts.asked.size(), shown + 1);
    EXPECT_TRUE(recorded->FileNames().isEmpty());
    EXPECT_EQ(prompts.LastText(), "Nothing was printed: the ticked sections have no pages for the selected companies.");
}

namespace {
// Presses Cancel (and tries to close the dialog) while its first page prints; or, as the
// program ends by itself, only closes it, as the program's close does.
class CancellingSink : public RecordingPrintSink {
public:
    explicit CancellingSink(CReportGenerator* dialog, bool programEnding = false) : m_dialog(dialog), m_programEnding(programEnding) {}
    void PrintPage(const QString& path) override
    {
        RecordingPrintSink::PrintPage(path);
        if (pages.size() != 1)
            return;
        programending::SetUnderway(m_programEnding);
        static_cast<QDialog*>(m_dialog)->reject();  // refused while printing: it asks the run to stop
        if (!m_programEnding)
            m_dialog->CancelButton()->click();
    }

private:
    CReportGenerator* m_dialog;
    bool m_programEnding;
};
} // namespace

// Cancel while a page prints: the run stops there and the dialog stays for another run.
// Closed as the program ends by itself (nobody there to close it again): the run stops the
// same way and the dialog goes with it.
TEST_F(ReportGeneratorTest, CancelStopsAfterThePageInProgress)
{
    WriteSmallData();
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    SelectRows(*view, 1, 3);
    for (const bool programEnding : {false, true}) {
        SCOPED_TRACE(programEnding ? "closed as the program ends" : "Cancel");
        CancellingSink* sink = nullptr;
        CReportGenerator::SetSinkFactory([&](CReportGenerator& dialog) {
            auto s = std::make_unique<CancellingSink>(&dialog, programEnding);
            sink = s.get();
            return s;
        });
        CReportGenerator dialog(*view);
        dialog.show();
        dialog.Check(reportgen::Section::Snapshot)->setChecked(true);
        dialog.Check(reportgen::Section::Cover)->setChecked(true);
        dialog.OnOK();
        programending::SetUnderway(false);
        ASSERT_NE(sink, nullptr);
        EXPECT_EQ(sink->FileNames(), QStringList({"cover.html"}));
        EXPECT_EQ(dialog.isVisible(), !programEnding);
        EXPECT_FALSE(dialog.IsRunning());
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
    }
}

namespace {
// Prints to a PDF file; as the run asks for its page `at`, Cancel is pressed, the program is
// told to end while the page is laid out, or that page is one that cannot be laid out.
class CutShortSink : public PrinterSink {
public:
    enum class Cut { None, Cancel, Stop, Unprintable };
    CutShortSink(QString pdf, CReportGenerator& dialog, Cut cut, int at, QStringList* names)
        : PrinterSink(QString(), std::move(pdf)), m_dialog(dialog), m_cut(cut), m_at(at), m_names(names)
    {
    }
    void PrintPage(const QString& path) override
    {
        *m_names << QFileInfo(path).fileName();
        if (m_names->size() == m_at) {
            switch (m_cut) {
            case Cut::Cancel:
                m_dialog.CancelButton()->click();
                break;
            case Cut::Stop:
                QTimer::singleShot(0, this, [] { programending::SetUnderway(true); });
                break;
            case Cut::Unprintable:
                PrinterSink::PrintPage(path + ".gone");
                return;
            case Cut::None:
                break;
            }
        }
        PrinterSink::PrintPage(path);
    }

private:
    CReportGenerator& m_dialog;
    Cut m_cut;
    int m_at;
    QStringList* m_names;
};
} // namespace

// A run to a PDF file replaces the report there only with one whole: every page of every
// company, in order. A run cancelled, stopped as the program ends, or with a page that could not be laid
// out leaves the earlier report as it was, byte for byte, with nothing beside it, and says that
// nothing was written; a stopped run's dialog goes with the program.
TEST_F(ReportGeneratorTest, ARunToAPdfFileReplacesTheReportThereOnlyWithAWholeOne)
{
    WriteSmallData();
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    SelectRows(*view, 1, 3);
    QTemporaryDir out;
    const QString pdf = out.filePath("Report.pdf");
    const QString native = QDir::toNativeSeparators(pdf);
    ASSERT_TRUE(testutil::WriteAll(pdf, printedpdf::PdfOfPages(2, "An older report, page %1")));
    using Cut = CutShortSink::Cut;
    const struct {
        const char* name;
        Cut cut;
        QString said;  // empty: the report replaces the file
        bool shown;    // the dialog after the run
    } cases[] = {
        {"whole", Cut::None, {}, true},
        {"cancelled", Cut::Cancel, "The report was cancelled before its end, so nothing was written. The file was left as it was:\n" + native, true},
        {"stopped", Cut::Stop,
         "The report was stopped before its end, as the program ends, so nothing was written. The file was left as it was:\n" + native, false},
        {"a page missing", Cut::Unprintable, "Unable to write " + native + "\n1 of the report's 5 pages could not be printed.\nThe file was left as it was.",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = testutil::ReadAll(pdf);
        QStringList names;
        CReportGenerator::SetSinkFactory([&](CReportGenerator& dialog) {
            return std::make_unique<CutShortSink>(pdf, dialog, c.cut, 3, &names);
        });
        prompts.asked.clear();
        CReportGenerator dialog(*view);
        // What of the run the dialog still offers while its word is read.
        QStringList live;
        prompts.whileAsked = [&](const prompts::Message&) {
            for (QPushButton* button : {dialog.CancelButton(), dialog.OkButton()})
                if (button->isEnabled())
                    live << button->text();
        };
        dialog.show();
        dialog.Check(reportgen::Section::Cover)->setChecked(true);
        dialog.Check(reportgen::Section::Balance)->setChecked(true);
        dialog.OnOK();
        prompts.whileAsked = {};
        programending::SetUnderway(false);
        EXPECT_EQ(live.join(", ").toStdString(), "");
        EXPECT_EQ(dialog.isVisible(), c.shown);
        EXPECT_EQ(printedpdf::Entries(out.path()), "Report.pdf");
        if (!c.said.isEmpty()) {
            // Cut short at the page it was on, not waited for: no page of the run was asked for
            // after it, nor taken in.
            EXPECT_EQ(names.size(), c.cut == Cut::Unprintable ? 5 : 3);
            ASSERT_NE(dialog.Sink(), nullptr);
            EXPECT_EQ(static_cast<PrinterSink*>(dialog.Sink())->PagesPrinted(), c.cut == Cut::Unprintable ? 4 : 2);
            EXPECT_EQ(testutil::ReadAll(pdf), before);
            ASSERT_EQ(prompts.asked.size(), 1u);
            EXPECT_EQ(prompts.LastText().toStdString(), c.said.toStdString());
            continue;
        }
        // Both sections of each company in order (the third has no balance sheet), nothing said.
        EXPECT_EQ(names, QStringList({"cover.html", "balance.html", "cover.html", "balance.html", "cover.html"}));
        EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        const QByteArray report = testutil::ReadAll(pdf);
        EXPECT_EQ(printedpdf::WholePageCount(report), 5);
        QPdfDocument document;
        ASSERT_EQ(document.load(pdf), QPdfDocument::Error::None);
        EXPECT_TRUE(document.getAllText(4).text().contains("Company 3")) << document.getAllText(4).text().toStdString();
    }
    CReportGenerator::SetSinkFactory({});
}

TEST_F(ReportGeneratorTest, MissingDataFilesAndEmptySelections)
{
    WriteSmallData();
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    CReportGenerator dialog(*view);
    dialog.Check(reportgen::Section::Snapshot)->setChecked(true);

    // Only cells selected: no company.
    view->ClearSelection();
    view->SelectRange(grid::GridRange{1, 1, 2, 1});
    dialog.OnOK();
    EXPECT_EQ(prompts.LastText(), "No records selected.");
    EXPECT_EQ(recorded, nullptr);

    QFile::remove(data + "/income.kwx");
    SelectRows(*view, 1, 1);
    dialog.OnOK();
    EXPECT_EQ(prompts.LastText(), "The income file was not found. To correct this,\nplease update your data with the refresh button "
                                  "checked.\n\nThen try again.");
    EXPECT_EQ(recorded, nullptr);
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
}

TEST_F(ReportGeneratorTest, SectionBoxesAndTheProgressBarShowTheirPopUpHelp)
{
    WriteSmallData();
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    app.Settings().installFolder = dir.filePath("install");
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("install/Docs/pryx3.txt"),
                                   ".topic 0x81D504F8\nA page with the company, the date and your name.\n"
                                   ".topic 0x81D50494\nHow far the run has come.\n"));
    std::vector<std::pair<QWidget*, QString>> shown;
    HelpPopups::Observer previous = HelpPopups::SetObserver([&](QWidget* w, const QString& text) { shown.emplace_back(w, text); });
    CReportGenerator dialog(*view);
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(dialog.Check(reportgen::Section::Cover), &f1);
    QWhatsThis::hideText();
    for (QWidget* w : {static_cast<QWidget*>(dialog.Progress()), static_cast<QWidget*>(dialog.Check(reportgen::Section::FundOwners)),
                       static_cast<QWidget*>(dialog.OkButton())}) {
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), QPoint(2, 2));
        QApplication::sendEvent(w, &click);
        QWhatsThis::hideText();
    }
    HelpPopups::SetObserver(previous);

    // OK has no pop-up; Fund Owners (1031) has one without a topic in the file.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].first, dialog.Check(reportgen::Section::Cover));
    EXPECT_EQ(shown[0].second, "A page with the company, the date and your name.");
    EXPECT_EQ(shown[1].first, dialog.Progress());
    EXPECT_EQ(shown[1].second, "How far the run has come.");
    EXPECT_EQ(shown[2].first, dialog.Check(reportgen::Section::FundOwners));
    EXPECT_EQ(shown[2].second, help::kNoPopupText);
}

TEST_F(ReportGeneratorTest, SampleReportsOfThreeCompaniesPrintToOnePdf)
{
    const SampleMarket market(3, QDate(2024, 6, 14));
    SampleOutput out(data);
    WriteCompanyTables(market, out);
    WriteDailyTables(market, out);
    WriteDailyAlerts(market, out);
    WriteWeeklyAlerts(market, out);
    WriteHistoryTables(market, out);
    WriteReportTables(market, out);
    WriteEstimateTables(market, out);
    ASSERT_TRUE(out.Errors().isEmpty());

    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    // Three companies (the list starts with the industry and index rows on some seeds).
    std::vector<int> rows;
    for (int row = 1; row <= view->GetRowCount() && rows.size() < 3; ++row)
        if (!CompanyRecord::Text(view->RecordAtRow(row)->domicileCode).startsWith('I'))
            rows.push_back(row);
    ASSERT_EQ(rows.size(), 3u);
    view->ClearSelection();
    for (int row : rows)
        view->SelectRange(grid::GridRange{row, 1, row, view->GetColCount()});

    const QString pdf = dir.filePath("Report.pdf");
    QStringList names;
    NamingPrinterSink* sink = nullptr;
    CReportGenerator::SetSinkFactory([&](CReportGenerator&) {
        auto s = std::make_unique<NamingPrinterSink>(pdf, &names);
        sink = s.get();
        return s;
    });
    CReportGenerator dialog(*view);
    for (const auto& section : reportgen::Sections())
        dialog.Check(section.section)->setChecked(true);
    dialog.OnOK();
    ASSERT_NE(sink, nullptr);
    ASSERT_GE(names.size(), 3 * 10);
    EXPECT_EQ(names.count("cover.html"), 3);
    EXPECT_EQ(names.front(), "cover.html");
    EXPECT_EQ(names.indexOf("snapshot.html"), 1);
    EXPECT_LT(names.indexOf("income.html"), names.indexOf("historical.html"));
    EXPECT_LT(names.indexOf("Industry Peers0.html"), names.indexOf("fundowners.html"));
    EXPECT_EQ(names.back(), "fundowners.html");

    // The dialog and the printed report for a look by eye, when asked for.
    const QString shots = qEnvironmentVariable("PRYX_SHOTS");
    if (!shots.isEmpty()) {
        dialog.grab().save(shots + "/report-generator.png");
        QFile::copy(pdf, shots + "/report.pdf");
    }
    QPdfDocument document;
    ASSERT_EQ(document.load(pdf), QPdfDocument::Error::None);
    if (!shots.isEmpty())
        for (int n = 0; n < std::min(6, document.pageCount()); ++n)
            document.render(n, QSize(612, 792)).save(shots + QStringLiteral("/report-page%1.png").arg(n + 1));
    EXPECT_GE(document.pageCount(), names.size());
    EXPECT_EQ(document.pageCount(), sink->PagesPrinted());
}

} // namespace report_generator_test

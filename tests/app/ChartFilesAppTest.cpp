// Chart files on the sample data, as a newcomer keeps a chart: a chart with two
// indicators and a trend line is saved, every window is closed, File > Open > Chart brings it back as it
// was; saved as a template it is applied to another company's chart.
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "chart/core/CShapeComponent.h"
#include "chart/core/CTechDoc.h"
#include "chart/core/ChartFile.h"
#include "chart/core/SyncDisplay.h"
#include "chart/ui/CTechChildFrame.h"
#include "chart/ui/CTechView.h"
#include "chart/ui/ChartViewCommands.h"
#include "indicators/ui/CIndicatorSheet.h"
#include "online/core/CLoginModel.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/MailComposer.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/SampleData.h"
#include "tests/common/AppTestSupport.h"
#include "tests/common/TestUtil.h"
#include "tools/sampledata/SampleMarket.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QPushButton>
#include <QTemporaryDir>

namespace chart_files_app_test {

namespace {

// Drives chart windows through saving, reopening, templates, closing and mailing on seeded sample
// data. The data folder is shared by the suite, while each test gets its own application, scripted
// prompts and temporary profile folder. A test queues its answers in `prompts`, runs a command,
// then reads back the questions and file requests recorded there. A closed window goes away only
// when its deferred deletion is processed, so the tests send those events before they count charts
// or look at a QPointer.
class ChartFilesAppTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = testutil::SharedSampleData({"--seed", "7", "--date", "2024-06-14"}, 180000);
        s_ok = s_dir != nullptr;
    }

    std::unique_ptr<CPryxApp> app;
    std::unique_ptr<prompts::ScriptedPrompts> prompts;
    QTemporaryDir profileDir;

    void SetUp() override
    {
        ASSERT_TRUE(s_ok);
        // The time series folder is named as well as the data folder. CachedCompanies picks its
        // companies by the files in that same folder.
        apptest::WriteProfileFolders(profileDir.path(), s_dir->filePath("data"), s_dir->filePath("data/TimeSeries"))
            .WriteString("Settings", "ChartDrive", profileDir.path());
        app = apptest::NewApp(apptest::Prompts::Program);
        ASSERT_TRUE(app->InitInstance({}));
        prompts = std::make_unique<prompts::ScriptedPrompts>();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: the prompts were made after the application started, so
        // they go before it closes.
        prompts.reset();
        apptest::CloseApp(app);
    }

    std::vector<const SampleCompany*> CachedCompanies() const
    {
        // Built with the seed and date given to the sample data, so that ids here match the files
        // there. It is static because the returned pointers point into it and must stay valid
        // after the call.
        static const SampleMarket market(7, QDate(2024, 6, 14));
        std::vector<const SampleCompany*> out;
        // A company is kept only if its series file exists; id 12, for example, needs
        // data/TimeSeries/F12.kwd.
        for (const SampleCompany& c : market.Companies())
            if (c.kind == SampleKind::Company && QFile::exists(s_dir->filePath(QStringLiteral("data/TimeSeries/F%1.kwd").arg(c.id))))
                out.push_back(&c);
        return out;
    }

    void OpenChartOf(const SampleCompany& c)
    {
        // OnFileNew takes no arguments. The title, ticker, id and document type of the new chart
        // are passed through these members, so all of them are set before the call.
        app->m_strNextTitle = c.name;
        app->m_strNextTicker = c.ticker;
        app->m_nNextCompanyId = c.id;
        app->m_DocType = doctype::Chart;
        app->OnFileNew();
    }

    QList<CTechChildFrame*> Charts() const
    {
        QList<CTechChildFrame*> out;
        // Creation order makes the last entry the newest chart, whichever window is active. The
        // tests depend on this when they call last() or back().
        for (QMdiSubWindow* w : app->MainFrame()->MdiArea()->subWindowList(QMdiArea::CreationOrder))
            if (auto* f = qobject_cast<CTechChildFrame*>(w))
                out << f;
        return out;
    }

    void AddIndicator(CTechChildFrame* frame, const QString& text)
    {
        // The indicator goes to the active chart, so this frame is activated first, and the events
        // are processed before the menu bar is searched.
        app->MainFrame()->MdiArea()->setActiveSubWindow(frame);
        QApplication::processEvents();
        QAction* found = nullptr;
        for (QAction* top : app->MainFrame()->menuBar()->actions())
            if (top->text() == "&Indicators" && top->menu())
                for (QAction* item : top->menu()->actions())
                    if (item->text() == text)
                        found = item;
        ASSERT_NE(found, nullptr) << text.toStdString();
        // Triggering the menu item opens the sheet, so its handler must already be waiting.
        // Clicking OK at once accepts the indicator's default settings.
        testutil::DriveDialog<CIndicatorSheet>("the indicator's sheet", [](CIndicatorSheet* sheet) { sheet->OkButton()->click(); });
        found->trigger();
        QApplication::processEvents();
    }

    static std::vector<int> IndicatorIds(CTechDoc& doc)
    {
        std::vector<int> ids;
        // Components that are not a SyncDisplay fail the cast and are skipped. The ids keep the
        // order of the graph, so comparing two results also compares the order of the indicators.
        for (const auto& c : doc.m_graph.Components())
            if (auto* d = dynamic_cast<SyncDisplay*>(c.get()))
                ids.push_back(d->m_nIndicatorId);
        return ids;
    }

    static const QTemporaryDir* s_dir;
    static bool s_ok;
};

const QTemporaryDir* ChartFilesAppTest::s_dir = nullptr;
bool ChartFilesAppTest::s_ok = false;

} // namespace

TEST_F(ChartFilesAppTest, AChartIsSavedReopenedAsItWasAndAppliedAsATemplate)
{
    const auto companies = CachedCompanies();
    // The first company's chart is saved; the second one receives the template.
    ASSERT_GE(companies.size(), 2u);
    OpenChartOf(*companies[0]);
    ASSERT_EQ(Charts().size(), 1);
    CTechChildFrame* frame = Charts()[0];
    frame->resize(800, 560);
    AddIndicator(frame, "Relative Strength Index");
    AddIndicator(frame, "Momentum");
    CTechDoc& doc = frame->View()->TechDoc();
    // A chart without indicators has two panes, as the mail test below sees, and each indicator
    // here adds one: 2 + 1 + 1 = 4.
    ASSERT_EQ(doc.m_nPaneCount, 4);
    // The ids, legends and bar count are copied now, because `doc` is a reference into a window
    // that is closed before the comparison.
    const std::vector<int> ids = IndicatorIds(doc);
    const QStringList topLegends = doc.m_pPaneSlots[0].legends;
    const int bars = doc.BarCount();
    // A trend line drawn with the mouse on the price pane.
    CTechView* view = frame->View();
    // Renders the view once before the plot rectangle is read; an empty rectangle would leave no
    // place to draw in.
    view->grab();
    // The static_cast relies on the kind asked for: Nth is given KindCompound, so what it finds is
    // taken to be a CompoundDisplay.
    const QRect plot = static_cast<chart::CompoundDisplay*>(doc.m_graph.Nth(chart::KindCompound, 0))->plot;
    ASSERT_FALSE(plot.isEmpty());
    // Has to come before the mouse events, so that the drag below leaves a line study in the view.
    ASSERT_TRUE(view->OnCmdMsg(36105));
    // The drag runs from (60, 30) to (200, 80), measured from the plot's top left corner, with one
    // move in between as a real drag would have.
    QTest::mousePress(view, Qt::LeftButton, {}, plot.topLeft() + QPoint(60, 30));
    QTest::mouseMove(view, plot.topLeft() + QPoint(120, 50));
    QTest::mouseMove(view, plot.topLeft() + QPoint(200, 80));
    QTest::mouseRelease(view, Qt::LeftButton, {}, plot.topLeft() + QPoint(200, 80));
    ASSERT_EQ(view->LineStudies().size(), 1u);
    const CShapeComponent* drawn = view->LineStudies()[0];
    // Held as plain numbers, since `drawn` belongs to the view and does not outlive it.
    const double anchors[4] = {drawn->m_dAnchorX[0], drawn->m_dAnchorY[0], drawn->m_dAnchorX[1], drawn->m_dAnchorY[1]};

    // Save through the chart's own command.
    const QString file = profileDir.filePath("mine.cht");
    prompts->fileAnswers.push_back(file);
    ASSERT_TRUE(frame->View()->OnCmdMsg(chartview::kSave));
    EXPECT_EQ(prompts->fileRequests.back().caption, "Save Chart");
    ASSERT_TRUE(QFileInfo::exists(file));
    // And as a template.
    const QString tpl = profileDir.filePath("mine.tpl");
    prompts->fileAnswers.push_back(tpl);
    ASSERT_TRUE(frame->View()->OnCmdMsg(chartview::kSaveTemplate));
    ASSERT_TRUE(QFileInfo::exists(tpl));

    // Every window closed, the chart comes back from File > Open > Chart.
    app->MainFrame()->MdiArea()->closeAllSubWindows();
    // Without this the closed frames would still be waiting for deletion and could be listed by
    // Charts().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(Charts().isEmpty());
    prompts->fileAnswers.push_back(file);
    app->OnOpenChart();
    ASSERT_EQ(Charts().size(), 1);
    CTechChildFrame* reopened = Charts()[0];
    reopened->resize(800, 560);
    QApplication::processEvents();
    CTechDoc& again = reopened->View()->TechDoc();
    EXPECT_EQ(again.m_nPaneCount, 4);
    EXPECT_EQ(IndicatorIds(again), ids);
    EXPECT_EQ(again.m_pPaneSlots[0].legends, topLegends);
    EXPECT_EQ(again.BarCount(), bars);
    EXPECT_EQ(again.m_pSecurity.id, companies[0]->id);
    ASSERT_EQ(reopened->View()->LineStudies().size(), 1u);
    const CShapeComponent* line = reopened->View()->LineStudies()[0];
    EXPECT_EQ(line->m_strKind, "line");
    // EXPECT_DOUBLE_EQ allows only a few units in the last place, so the anchors must pass through
    // the file at full double precision.
    EXPECT_DOUBLE_EQ(line->m_dAnchorX[0], anchors[0]);
    EXPECT_DOUBLE_EQ(line->m_dAnchorY[0], anchors[1]);
    EXPECT_DOUBLE_EQ(line->m_dAnchorX[1], anchors[2]);
    EXPECT_DOUBLE_EQ(line->m_dAnchorY[1], anchors[3]);
    reopened->View()->grab().save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/chart-file-sample.png");
    EXPECT_TRUE(prompts->asked.empty()) << prompts->LastText().toStdString();

    // The template on another company: its panes, that company's prices.
    OpenChartOf(*companies[1]);
    // A QPointer turns null when its window is deleted, which is how the replacement of this
    // window is seen below.
    QPointer<CTechChildFrame> other = Charts().last();
    // Counted after the second company's chart is open, so a template that replaces the window
    // must leave the number unchanged.
    const int windows = int(app->MainFrame()->MdiArea()->subWindowList().size());
    prompts->fileAnswers.push_back(tpl);
    // The switch is on while the window opens and then goes back to what it was; a switch
    // never set counts as on.
    Profile::User().Remove("Chart Analysis", "Template");
    // The command opens a new window and gets rid of the old one. Events and deferred deletions
    // are both processed before the result is looked at.
    ASSERT_TRUE(other->View()->OnCmdMsg(chartview::kApplyTemplate));
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CTechChildFrame* applied = Charts().last();
    ASSERT_NE(applied, other.data());
    // The template's window takes the old one's place: no empty window stays behind.
    EXPECT_TRUE(other.isNull());
    EXPECT_EQ(int(app->MainFrame()->MdiArea()->subWindowList().size()), windows);
    CTechDoc& templated = applied->View()->TechDoc();
    EXPECT_EQ(templated.m_pSecurity.id, companies[1]->id);
    EXPECT_EQ(templated.m_nPaneCount, 4);
    EXPECT_EQ(IndicatorIds(templated), ids);
    QString legends;
    // Legends of all panes are gathered into one string, so the first company's name would be
    // noticed in whichever pane it was left.
    for (const PaneSlot& slot : templated.m_pPaneSlots)
        legends += slot.legends.join("|");
    EXPECT_TRUE(legends.contains(companies[1]->name.trimmed())) << legends.toStdString();
    EXPECT_FALSE(legends.contains(companies[0]->name.trimmed())) << legends.toStdString();
    // The default passed here is 0, so reading 1 proves that the value was written back and is not
    // merely the fallback.
    EXPECT_EQ(Profile::User().GetInt("Chart Analysis", "Template", 0), 1);
    Profile::User().WriteInt("Chart Analysis", "Template", 0);
    applied->resize(800, 560);
    QApplication::processEvents();
    applied->View()->grab().save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/chart-template-sample.png");
}

// A chart changed since it was opened asks before its window or the program closes; an
// unchanged one closes without a word.
TEST_F(ChartFilesAppTest, AChangedChartAsksToSaveBeforeItsWindowOrTheProgramCloses)
{
    const auto companies = CachedCompanies();
    ASSERT_FALSE(companies.empty());
    OpenChartOf(*companies[0]);
    ASSERT_EQ(Charts().size(), 1);
    Charts()[0]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Charts().isEmpty());
    EXPECT_TRUE(prompts->asked.empty()) << "nothing changed, nothing asked";

    OpenChartOf(*companies[0]);
    // The window may or may not survive each close below, so it is watched through a QPointer
    // instead of a plain pointer.
    QPointer<CTechChildFrame> frame = Charts()[0];
    frame->resize(800, 560);
    // Adding an indicator is the change that marks the chart as modified.
    AddIndicator(frame, "Momentum");
    const QString question = QStringLiteral("Save changes to %1?").arg(frame->View()->TechDoc().GetTitle().trimmed());

    // Cancel keeps the window; so does Yes with the file chooser cancelled.
    prompts->answers = {prompts::Answer::Cancel};
    frame->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(frame.isNull());
    // `asked` grows through the whole test. The unchanged chart added nothing, so this is the
    // first entry.
    ASSERT_EQ(prompts->asked.size(), 1u);
    EXPECT_EQ(prompts->asked[0].text, question);
    EXPECT_EQ(prompts->asked[0].buttons, prompts::Buttons::YesNoCancel);
    prompts->answers = {prompts::Answer::Yes};
    prompts->fileAnswers = {QString()};
    frame->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(frame.isNull());
    // The caption shows that Yes did get as far as the file chooser before the close was given up.
    EXPECT_EQ(prompts->fileRequests.back().caption, "Save Chart");

    // Closing the program asks too; Yes saves the chart where the user says.
    const QString file = profileDir.filePath("closing.cht");
    prompts->answers = {prompts::Answer::Cancel};
    EXPECT_FALSE(app->MainFrame()->close()) << "Cancel keeps the program open";
    ASSERT_FALSE(frame.isNull());
    prompts->answers = {prompts::Answer::Yes};
    prompts->fileAnswers = {file};
    // Called directly instead of closing the main window, so the chart can be saved and the
    // program is still there for the steps that follow.
    EXPECT_TRUE(app->MainFrame()->SaveAllModified());
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(frame->View()->TechDoc().IsModified());
    // Earlier questions are still in the list, so silence is checked by the count staying the
    // same, not by the list being empty.
    const size_t asked = prompts->asked.size();
    frame->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(prompts->asked.size(), asked) << "saved: closes without asking";

    // No closes without saving.
    OpenChartOf(*companies[0]);
    // The same QPointer now follows the new chart; the one before it is already deleted.
    frame = Charts()[0];
    AddIndicator(frame, "Momentum");
    prompts->answers = {prompts::Answer::No};
    frame->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
}

// A changed chart that has its file (given with Save As) is saved to it when the question
// at closing is answered Yes, from its window and from File > Exit alike: no file chooser.
TEST_F(ChartFilesAppTest, YesAtClosingSavesAChartToTheFileItWasSavedAs)
{
    const auto companies = CachedCompanies();
    ASSERT_FALSE(companies.empty());
    struct Case {
        const char* how;
        bool exit;
    };
    for (const Case& c : {Case{"its window closed", false}, Case{"File > Exit", true}}) {
        SCOPED_TRACE(c.how);
        // Each case has its own file name, so the second cannot pass on a file left by the first.
        const QString file = profileDir.filePath(QStringLiteral("%1.cht").arg(c.exit ? "exit" : "window"));
        OpenChartOf(*companies[0]);
        QPointer<CTechChildFrame> frame = Charts().back();
        frame->resize(800, 560);
        prompts->fileAnswers = {file};
        // Save As comes before the indicator is added: it gives the chart its file, and the
        // indicator then makes it modified again.
        EXPECT_TRUE(frame->View()->OnCmdMsg(32776)) << "Save As";
        ASSERT_TRUE(QFileInfo::exists(file));
        const qint64 before = QFileInfo(file).size();
        AddIndicator(frame, "Momentum");
        ASSERT_TRUE(frame->View()->TechDoc().IsModified());

        // The requests made so far, including the one from Save As, are the baseline; a file
        // chooser at closing would raise the count.
        const size_t requests = prompts->fileRequests.size();
        prompts->answers = {prompts::Answer::Yes};
        if (c.exit) {
            // Saves the chart but leaves its window open, unlike the other branch, where closing
            // the window does the saving.
            EXPECT_TRUE(app->MainFrame()->SaveAllModified());
        } else {
            frame->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(frame.isNull());
        }
        EXPECT_EQ(prompts->fileRequests.size(), requests) << "no file chooser";
        // The size was taken before the indicator was added, so a larger file means the chart was
        // written again with it.
        EXPECT_GT(QFileInfo(file).size(), before) << "the indicator went into the file";
        // Only the exit case still has its window here. It must count as unmodified after the
        // save, and is then closed so that no chart is left open.
        if (!frame.isNull()) {
            EXPECT_FALSE(frame->View()->TechDoc().IsModified());
            frame->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// A chart opened from its file is titled by the file: Save As under another name retitles
// it, in its own title bar and, maximised, in the main window's; a chart titled by its
// security keeps that title.
TEST_F(ChartFilesAppTest, SaveAsRetitlesAChartTitledByItsFile)
{
    const auto companies = CachedCompanies();
    ASSERT_FALSE(companies.empty());
    OpenChartOf(*companies[0]);
    QPointer<CTechChildFrame> fresh = Charts().back();
    const QString caption = fresh->windowTitle();
    const QString first = profileDir.filePath("aci1.cht");
    prompts->fileAnswers = {first};
    ASSERT_TRUE(fresh->View()->OnCmdMsg(32776)) << "Save As";
    ASSERT_TRUE(QFileInfo::exists(first));
    // A chart opened from a company keeps the company's caption even though it now has a file.
    EXPECT_EQ(fresh->windowTitle(), caption);
    // Closed so that the chart opened from the file is the only one and Charts()[0] is sure to be
    // it.
    fresh->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    app->MainFrame()->show();
    prompts->fileAnswers = {first};
    app->OnOpenChart();
    ASSERT_EQ(Charts().size(), 1);
    CTechChildFrame* opened = Charts()[0];
    // Qt adds the title of a maximised MDI child to the main window's title in brackets, which the
    // checks on "[aci1.cht]" depend on.
    opened->showMaximized();
    QApplication::processEvents();
    ASSERT_EQ(opened->windowTitle(), "aci1.cht");
    ASSERT_TRUE(app->MainFrame()->windowTitle().contains("[aci1.cht]")) << app->MainFrame()->windowTitle().toStdString();
    prompts->fileAnswers = {profileDir.filePath("aci2.cht")};
    ASSERT_TRUE(opened->View()->OnCmdMsg(32776)) << "Save As";
    QApplication::processEvents();
    EXPECT_EQ(opened->windowTitle(), "aci2.cht");
    EXPECT_EQ(opened->View()->TechDoc().GetTitle(), "aci2.cht");
    EXPECT_TRUE(app->MainFrame()->windowTitle().contains("[aci2.cht]")) << app->MainFrame()->windowTitle().toStdString();
    // Searched without the extension or brackets, so a remainder of the old name in any form would
    // be found.
    EXPECT_FALSE(app->MainFrame()->windowTitle().contains("aci1")) << app->MainFrame()->windowTitle().toStdString();
    EXPECT_TRUE(prompts->asked.empty()) << prompts->LastText().toStdString();
}

// Save As Default Template writes default.tpl in the chart folder without a word.
TEST_F(ChartFilesAppTest, SaveAsDefaultTemplateWritesWithoutAMessage)
{
    const auto companies = CachedCompanies();
    ASSERT_FALSE(companies.empty());
    OpenChartOf(*companies[0]);
    ASSERT_EQ(Charts().size(), 1);
    // No file answer is queued, because this command picks the path itself: default.tpl in the
    // folder that SetUp wrote as ChartDrive.
    ASSERT_TRUE(Charts()[0]->View()->OnCmdMsg(chartview::kSaveDefaultTemplate));
    const QString path = QDir(profileDir.path()).filePath("default.tpl");
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(prompts->asked.empty());
}

// File "Send..." of a chart window hands the chart, as its own file, to the desktop's
// mail program, as the web window's Send does with its page.
TEST_F(ChartFilesAppTest, SendHandsTheChartFileToTheMailProgram)
{
    const auto companies = CachedCompanies();
    ASSERT_FALSE(companies.empty());
    OpenChartOf(*companies[0]);
    ASSERT_EQ(Charts().size(), 1);
    // The menus are searched with the chart as the active window, since the item is expected for a
    // chart window.
    app->MainFrame()->MdiArea()->setActiveSubWindow(Charts()[0]);
    QApplication::processEvents();
    bool listed = false;
    for (QAction* top : app->MainFrame()->menuBar()->actions())
        if (top->menu())
            for (QAction* item : top->menu()->actions())
                listed = listed || item->text() == "Se&nd...";
    EXPECT_TRUE(listed) << "the chart window's File menu offers Send...";

    QString program;
    QStringList arguments;
    // Stands in for starting a real mail program: it records the program and its arguments and
    // returns true to report success.
    mail::SetComposerLauncher([&](const QString& p, const QStringList& args) {
        program = p;
        arguments = args;
        return true;
    });
    EXPECT_TRUE(app->MainFrame()->ExecuteCommand(chartview::kSendMail));
    // The launcher holds references to `program` and `arguments`, so it is removed before these
    // locals go out of scope.
    mail::SetComposerLauncher({});
    EXPECT_EQ(program, "xdg-email");
    // The attached file is the argument right after "--attach". indexOf gives -1 when the option
    // is absent, which the assertion catches before the position is used.
    const int attach = int(arguments.indexOf("--attach"));
    ASSERT_GE(attach, 0) << arguments.join(' ').toStdString();
    const QString file = arguments.value(attach + 1);
    EXPECT_TRUE(file.endsWith(".cht")) << file.toStdString();
    // QStringList::contains compares whole entries, so the trimmed title has to be an argument of
    // its own and not just part of one.
    EXPECT_TRUE(arguments.contains(Charts()[0]->View()->TechDoc().GetTitle().trimmed())) << arguments.join(' ').toStdString();
    CTechDoc mailed;
    // Loading the attachment into a new document proves that it is a readable chart file and not
    // merely a name with the right ending.
    EXPECT_TRUE(chartfile::Load(file, mailed).ok);
    // No indicator was added in this test, so the chart has just its two basic panes.
    EXPECT_EQ(mailed.m_nPaneCount, 2);
    EXPECT_TRUE(prompts->asked.empty()) << prompts->LastText().toStdString();
}

} // namespace chart_files_app_test

// Opening company list windows through the application: File > New > Tallowmere with
// the chooser, DocType 2 through OnFileNew, and a ticker-list file by its extension.
#include "app/ui/CChildFrame.h"
#include "app/ui/CInternetPreferences.h"
#include "app/ui/CMainFrame.h"
#include "online/ui/CIntradayPricesDlg.h"
#include "app/ui/CPryxApp.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "online/core/CLoginModel.h"
#include "online/core/OnlineFlags.h"
#include "online/core/WorkerThread.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/ui/MyStatusBar.h"
#include "reports/ui/CQLDlg.h"
#include "reports/ui/CReportGenerator.h"
#include "screening/ui/TickerListCommands.h"

#include <QTreeWidget>
#include "screening/core/PresetScreens.h"
#include "tests/common/AppTestSupport.h"
#include "tests/common/TestUtil.h"
#include "companydb/core/IntradayPrices.h"
#include "platform/core/Zip.h"
#include "tools/server/PublisherServer.h"
#include "tests/common/CompanyFixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>
#include <optional>

namespace company_list_opening_test {

namespace {

// Runs a whole application for each test on a temporary folder that holds a three-company
// database, the ticker list Value.kwt and a profile whose intraday address points at a local
// server. A test arms its dialog handlers first and then issues the command that opens the
// dialogs. Company lists are then found among the MDI subwindows, and background work is awaited
// by pumping events. The online flag g_bOnline is global, so a test that sets it to 1 puts it back
// to 0 at its end.
struct OpeningFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<CPryxApp> app;
    // The intraday archive comes from here (404 until a test gives it one).
    pryxserver::PublisherServer server;

    // The order matters: the server starts before its base URL goes into the profile, and the data
    // files and profile are complete before InitInstance runs. A failed ASSERT_ here skips the
    // test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        const QString data = QDir(dir.path()).filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        // The ids follow the order of the names: Cobalt is 10, Acme 20 and Birch 30, as the tests'
        // expected names and prices show.
        CompanyTable table = testutil::NamedCompanies({"Cobalt", "Acme", "Birch"});
        ASSERT_TRUE(table.SaveFile(QDir(data).filePath(QStringLiteral("static.kwd"))).ok);
        // A .kwt ticker list is written here as bare 32-bit company ids with no header, so this
        // one is 8 bytes long. Ids 30 and 10 stand for Birch and Cobalt; Acme is left out so that
        // the list differs from the full database.
        const int32_t ids[] = {30, 10};
        QByteArray list(reinterpret_cast<const char*>(ids), sizeof ids);
        ASSERT_TRUE(testutil::WriteAll(QDir(dir.path()).filePath(QStringLiteral("Value.kwt")), list));

        apptest::WriteProfileFolders(dir.path(), data).WriteString(QStringLiteral("Settings"), QStringLiteral("KwdPrepend"), server.BaseUrl() + QStringLiteral("/f/222/2433/15m/"));

        app = apptest::NewApp(apptest::Prompts::Program);
        ASSERT_TRUE(app->InitInstance({}));
        ASSERT_NE(app->MainFrame(), nullptr);
    }

    // Closes the application while the server and the folder still exist. Left to the members'
    // destructors, the server would go first, then the application, then the folder, because
    // members are destroyed in reverse order of declaration.
    void TearDown() override
    {
        apptest::CloseApp(app);
    }

    // The Full Database list, opened through the Tallowmere chooser; null unless it is the
    // one list open.
    CQLChildFrame* OpenFullDatabase()
    {
        // The handler is armed before NewQLWindow() because the chooser is answered while that
        // call is running. Accepting with nothing selected stands for the full database.
        testutil::DriveDialog<CQLDlg>("the Tallowmere chooser", [](CQLDlg* dlg) { dlg->accept(); });
        app->MainFrame()->NewQLWindow();
        const QList<CQLChildFrame*> frames = ListFrames();
        return frames.size() == 1 ? frames[0] : nullptr;
    }

    // Collects the company lists afresh from the MDI area at each call, so a list that has been
    // deleted is not in the result. The cast leaves out subwindows of other types, such as What's
    // New.
    QList<CQLChildFrame*> ListFrames() const
    {
        QList<CQLChildFrame*> out;
        for (QMdiSubWindow* w : app->MainFrame()->MdiArea()->subWindowList())
            if (auto* f = qobject_cast<CQLChildFrame*>(w))
                out << f;
        return out;
    }

    // Company names in display order. Rows count from 1, so the last row is VisibleCount() itself
    // and an empty view gives an empty list.
    static QStringList Names(CQLView* view)
    {
        QStringList names;
        for (int row = 1; row <= view->VisibleCount(); ++row)
            names << CompanyRecord::Text(view->RecordAtRow(row)->name);
        return names;
    }
};

} // namespace

TEST_F(OpeningFixture, TallowmereChooserOpensTheFullDatabase)
{
    // The checks run inside the handler because the tree can be read only while the dialog exists.
    // A fatal assertion in it leaves the handler alone and not the test, which goes on to the
    // frame checks below.
    testutil::DriveDialog<CQLDlg>("the company list chooser", [](CQLDlg* dlg) {
        QTreeWidgetItem* root = dlg->Tree()->topLevelItem(0);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->text(0), QStringLiteral("Tallowmere"));
        ASSERT_GE(root->childCount(), 5);
        EXPECT_EQ(root->child(0)->child(0)->text(0), QStringLiteral("Full Database"));
        // Nothing selected: Display opens the whole database.
        dlg->accept();
    });
    app->MainFrame()->NewQLWindow();
    const QList<CQLChildFrame*> frames = ListFrames();
    ASSERT_EQ(frames.size(), 1);
    CQLChildFrame* frame = frames[0];
    ASSERT_NE(frame->view, nullptr);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Full Database"));
    EXPECT_EQ(frame->MessageText(), QStringLiteral("3 Records"));
    EXPECT_EQ(frame->view->VisibleCount(), 3);
    // The main frame holds a count of open lists, while the application holds a flag that stays 1
    // as long as at least one is open. The next test follows both down to 0.
    EXPECT_EQ(app->MainFrame()->m_nOpenQLWindows, 1);
    EXPECT_EQ(app->m_QLWindowOpen, 1);
    // The combo states are brought up to date by hand, so the check below does not depend on when
    // the application would next do it itself.
    app->MainFrame()->UpdateComboStates();
    ASSERT_NE(app->MainFrame()->CompanyCombo(), nullptr);
    EXPECT_TRUE(app->MainFrame()->CompanyCombo()->isEnabled());

    // Cancel opens nothing.
    testutil::DriveDialog<CQLDlg>("the company list chooser", [](CQLDlg* dlg) { dlg->close(); });
    // The list opened above is still there, so a cancelled chooser has to leave the number of
    // lists at 1, not 0.
    app->MainFrame()->NewQLWindow();
    EXPECT_EQ(ListFrames().size(), 1);
}

TEST_F(OpeningFixture, DocTypeTwoAndTickerListFilesOpenCompanyLists)
{
    // With DocType 2 the screen to open is taken from this name, so it must be set before
    // OnFileNew(). No chooser handler is armed, as none is expected.
    app->MainFrame()->m_strCurrentScreenName = QStringLiteral("Full Database");
    app->m_DocType = 2;
    app->OnFileNew();
    ASSERT_TRUE(app->OpenDocumentFile(QDir(dir.path()).filePath(QStringLiteral("Value.kwt"))));
    const QList<CQLChildFrame*> frames = ListFrames();
    ASSERT_EQ(frames.size(), 2);
    // Picks the ticker list by its title, so the test does not rely on the order in which the
    // frames are returned. The title is the file's name without its extension.
    CQLChildFrame* list = frames[0]->windowTitle() == QStringLiteral("Value") ? frames[0] : frames[1];
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Value"));
    EXPECT_EQ(Names(list->view), (QStringList{"Birch", "Cobalt"}));
    EXPECT_EQ(list->MessageText(), QStringLiteral("2 Records"));
    EXPECT_EQ(app->MainFrame()->m_nOpenQLWindows, 2);

    // Closing one of two keeps the count above zero; closing the last clears the flag.
    list->close();
    // A closed frame is deleted through a posted DeferredDelete event, which this call delivers at
    // once. Without it the frame could still be among the subwindows when the counts are read and
    // ListFrames().at(0) picks the remaining list.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app->MainFrame()->m_nOpenQLWindows, 1);
    EXPECT_EQ(app->m_QLWindowOpen, 1);
    ListFrames().at(0)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app->MainFrame()->m_nOpenQLWindows, 0);
    EXPECT_EQ(app->m_QLWindowOpen, 0);
}

TEST_F(OpeningFixture, IntradayPricesThreadAndAClosingListKeepOutOfEachOthersWay)
{
    // The QPointer turns null when the frame is deleted, which lets the test watch for the moment
    // the closing list is really gone.
    QPointer<CQLChildFrame> frame = OpenFullDatabase();
    ASSERT_TRUE(frame);
    WorkerThread* prices = app->MainFrame()->PricesThread();
    ASSERT_NE(prices, nullptr);
    const auto pump = [](const std::function<bool()>& done) { return apptest::PumpUntil(done); };
    // Going online comes after the list has been opened. Opening one while online with intraday
    // prices off brings up a notice, as a later test shows, and no handler is armed for it here.
    g_bOnline = 1;
    app->Settings().useIntraday = 1;

    // A whole cycle: "Updating ..." and then the status again.
    ASSERT_TRUE(pump([&] { return prices->InWait(); }));
    // The wake is sent only when the thread reports that it is waiting, so the exact counts of 1
    // here and 2 below each belong to one wake. The server has no archive in this test, so the
    // cycle ends without new prices.
    app->MainFrame()->WakeIntradayThread(false);
    ASSERT_TRUE(pump([&] { return prices->Cycles() == 1; }));
    EXPECT_TRUE(pump([&] { return frame->MessageText() == QStringLiteral("3 Records"); }));

    // The frame's mutex is busy (as during a long cycle): the list asked to close stays
    // until the mutex is free, and the thread then lets the closing frame alone.
    frame->mutex.lock();
    ASSERT_TRUE(pump([&] { return prices->InWait(); }));
    app->MainFrame()->WakeIntradayThread(false);
    frame->close();
    // Events keep running for 150 ms, which gives both the close and the thread time to go ahead
    // if the mutex did not hold them back. The count still being 1 shows that the second cycle has
    // begun but cannot finish.
    QTest::qWait(150);
    EXPECT_FALSE(frame.isNull());
    EXPECT_EQ(prices->Cycles(), 1);
    // Releasing the mutex has to let both sides finish: the frame is deleted, and the thread
    // completes its second cycle although its list is closing.
    frame->mutex.unlock();
    EXPECT_TRUE(pump([&] { return frame.isNull(); }));
    EXPECT_TRUE(pump([&] { return prices->Cycles() == 2; }));
    g_bOnline = 0;
}

TEST_F(OpeningFixture, UpdatePricesNowAppliesTheServersIntradayPricesToTheOpenList)
{
    const QString data = QDir(dir.path()).filePath(QStringLiteral("data"));
    // alertd.kwd knows company 20, whose price opens above its gap-up level.
    DailyAlertRecord alerts[2] = {{10, {}}, {20, {}}};
    ASSERT_TRUE(testutil::WriteAll(QDir(data).filePath("alertd.kwd"), QByteArray(reinterpret_cast<const char*>(alerts), sizeof alerts)));
    {
        CompanyTable table;
        ASSERT_TRUE(table.LoadStaticFile(data).opened);
        // Every company gets the same reference of 5.0, and the opening prices below decide which
        // one gaps up. The file is saved again before the list is opened, so the list loads these
        // values.
        for (auto& r : table.Records())
            r->intradayHighRef = 5.0f;
        ASSERT_TRUE(table.SaveFile(QDir(data).filePath(QStringLiteral("static.kwd"))).ok);
    }
    constexpr int32_t kStamp = 1700000000;
    IntradayFile prices;
    prices.stamp = kStamp;
    for (int32_t id : {10, 20, 30}) {
        IntradayRecord r{};
        r.companyId = id;
        // Prices are the id plus a half: 10.5, 20.5 and 30.5. Floats hold these exactly, so the
        // comparison with == further down is sound.
        r.lastPrice = float(id) + 0.5f;
        // Only company 20 opens above the 5.0 reference, at 6.0. The others open at 4.0 and must
        // not set off the alert.
        r.openPrice = id == 20 ? 6.0f : 4.0f;
        r.lastTradeTime = kStamp - 60;
        prices.records.push_back(r);
    }
    QTemporaryDir zipDir;
    ASSERT_TRUE(testutil::WriteAll(zipDir.filePath("intraday.kwd"), testutil::IntradayBytes(prices)));
    ASSERT_TRUE(ziparchive::AddFiles(zipDir.filePath("intraday.zip"), zipDir.filePath("*.kwd")));
    QFile zip(zipDir.filePath("intraday.zip"));
    ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
    server.SetIntradayArchive(zip.readAll(), QDateTime::fromSecsSinceEpoch(kStamp));

    QPointer<CQLChildFrame> frame = OpenFullDatabase();
    ASSERT_TRUE(frame);
    WorkerThread* prices_ = app->MainFrame()->PricesThread();
    ASSERT_NE(prices_, nullptr);
    const auto pump = [](const std::function<bool()>& done) { return apptest::PumpUntil(done); };
    app->Settings().useIntraday = 1;
    g_bOnline = 1;
    ASSERT_TRUE(pump([&] { return prices_->InWait(); }));
    {
        // The table belongs to this thread: the prices thread goes through its whole
        // cycle without it (as while a long sort holds the table), and the prices are
        // merged here.
        std::unique_lock<std::recursive_mutex> busy(frame->view->tableLock);
        frame->view->OnCmdMsg(36042 /* Update Prices Now */);
        EXPECT_TRUE(pump([&] { return prices_->Cycles() >= 1; }));
    }
    // Looks the record up by id at each call and under the table lock, because the price is polled
    // while updates may still be arriving.
    auto priceOf = [&](int32_t id) {
        std::lock_guard<std::recursive_mutex> lock(frame->view->tableLock);
        return frame->view->table.Record(frame->view->table.FindById(id)).lastPrice;
    };
    // The price and the stored date are awaited together, since either one alone could be seen
    // before the update is complete.
    EXPECT_TRUE(pump([&] { return priceOf(20) == 20.5f && app->Settings().intradayPricesDate == kStamp; }));
    EXPECT_FLOAT_EQ(priceOf(10), 10.5f);
    EXPECT_TRUE(pump([&] { return frame->PricesText() == CQLChildFrame::FormatPrices(kStamp); }));
    QFile written(QDir(data).filePath("alertd.kwd"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // Two records of 52 bytes each. The size is checked before the copy below, which reads the
    // full 104 bytes, and it also shows that no record was added for company 30.
    ASSERT_EQ(bytes.size(), 104);
    DailyAlertRecord after[2];
    std::memcpy(after, bytes.constData(), sizeof after);
    // The alert carries the time of the last trade, 1700000000 - 60 = 1699999940, and not the time
    // of the file. Index 1 is company 20; company 10 at index 0 opened at 4.0 and keeps its zero.
    EXPECT_EQ(after[1].dates[alertslot::kGappedUp], kStamp - 60) << "Gapped Up On Open";
    EXPECT_EQ(after[0].dates[alertslot::kGappedUp], 0);
    g_bOnline = 0;
    app->MainFrame()->StopDownloadThreads();
}

// A company list's "Prices as of" follows its prices (the server's intraday prices taken, the
// data dates read again when an update has run); What's New keeps the date it opened with,
// the date of the page it shows, whatever came since.
TEST_F(OpeningFixture, WhatsNewKeepsTheDateOfItsPageWhileTheListFollowsItsPrices)
{
    prompts::ScriptedPrompts prompts;
    const QString data = QDir(dir.path()).filePath(QStringLiteral("data"));
    // The intraday file of the data folder, of a morning; the server's prices, of the afternoon.
    const QDateTime morning(QDate::currentDate(), QTime(9, 35));
    const QDateTime afternoon(QDate::currentDate(), QTime(13, 30));
    // Builds a price file for all three companies, stamped with the given time. Both files carry
    // the same prices, so only the stamp tells the morning from the afternoon.
    const auto prices = [](const QDateTime& at) {
        IntradayFile file;
        file.stamp = int32_t(at.toSecsSinceEpoch());
        for (int32_t id : {10, 20, 30}) {
            IntradayRecord r{};
            r.companyId = id;
            r.lastPrice = float(id) + 0.5f;
            r.lastTradeTime = file.stamp - 60;
            file.records.push_back(r);
        }
        return file;
    };
    ASSERT_TRUE(testutil::WriteAll(QDir(data).filePath("intraday.kwd"), testutil::IntradayBytes(prices(morning))));
    const DailyAlertRecord alerts[1] = {{10, {}}};
    ASSERT_TRUE(testutil::WriteAll(QDir(data).filePath("alertd.kwd"), QByteArray(reinterpret_cast<const char*>(alerts), sizeof alerts)));
    QTemporaryDir zipDir;
    ASSERT_TRUE(testutil::WriteAll(zipDir.filePath("intraday.kwd"), testutil::IntradayBytes(prices(afternoon))));
    ASSERT_TRUE(ziparchive::AddFiles(zipDir.filePath("intraday.zip"), zipDir.filePath("*.kwd")));
    server.SetIntradayArchive(testutil::ReadAll(zipDir.filePath("intraday.zip")), afternoon);
    // The application started in SetUp, before intraday.kwd was written, so the dates are read
    // again here. Otherwise the windows would not open with the morning's date.
    app->MainFrame()->ReadDataFileDates(0);

    app->MainFrame()->OpenWhatsNew();
    // What's New must be picked up now, while it is the active window, because the company list
    // opened next is a further MDI child.
    auto* whatsNew = dynamic_cast<CChildFrame*>(app->MainFrame()->MDIGetActive());
    ASSERT_NE(whatsNew, nullptr);
    ASSERT_EQ(whatsNew->windowTitle(), QStringLiteral("What's New"));
    QPointer<CQLChildFrame> list = OpenFullDatabase();
    ASSERT_TRUE(list);
    // Reads both windows afresh at each call, What's New first and the list second. The helper
    // after it gives the pair expected when both show the same time, and at(0) and at(1) take one
    // side of it.
    const auto shown = [&] { return QStringList{whatsNew->PricesBox()->text(), list->PricesText()}; };
    const auto both = [](const QDateTime& at) {
        const QString text = CQLChildFrame::FormatPrices(at.toSecsSinceEpoch());
        return QStringList{text, text};
    };
    EXPECT_EQ(shown(), both(morning));

    // Update Prices Now brings the server's prices into the list.
    WorkerThread* thread = app->MainFrame()->PricesThread();
    ASSERT_NE(thread, nullptr);
    app->Settings().useIntraday = 1;
    g_bOnline = 1;
    ASSERT_TRUE(apptest::PumpUntil([&] { return thread->InWait(); }));
    list->view->OnCmdMsg(36042 /* Update Prices Now */);
    EXPECT_TRUE(apptest::PumpUntil([&] { return list->PricesText() == both(afternoon).at(1); }));
    // The wait above looks only at the list. This check then shows that What's New still has the
    // morning's 9:35 while the list has gone on to 13:30.
    EXPECT_EQ(shown(), (QStringList{both(morning).at(0), both(afternoon).at(1)}));

    // An update has run: the frame reads the data files' dates again.
    app->MainFrame()->OnDataFilesChanged();
    // The expected text comes from the date the application has just read, not from a fixed time,
    // so the check is that the list follows that setting whatever the data files gave.
    const QString read = CQLChildFrame::FormatPrices(app->Settings().intradayPricesDate);
    EXPECT_EQ(shown(), (QStringList{both(morning).at(0), read}));
    g_bOnline = 0;
    app->MainFrame()->StopDownloadThreads();
}

TEST_F(OpeningFixture, IntradayPricesDeclinedAtOpeningLeaveTheListsPricesAlone)
{
    // The server has newer prices all the time.
    constexpr int32_t kStamp = 1700000000;
    // The archive is a valid one with nonzero prices, so a fetch in spite of the user's No would
    // show in the request log, in the table and in the stored date.
    IntradayFile prices;
    prices.stamp = kStamp;
    for (int32_t id : {10, 20, 30}) {
        IntradayRecord r{};
        r.companyId = id;
        r.lastPrice = float(id) + 0.5f;
        r.lastTradeTime = kStamp - 60;
        prices.records.push_back(r);
    }
    QTemporaryDir zipDir;
    ASSERT_TRUE(testutil::WriteAll(zipDir.filePath("intraday.kwd"), testutil::IntradayBytes(prices)));
    ASSERT_TRUE(ziparchive::AddFiles(zipDir.filePath("intraday.zip"), zipDir.filePath("*.kwd")));
    QFile zip(zipDir.filePath("intraday.zip"));
    ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
    server.SetIntradayArchive(zip.readAll(), QDateTime::fromSecsSinceEpoch(kStamp));

    // Online with intraday prices off: the list asks, and the user says No.
    app->Settings().useIntraday = 0;
    g_bOnline = 1;
    bool asked = false;
    // Both handlers are armed before NewQLWindow(), since the chooser and the notice appear within
    // that one call. The flag proves that the notice was really shown, as a handler that never ran
    // would otherwise go unnoticed.
    testutil::DriveDialog<CIntradayPricesDlg>("the intraday prices notice", [&](CIntradayPricesDlg* dlg) {
        asked = true;
        dlg->reject();
    });
    testutil::DriveDialog<CQLDlg>("the Tallowmere chooser", [](CQLDlg* dlg) { dlg->accept(); });
    app->MainFrame()->NewQLWindow();
    ASSERT_EQ(ListFrames().size(), 1);
    EXPECT_TRUE(asked);
    // Saying No still opens the list and leaves the setting at 0, which is what the prices thread
    // has to respect in the cycles below.
    EXPECT_EQ(app->Settings().useIntraday, 0);
    CQLChildFrame* frame = ListFrames()[0];
    WorkerThread* thread = app->MainFrame()->PricesThread();
    ASSERT_NE(thread, nullptr);

    // Cycles of the prices thread (woken as its minutes would) fetch and change nothing.
    for (int cycle = 1; cycle <= 2; ++cycle) {
        ASSERT_TRUE(apptest::PumpUntil([&] { return thread->InWait(); }));
        app->MainFrame()->WakeIntradayThread(false);
        ASSERT_TRUE(apptest::PumpUntil([&] { return thread->Cycles() >= cycle; }));
    }
    // The checks below look for things that must not happen, so events run a little longer to let
    // a late request or merge show itself first.
    QTest::qWait(100);
    for (const pryxserver::LoggedRequest& r : server.Requests())
        EXPECT_FALSE(r.path.endsWith("intraday.zip")) << r.path.toStdString();
    {
        std::lock_guard<std::recursive_mutex> lock(frame->view->tableLock);
        // The companies were saved without prices, so 0.0 means untouched; a merge would have left
        // 10.5, 20.5 and 30.5.
        for (int32_t id : {10, 20, 30})
            EXPECT_EQ(frame->view->table.Record(frame->view->table.FindById(id)).lastPrice, 0.0f) << id;
    }
    EXPECT_NE(app->Settings().intradayPricesDate, kStamp);
    g_bOnline = 0;
    app->MainFrame()->StopDownloadThreads();
}

TEST_F(OpeningFixture, TallowmereChooserOffersOnlyPresetScreens)
{
    // The leaves of the four screen branches (the printed pages follow them).
    CQLDlg dlg(0);
    // The dialog is only constructed, never shown, as the tree is already filled by then.
    QTreeWidgetItem* top = dlg.Tree()->topLevelItem(0);
    ASSERT_NE(top, nullptr);
    ASSERT_GE(top->childCount(), 4);
    QStringList names;
    for (int branch = 0; branch < 4; ++branch)
        for (int i = 0; i < top->child(branch)->childCount(); ++i)
            names << top->child(branch)->child(i)->text(0);
    // The total is 144 leaves. Only the sum is compared, so a screen moved from one of the four
    // branches to another still passes, while one added or dropped does not.
    EXPECT_EQ(names.size(), 32 + 97 + 7 + 8);
    // Match() gives an index, so 0 is a valid hit and only a negative result means that the
    // chooser offers a name without a preset screen.
    for (const QString& name : names)
        EXPECT_GE(presets::Match(name), 0) << name.toStdString();
}

TEST_F(OpeningFixture, TallowmereChooserOpensTheChosenScreen)
{
    testutil::DriveDialog<CQLDlg>("the Tallowmere chooser", [](CQLDlg* dlg) {
        QTreeWidgetItem* found = dlg->FindNode(QStringLiteral("Stocks - complete list"));
        ASSERT_NE(found, nullptr);
        // The current item is what tells Display which screen to open; without it the dialog would
        // open the full database, as in the tests above.
        dlg->Tree()->setCurrentItem(found);
        dlg->accept();
    });
    app->MainFrame()->NewQLWindow();
    const QList<CQLChildFrame*> frames = ListFrames();
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0]->windowTitle(), QStringLiteral("Stocks - complete list"));
    // All three companies pass this screen, so the title, not the count, tells this list from the
    // full database.
    EXPECT_EQ(frames[0]->MessageText(), QStringLiteral("3 Records"));
    // The company list's own commands are there: the Sort command is enabled.
    EXPECT_TRUE(frames[0]->view->HasHandler(32872));
}

TEST_F(OpeningFixture, ReportGeneratorOpensFromTheCompanyList)
{
    testutil::DriveDialog<CQLDlg>("the company list chooser", [](CQLDlg* dlg) { dlg->accept(); });
    app->MainFrame()->NewQLWindow();
    const QList<CQLChildFrame*> frames = ListFrames();
    ASSERT_EQ(frames.size(), 1);
    QString title;
    int sections = 0;
    testutil::DriveDialog<CReportGenerator>("the Report Generator", [&](CReportGenerator* dlg) {
        title = dlg->windowTitle();
        // Adds 1 for each section that has a check box which is still unchecked. A section without
        // a box, or with one already ticked, adds nothing, so the expected 14 covers both
        // conditions at once.
        for (const auto& section : reportgen::Sections())
            sections += dlg->Check(section.section) != nullptr && !dlg->Check(section.section)->isChecked();
        // The call goes through the base class, where reject() is public. It is virtual, so an
        // override in the dialog would still be the one that runs.
        static_cast<QDialog*>(dlg)->reject();
    });
    EXPECT_TRUE(frames[0]->view->OnCmdMsg(36027));
    EXPECT_EQ(title, QStringLiteral("Report Generator"));
    EXPECT_EQ(sections, 14);
}

TEST_F(OpeningFixture, TickerListEditorLoadOpensTheListInANewWindowAndKeepsEditingTheOldOne)
{
    testutil::DriveDialog<CQLDlg>("the company list chooser", [](CQLDlg* dlg) { dlg->accept(); });
    app->MainFrame()->NewQLWindow();
    ASSERT_EQ(ListFrames().size(), 1);
    CQLChildFrame* full = ListFrames()[0];
    ASSERT_EQ(full->windowTitle(), QStringLiteral("Full Database"));

    prompts::ScriptedPrompts prompts;
    // The answer must be queued before the Load button is clicked, because the click asks for the
    // file name and goes on with this path.
    prompts.fileAnswers.push_back(QDir(dir.path()).filePath(QStringLiteral("Value.kwt")));
    // Starts at -1 so that a handler that never ran cannot be taken for an editor with an empty
    // list.
    int included = -1;
    QString name;
    testutil::DriveDialog<CEditTickerList>("Edit Ticker List", [&](CEditTickerList* dlg) {
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("&Load")) {
                // The click returns when the file has been loaded, so the count and name read
                // after the loop show the editor's state after Load. The loop stops here, as one
                // click is enough.
                b->click();
                break;
            }
        included = dlg->includedList->count();
        name = dlg->listName->text();
        dlg->reject();
    });
    ASSERT_TRUE(full->view->OnCmdMsg(screening::kCmdEditTickerList));
    // The list opened in a window of its own, in the file's order.
    const QList<CQLChildFrame*> frames = ListFrames();
    ASSERT_EQ(frames.size(), 2);
    // The new window is whichever frame is not the first one, so the order of the frames does not
    // matter.
    CQLChildFrame* value = frames[0] == full ? frames[1] : frames[0];
    EXPECT_EQ(value->windowTitle(), QStringLiteral("Value"));
    EXPECT_EQ(Names(value->view), (QStringList{"Birch", "Cobalt"}));
    // The editor went on with the first window's list.
    EXPECT_EQ(included, 3);
    EXPECT_EQ(name, QStringLiteral("Full Database"));
    EXPECT_EQ(full->view->VisibleCount(), 3);
}

TEST_F(OpeningFixture, UpdatePricesNowWithIntradayOffOffersTheConnectionPage)
{
    testutil::DriveDialog<CQLDlg>("the company list chooser", [](CQLDlg* dlg) { dlg->accept(); });
    app->MainFrame()->NewQLWindow();
    const QList<CQLChildFrame*> frames = ListFrames();
    ASSERT_EQ(frames.size(), 1);
    // Turned off only after the list is open and without going online, so the question comes from
    // the command and not from the opening.
    app->Settings().useIntraday = 0;
    QString title, page;
    int pages = 0;
    // "... Do you want to go there now?" answered Yes.
    testutil::ClickInDialog("the intraday question", QStringLiteral("&Yes"));
    // Both dialogs are armed ahead of the command: Yes in the question leads straight to this
    // sheet, all within one OnCmdMsg() call. Title, page and count are copied out because the
    // sheet is closed by the time they are compared.
    testutil::DriveDialog<CInternetPreferences>("Internet Preferences", [&](CInternetPreferences* sheet) {
        title = sheet->windowTitle();
        pages = sheet->Tabs()->count();
        page = sheet->Tabs()->tabText(sheet->Tabs()->currentIndex());
        EXPECT_TRUE(sheet->IntradayBox()->isVisible());
        sheet->reject();
    });
    EXPECT_TRUE(frames[0]->view->OnCmdMsg(36042 /* Update Prices Now */));
    EXPECT_EQ(title, QStringLiteral("Internet Preferences"));
    EXPECT_EQ(pages, 1);
    // Tab texts may hold an ampersand that marks the shortcut key, so it is removed before
    // comparing.
    EXPECT_EQ(page.remove(QLatin1Char('&')), QStringLiteral("Connection"));
}

// Update Prices Now with an intraday archive larger than intraday prices can be, one that
// is no archive at all, or with a disk that cannot take it: nothing is written to the data
// folder, and the main window's status line says why.
TEST_F(OpeningFixture, IntradayPricesThatCannotBeFetchedSayWhyInTheStatusLine)
{
    const QString data = QDir(dir.path()).filePath(QStringLiteral("data"));
    IntradayFile prices;
    prices.stamp = 1700000000;
    IntradayRecord record{};
    record.companyId = 10;
    record.lastPrice = 10.5f;
    prices.records.push_back(record);
    // Bytes that do not compress, well over the bound, beside the prices.
    QByteArray noise(3 << 19, Qt::Uninitialized);
    // A fixed start value gives the same bytes at each run. The unsigned product wraps at 32 bits
    // and the top byte is kept: from 7 the first step gives 3429651764, whose top byte is 204. The
    // buffer holds 3 << 19 = 1572864 bytes, well above the limit of 1048576 named in the first
    // message.
    quint32 x = 7;
    for (char& c : noise)
        c = char((x = x * 1103515245u + 12345u) >> 24);
    QTemporaryDir zipDir;
    ASSERT_TRUE(testutil::WriteAll(zipDir.filePath("intraday.kwd"), testutil::IntradayBytes(prices)));
    ASSERT_TRUE(ziparchive::AddFiles(zipDir.filePath("small.zip"), zipDir.filePath("intraday.kwd")));
    ASSERT_TRUE(testutil::WriteAll(zipDir.filePath("other.kwd"), noise));
    // The pattern takes in both intraday.kwd and the noise, so this archive is valid but too
    // large, while small.zip holds the prices alone.
    ASSERT_TRUE(ziparchive::AddFiles(zipDir.filePath("large.zip"), zipDir.filePath("*.kwd")));
    // A 200 answer of random bytes where the archive should be.
    ASSERT_TRUE(testutil::WriteAll(zipDir.filePath("garbage.zip"), noise.left(4000)));

    QPointer<CQLChildFrame> frame = OpenFullDatabase();
    ASSERT_TRUE(frame);
    WorkerThread* pricesThread = app->MainFrame()->PricesThread();
    ASSERT_NE(pricesThread, nullptr);
    app->Settings().useIntraday = 1;
    g_bOnline = 1;
    // What else goes on meanwhile (the news, the quotes) may ask to try again: not now.
    prompts::ScriptedPrompts answers;

    // Each row makes a different step fail: the size check on the answer, the writing of the file,
    // and the unpacking. The texts are compared as beginnings only, so whatever detail follows
    // them is free to vary.
    const struct {
        const char* archive;
        long long fileLimit;  // 0: none
        const char* says;
    } cases[] = {
        {"large.zip", 0, "Intraday prices were not fetched: The server's answer is larger than the 1048576 bytes this request takes"},
        {"small.zip", 64, "Intraday prices were not fetched: Cannot write"},
        {"garbage.zip", 0, "Intraday prices were not taken: the server's archive could not be unpacked"},
    };
    int cycles = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        // The counter goes up here and serves twice. It dates each archive one second later than
        // the last, 1700000001 to 1700000003, so each is new to the application, and it is also
        // the number of cycles to wait for.
        server.SetIntradayArchive(testutil::ReadAll(zipDir.filePath(c.archive)), QDateTime::fromSecsSinceEpoch(prices.stamp + ++cycles));
        // Cleared so that a message left over from the case before cannot satisfy the check below.
        app->MainFrame()->StatusBar()->SetMessageText(QString());
        ASSERT_TRUE(apptest::PumpUntil([&] { return pricesThread->InWait(); }));
        // The limit is put on only after the archive has been read and the thread is idle, and it
        // is lifted before the files are checked. It therefore covers just the fetch, and the next
        // case starts without it.
        std::optional<testutil::FileSizeLimit> full;
        if (c.fileLimit)
            full.emplace(c.fileLimit);
        frame->view->OnCmdMsg(36042 /* Update Prices Now */);
        EXPECT_TRUE(apptest::PumpUntil([&] { return pricesThread->Cycles() >= cycles; }));
        EXPECT_TRUE(apptest::PumpUntil([&] { return app->MainFrame()->StatusBar()->MessageText().startsWith(QLatin1String(c.says)); }))
            << app->MainFrame()->StatusBar()->MessageText().toStdString();
        full.reset();
        // Neither the archive, nor its partial download, nor the unpacked prices may be left
        // behind. The data folder had no intraday.kwd to begin with, so finding one would mean
        // that this update wrote it.
        EXPECT_FALSE(QFileInfo::exists(QDir(data).filePath("intraday.zip")));
        EXPECT_FALSE(QFileInfo::exists(QDir(data).filePath("intraday.zip.part")));
        EXPECT_FALSE(QFileInfo::exists(QDir(data).filePath("intraday.kwd")));
        // The stored date must not move to that of the failed archive, or these prices would count
        // as already taken.
        EXPECT_NE(app->Settings().intradayPricesDate, prices.stamp + cycles);
    }
    g_bOnline = 0;
    app->MainFrame()->StopDownloadThreads();
}

} // namespace company_list_opening_test

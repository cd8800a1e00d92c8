// The portfolio window's commands as the program's menu bar gives them.
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/ui/CMDIChildWnd.h"
#include "portfolio/core/PortfolioAlerts.h"
#include "portfolio/core/PortfolioBackup.h"
#include "portfolio/ui/CBuy.h"
#include "portfolio/ui/CImportPortfolioDlg.h"
#include "portfolio/core/PortfolioChanges.h"
#include "portfolio/ui/CPPageAlertDetails.h"
#include "portfolio/ui/CPPageAlerts.h"
#include "portfolio/ui/CMyTicker.h"
#include "portfolio/ui/CPortNewDlg.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/CPortfolioPreferences.h"
#include "portfolio/ui/CPortfolioSummaryReportDlg.h"
#include "reports/ui/ReportBrowser.h"
#include "portfolio/ui/PortfolioSheets.h"
#include "tests/common/AppTestSupport.h"
#include "tests/common/TestUtil.h"
#include "tests/portfolio/PortfolioFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QFile>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>

namespace portfolio_menu_app_test {

namespace {

class PortfolioMenuAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString data = dir.filePath("data");
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_TRUE(portfolio::test::SaveWindowFixture(data));
        apptest::WriteProfileFolders(dir.path(), data);
        StartWithThePortfolioWindow();
    }
    // Starts the program and opens its portfolio window.
    void StartWithThePortfolioWindow()
    {
        app = apptest::NewApp(apptest::Prompts::Test);
        ASSERT_TRUE(app->InitInstance({}));
        app->MainFrame()->NewPortfolioWindow();
        view = apptest::PumpUntilShown<CPortView>();
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override { apptest::CloseApp(app); }

    // The menu bar's items by their path ("&Portfolio/Record a &Sell..."), brought up to date.
    std::map<QString, QAction*> MenuItems() { return apptest::MenuBarItems(app->MainFrame()); }

    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPryxApp> app;
    CPortView* view = nullptr;
};

// Record a Buy and Record a Sell of the Portfolio menu open "Record a Transaction" on the
// selected holding, preset to their kind.
TEST_F(PortfolioMenuAppTest, RecordABuyAndRecordASellOpenTheTransactionDialog)
{
    view->SelectRow(2);  // IBM of the Brokerage
    ASSERT_GE(view->SelPosition(), 0);
    const struct {
        const char* item;
        int kind;
    } cases[] = {{"&Portfolio/Record a &Buy...", portfolio::kBuy}, {"&Portfolio/Record a &Sell...", portfolio::kSell}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const auto items = MenuItems();
        const auto it = items.find(QString::fromLatin1(c.item));
        ASSERT_NE(it, items.end());
        ASSERT_TRUE(it->second->isEnabled());
        bool opened = false;
        testutil::DriveDialog<CBuy>(c.item, [&](CBuy* dlg) {
            opened = true;
            EXPECT_EQ(dlg->Kind(), c.kind);
            EXPECT_EQ(dlg->Symbol(), "IBM");
            dlg->reject();
        });
        it->second->trigger();
        EXPECT_TRUE(opened);
    }
}

// The program's dialogs keep the size they open at, as forms do: the window manager is told
// so (the same least and greatest size) and gives them no resize handle along the bottom.
// Record a Transaction, whose Description row shows only for some types, grows when the row
// comes, its rows keeping their height.
TEST_F(PortfolioMenuAppTest, TheTransactionDialogKeepsItsSizeAndGrowsForTheRowItShows)
{
    const auto items = MenuItems();
    const auto buy = items.find(QStringLiteral("&Portfolio/Record a &Buy..."));
    ASSERT_NE(buy, items.end());
    bool opened = false;
    testutil::DriveDialog<CBuy>("Record a Buy", [&](CBuy* dlg) {
        opened = true;
        EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize());
        EXPECT_EQ(dlg->size(), dlg->maximumSize());
        QComboBox* type = nullptr;
        for (QComboBox* box : dlg->findChildren<QComboBox*>())
            if (box->count() > 0 && box->itemText(0) == "Bond")
                type = box;
        ASSERT_NE(type, nullptr);
        QLineEdit* description = nullptr;
        for (QLineEdit* edit : dlg->findChildren<QLineEdit*>())
            if (edit->maxLength() == 80)
                description = edit;
        ASSERT_NE(description, nullptr);
        type->setCurrentIndex(type->findText("Stock"));
        ASSERT_TRUE(apptest::PumpUntil([&] { return !description->isVisible(); }));
        const int before = dlg->height();
        type->setCurrentIndex(0);  // a bond: its description is asked for
        EXPECT_TRUE(apptest::PumpUntil([&] { return description->isVisible() && dlg->height() > before; }))
            << dlg->height() << " after " << before;
        EXPECT_GE(dlg->height(), dlg->layout()->minimumSize().height());
        EXPECT_GE(description->height(), description->minimumSizeHint().height());
        EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize()) << "still held";
        dlg->reject();
    });
    buy->second->trigger();
    EXPECT_TRUE(opened);
}

// The Portfolio Summary Report is a page to read: it can be made larger, and maximised.
TEST_F(PortfolioMenuAppTest, TheSummaryReportCanBeMadeLargerAndMaximised)
{
    const auto items = MenuItems();
    const auto report = items.find(QStringLiteral("&Reports/&Portfolio Summary Report..."));
    ASSERT_NE(report, items.end());
    bool opened = false;
    testutil::DriveDialog<CPortfolioSummaryReportDlg>("Portfolio Summary Report", [&](CPortfolioSummaryReportDlg* dlg) {
        opened = true;
        EXPECT_TRUE(dlg->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        const QSize before = dlg->size();
        EXPECT_GT(dlg->maximumWidth(), before.width());
        EXPECT_GT(dlg->maximumHeight(), before.height());
        dlg->showMaximized();
        EXPECT_TRUE(apptest::PumpUntil([&] { return dlg->width() > before.width() && dlg->height() > before.height(); }))
            << dlg->width() << "x" << dlg->height();
        EXPECT_EQ(dlg->Browser()->geometry(), dlg->rect()) << "the page follows the window";
        dlg->reject();
    });
    report->second->trigger();
    EXPECT_TRUE(opened);
}

} // namespace

// Closing the portfolio window, or the program, on a full disk: the save that failed says
// why, and No to closing anyway keeps the window open with its changes; with room again
// the window closes and its changes are on disk.
TEST_F(PortfolioMenuAppTest, ClosingOnAFullDiskKeepsTheWindowAndItsChangesUntilTheyAreSaved)
{
    const QString data = dir.filePath("data");
    const QString portFile = QDir(data).filePath("port2.ini");
    CMDIChildWnd* frame = nullptr;
    for (QWidget* w = view; w && !frame; w = w->parentWidget())
        frame = qobject_cast<CMDIChildWnd*>(w);
    ASSERT_NE(frame, nullptr);
    QPointer<CMDIChildWnd> alive(frame);
    CPortDoc& doc = view->Document();
    doc.Model().Accounts()[0].SetName(QStringLiteral("Renamed Before Closing"));
    view->SetColWidth(2, 222);
    const QByteArray portBefore = testutil::ReadAll(portFile);

    const struct {
        const char* how;
        std::function<void()> close;
    } cases[] = {{"the window's own close", [&] { frame->close(); }}, {"the program's close", [&] { app->MainFrame()->close(); }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        prompts.asked.clear();
        prompts.answers = {prompts::Answer::No};
        {
            testutil::FileSizeLimit full(1);
            c.close();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(alive);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_TRUE(app->MainFrame()->isVisible());
        ASSERT_EQ(prompts.asked.size(), 2u);
        EXPECT_TRUE(prompts.asked[0].text.contains(QLatin1String("default.kwp"))) << prompts.asked[0].text.toStdString();
        EXPECT_TRUE(prompts.asked[0].text.contains(QLatin1String("File too large"))) << prompts.asked[0].text.toStdString();
        EXPECT_EQ(prompts.LastText(), CPortDoc::kCloseUnsaved);
        EXPECT_EQ(doc.Model().Accounts()[0].Name(), "Renamed Before Closing");
        EXPECT_EQ(testutil::ReadAll(portFile), portBefore);
    }

    prompts.asked.clear();
    EXPECT_TRUE(frame->close());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    portfolio::PortfolioModel saved;
    saved.Load(data);
    ASSERT_FALSE(saved.Accounts().empty());
    EXPECT_EQ(saved.Accounts()[0].Name(), "Renamed Before Closing");
}

// File > Backup on a full disk: the message says that the backup file is what could not be
// written (not port2.ini, which is whole) and names it with the system's reason; the old
// backup stays and no work file is left beside it.
TEST_F(PortfolioMenuAppTest, ABackupOnAFullDiskNamesTheChosenFileAndTheReason)
{
    QTemporaryDir archives;
    const QString mrw = QDir(archives.path()).filePath("b.mrw");
    ASSERT_TRUE(testutil::WriteAll(mrw, "the old backup"));
    const QString portFile = dir.filePath("data/port2.ini"), cacheFile = dir.filePath("data/cache2.kwp");
    const QByteArray port = testutil::ReadAll(portFile), cache = testutil::ReadAll(cacheFile);
    QAction* backup = MenuItems()["&File/&Backup..."];
    ASSERT_NE(backup, nullptr);
    prompts.fileAnswers = {mrw};
    {
        testutil::FileSizeLimit full(1);
        backup->trigger();
    }
    EXPECT_EQ(prompts.LastText().toStdString(), QStringLiteral("Sorry, the backup file was not written; your portfolio is as it was.\n"
                                                               "Unable to write %1\nFile too large")
                                                    .arg(QDir::toNativeSeparators(mrw))
                                                    .toStdString());
    EXPECT_EQ(testutil::ReadAll(mrw), "the old backup");
    EXPECT_EQ(QDir(archives.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString(), "b.mrw");
    EXPECT_EQ(testutil::ReadAll(portFile), port);
    EXPECT_EQ(testutil::ReadAll(cacheFile), cache);
}

// File > Backup into a folder where a backup was killed (a work file beside it that holds a
// whole copy of the portfolio): the work files of killed backups there go, whatever their
// name; one another backup still writes stays, and so does anything else of such a name
// (a pipe, never waited on; a link, never followed; a work file of another kind of file).
TEST_F(PortfolioMenuAppTest, ABackupRemovesTheWorkFilesOfKilledBackupsInItsFolder)
{
    QTemporaryDir archives;
    const QDir folder(archives.path());
    const QString linked = dir.filePath("mine.txt");
    ASSERT_TRUE(testutil::WriteAll(linked, "mine"));
    const QStringList stale{".b.mrw.0a1b2c3d.tmp", ".Year End.mrw.99887766.tmp"};
    const QString live = ".Other.mrw.12345678.tmp";
    const QStringList kept{".notes.txt.0a1b2c3d.tmp", ".pipe.mrw.0a1b2c3d.tmp", ".link.mrw.0a1b2c3d.tmp", live, "b.mrw"};
    for (const QString& name : stale + QStringList{".notes.txt.0a1b2c3d.tmp", live})
        ASSERT_TRUE(testutil::WriteAll(folder.filePath(name), "a copy of the portfolio"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath(".pipe.mrw.0a1b2c3d.tmp")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(linked, folder.filePath(".link.mrw.0a1b2c3d.tmp")));
    // Another backup under way holds its work file.
    const int held = ::open(QFile::encodeName(folder.filePath(live)).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    QAction* backup = MenuItems()["&File/&Backup..."];
    ASSERT_NE(backup, nullptr);
    prompts.fileAnswers = {folder.filePath("b.mrw")};
    backup->trigger();
    ::close(held);
    EXPECT_EQ(prompts.LastText().toStdString(), portfolio::kBackupCreated);
    QStringList left = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QStringList expected = kept;
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_EQ(testutil::ReadAll(linked), "mine");
}

// File > Export on a full disk: the message gives the system's reason under its own line,
// and the file that was there stays whole.
TEST_F(PortfolioMenuAppTest, AnExportOnAFullDiskGivesTheReasonAndKeepsTheOldFile)
{
    QTemporaryDir out;
    const QString txt = QDir(out.path()).filePath("holdings.txt");
    ASSERT_TRUE(testutil::WriteAll(txt, "the old export"));
    QAction* exportItem = MenuItems()["&File/Export..."];
    ASSERT_NE(exportItem, nullptr);
    prompts.fileAnswers = {txt};
    {
        testutil::FileSizeLimit full(1);
        exportItem->trigger();
    }
    EXPECT_EQ(prompts.LastText().toStdString(), QStringLiteral("File %1 could not be opened!\nUnable to write %1\nFile too large")
                                                    .arg(QDir::toNativeSeparators(txt))
                                                    .toStdString());
    EXPECT_EQ(testutil::ReadAll(txt), "the old export");
}

namespace {
// Selects the grid row of the holding of `ticker` in the account `account`; false when none.
bool SelectHolding(CPortView& view, const char* ticker, int32_t account)
{
    for (int row = 1; row <= view.GetRowCount(); ++row) {
        view.SelectRow(row);
        const int p = view.SelPosition();
        if (view.SelRowKind() != portfolio::ROWKIND_INVESTMENT || p < 0)
            continue;
        const portfolio::PositionRecord& h = view.Document().Model().Positions()[size_t(p)];
        if (h.Ticker().trimmed() == QLatin1String(ticker) && h.accountId == account)
            return true;
    }
    return false;
}

template <class Page>
Page* PageOf(QTabWidget* tabs)
{
    for (int i = 0; i < tabs->count(); ++i)
        if (auto* page = qobject_cast<Page*>(tabs->widget(i))) {
            tabs->setCurrentIndex(i);
            return page;
        }
    return nullptr;
}

// Ticks "News" on the Alert Details page of the selected holding's sheet, then OK.
void SwitchOnNewsAlert(CPortView& view)
{
    testutil::DriveDialog<CPortfolioSheet>("investment details", [](CPortfolioSheet* sheet) {
        auto* page = PageOf<CPPageAlertDetails>(sheet->Tabs());
        ASSERT_NE(page, nullptr);
        page->Switch(5)->setChecked(true);
        sheet->accept();
    });
    ASSERT_TRUE(commands::Execute({&view}, CPortView::kCmdInvestmentDetails));
}
} // namespace

// What the user set up for alerts, on two holdings' Alert Details pages, the account's
// Alert Setup page and the Preferences' Alert Setup page, is there again after File > Exit
// and a new start.
TEST_F(PortfolioMenuAppTest, AlertsSetInASessionComeBackAfterFileExitAndANewStart)
{
    struct Holding {
        const char* ticker;
        int32_t account;
        int slot;
        const char* dollars;
        const char* percent;
        const char* volume;
        int wait;
    };
    const Holding holdings[] = {{"IBM", 0, 1, "2.50", "", "50000", 2}, {"ACME", 1, 2, "", "4.00", "", 3}};
    for (const Holding& h : holdings) {
        ASSERT_TRUE(SelectHolding(*view, h.ticker, h.account)) << h.ticker;
        testutil::DriveDialog<CPortfolioSheet>("investment details", [&](CPortfolioSheet* sheet) {
            auto* page = PageOf<CPPageAlertDetails>(sheet->Tabs());
            ASSERT_NE(page, nullptr);
            page->Switch(h.slot)->setChecked(true);
            page->Switch(5)->setChecked(true);
            page->MoveDollars()->setText(h.dollars);
            page->MovePercent()->setText(h.percent);
            page->Volume()->setText(h.volume);
            page->Frequency()->setCurrentIndex(h.wait);
            emit page->Frequency()->activated(h.wait);
            sheet->accept();
        });
        ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdInvestmentDetails));
    }
    ASSERT_TRUE(SelectHolding(*view, "IBM", 0));
    testutil::DriveDialog<CPortfolioSheet>("account details", [](CPortfolioSheet* sheet) {
        auto* page = PageOf<CPPageAlerts>(sheet->Tabs());
        ASSERT_NE(page, nullptr);
        page->EmailEnable()->click();
        page->Address()->setText("owner@example.com");
        emit page->Address()->textEdited("owner@example.com");
        sheet->accept();
    });
    ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdAccountDetails));
    testutil::DriveDialog<CPortfolioPreferences>("preferences", [](CPortfolioPreferences* sheet) {
        auto* page = PageOf<CPPageAlerts>(sheet->Tabs());
        ASSERT_NE(page, nullptr);
        page->OnScreen()->click();
        page->PagerEnable()->click();
        page->Pin()->setText("5551234567");
        emit page->Pin()->textEdited("5551234567");
        sheet->accept();
    });
    MenuItems().at("&Portfolio/P&references...")->trigger();

    QPointer<CMainFrame> frame = app->MainFrame();
    MenuItems().at("&File/E&xit")->trigger();
    ASSERT_TRUE(apptest::PumpUntil([&] { return frame.isNull(); })) << "the program ends";
    app.reset();

    ASSERT_NO_FATAL_FAILURE(StartWithThePortfolioWindow());
    for (const Holding& h : holdings) {
        SCOPED_TRACE(h.ticker);
        ASSERT_TRUE(SelectHolding(*view, h.ticker, h.account));
        testutil::DriveDialog<CPortfolioSheet>("investment details", [&](CPortfolioSheet* sheet) {
            auto* page = PageOf<CPPageAlertDetails>(sheet->Tabs());
            ASSERT_NE(page, nullptr);
            for (int slot = 0; slot < 6; ++slot)
                EXPECT_EQ(page->Switch(slot)->isChecked(), slot == h.slot || slot == 5) << "switch " << slot;
            // A figure left empty is none, and comes back empty.
            EXPECT_EQ(page->MoveDollars()->text(), QString(h.dollars));
            EXPECT_EQ(page->MovePercent()->text(), QString(h.percent));
            EXPECT_EQ(page->Volume()->text(), QString(h.volume));
            EXPECT_EQ(page->Frequency()->currentIndex(), h.wait);
            sheet->reject();
        });
        ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdInvestmentDetails));
    }
    ASSERT_TRUE(SelectHolding(*view, "IBM", 0));
    testutil::DriveDialog<CPortfolioSheet>("account details", [](CPortfolioSheet* sheet) {
        auto* page = PageOf<CPPageAlerts>(sheet->Tabs());
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->EmailEnable()->isChecked());
        EXPECT_EQ(page->Address()->text(), "owner@example.com");
        sheet->reject();
    });
    ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdAccountDetails));
    testutil::DriveDialog<CPortfolioPreferences>("preferences", [](CPortfolioPreferences* sheet) {
        auto* page = PageOf<CPPageAlerts>(sheet->Tabs());
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->OnScreen()->isChecked());
        EXPECT_TRUE(page->PagerEnable()->isChecked());
        EXPECT_EQ(page->Pin()->text(), "5551234567");
        sheet->reject();
    });
    MenuItems().at("&Portfolio/P&references...")->trigger();
}

// A portfolio file dropped on the program while its portfolio window is open brings that
// window forward: a second window over the same files would save its older portfolio
// over the changes made in the first one when the program ends.
TEST_F(PortfolioMenuAppTest, APortfolioFileDroppedOnTheProgramKeepsOnePortfolioWindow)
{
    ASSERT_TRUE(SelectHolding(*view, "ACME", 1));
    const int32_t acme = view->Document().Model().Positions()[size_t(view->SelPosition())].positionId;
    ASSERT_NO_FATAL_FAILURE(SwitchOnNewsAlert(*view));

    const QString pfl = dir.filePath("Family.pfl");
    ASSERT_TRUE(testutil::WriteAll(pfl, ""));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(pfl)});
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app->MainFrame(), &enter);
    QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app->MainFrame(), &drop);
    QApplication::processEvents();
    int windows = 0;
    for (QWidget* w : QApplication::allWidgets())
        windows += qobject_cast<CPortView*>(w) != nullptr;
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(prompts.LastText(), "A portfolio is already open.");

    QPointer<CMainFrame> frame = app->MainFrame();
    MenuItems().at("&File/E&xit")->trigger();
    ASSERT_TRUE(apptest::PumpUntil([&] { return frame.isNull(); })) << "the program ends";
    portfolio::PortfolioModel saved;
    saved.Load(dir.filePath("data"));
    const int at = saved.FindPosition(acme);
    ASSERT_GE(at, 0);
    EXPECT_EQ(saved.Positions()[size_t(at)].alertFlags[5], 1) << "the news alert set in the first window";
}

// File > New Portfolio starts the ticker strip afresh: the old portfolio's symbols and
// prices leave it, and a holding of the new portfolio goes on it only when added.
TEST_F(PortfolioMenuAppTest, NewPortfolioStartsTheTickerStripAfresh)
{
    ASSERT_TRUE(SelectHolding(*view, "IBM", 0));
    ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdAddToTicker));
    CMyTicker* strip = view->Ticker();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(apptest::PumpUntil([&] { return strip->ShownTexts().join(' ').contains("IBM 110.00"); }));

    // While the new portfolio's account wizard is up, the strip behind it has started over.
    prompts.answers = {prompts::Answer::No};  // not saved
    testutil::DriveDialog<CPortNewDlg1>("new account wizard", [&](CPortNewDlg1* page) {
        EXPECT_EQ(view->GetRowCount(), 0);
        EXPECT_TRUE(strip->m_tickerSymbols.isEmpty());
        EXPECT_EQ(strip->m_tickerText, " < To Add a Ticker - Right Mouse Click and choose Add to Ticker >");
        EXPECT_TRUE(apptest::PumpUntil([&] { return strip->ShownTexts().join(' ').contains("To Add a Ticker"); }));
        EXPECT_FALSE(strip->ShownTexts().join(' ').contains("IBM")) << strip->ShownTexts().join('|').toStdString();
        page->reject();
    });
    MenuItems().at("&File/New &Portfolio")->trigger();
}

// File > New Portfolio, not saved, then backing out of the New Account wizard in any of the
// ways a user does: the window keeps the portfolio it had (its tables, rows and selection)
// and the data folder stays byte for byte, also after File > Exit. A second copy of the
// program starting while the wizard is open reads the old portfolio whole.
TEST_F(PortfolioMenuAppTest, BackingOutOfTheNewPortfoliosWizardLeavesThePortfolioAsItWas)
{
    const QString data = dir.filePath("data");
    portfolio::PortfolioModel& model = view->Document().Model();
    // A comment is kept in the quote cache only.
    ASSERT_TRUE(SelectHolding(*view, "IBM", 1));
    model.Positions()[size_t(view->SelPosition())].SetNotes(QStringLiteral("Sell before the split"));
    MenuItems().at("&File/&Save")->trigger();  // then no backup
    ASSERT_FALSE(view->Document().HasUnsavedChanges());
    const auto files = testutil::FilesIn(data);
    const QByteArray users = portfolio::UsersContentDigest(model), quotes = model.QuoteCacheBytes(0.0);
    const int rows = view->GetRowCount(), selected = view->SelectedRow();
    const auto button = [](QDialog* page, QDialogButtonBox::StandardButton which) {
        page->findChild<QDialogButtonBox*>()->button(which)->click();
    };
    const struct {
        const char* how;
        std::function<void(CPortNewDlg1*)> leave;
    } cases[] = {
        {"Cancel", [&](CPortNewDlg1* page) { button(page, QDialogButtonBox::Cancel); }},
        {"Escape", [](CPortNewDlg1* page) { QTest::keyClick(page, Qt::Key_Escape); }},
        {"the close button", [](CPortNewDlg1* page) { page->close(); }},
        {"Cancel on the second page",
         [&](CPortNewDlg1* page) {
             testutil::DriveDialog<CPortNewDlg2>("second page", [&](CPortNewDlg2* second) {
                 second->m_name->setText(QStringLiteral("Fresh Start"));
                 button(second, QDialogButtonBox::Cancel);
             });
             page->accept();
         }},
        {"Import, then Cancel in its chooser",
         [](CPortNewDlg1* page) {
             testutil::DriveDialog<CImportPortfolioDlg>("import chooser", [](CImportPortfolioDlg* chooser) { chooser->reject(); });
             page->SetChoice(2);
             page->accept();
         }},
    };
    QPointer<CPortView> window = view;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        bool shown = false;
        prompts.answers = {prompts::Answer::No};  // not saved
        testutil::DriveDialog<CPortNewDlg1>("new account wizard", [&](CPortNewDlg1* page) {
            shown = true;
            EXPECT_EQ(view->GetRowCount(), 0);
            EXPECT_EQ(testutil::FilesIn(data), files);
            CPortDoc secondCopy(data);
            secondCopy.OnNewDocument();
            EXPECT_EQ(portfolio::UsersContentDigest(secondCopy.Model()), users) << "the second copy reads the portfolio whole";
            c.leave(page);
        });
        MenuItems().at("&File/New &Portfolio")->trigger();
        EXPECT_TRUE(shown);
        ASSERT_FALSE(window.isNull()) << "the window stays";
        EXPECT_EQ(view->GetRowCount(), rows);
        EXPECT_EQ(view->SelectedRow(), selected);
        EXPECT_EQ(portfolio::UsersContentDigest(model), users);
        EXPECT_EQ(model.QuoteCacheBytes(0.0), quotes);
        EXPECT_EQ(testutil::FilesIn(data), files);
        EXPECT_FALSE(view->Document().HasUnsavedChanges());
    }
    QPointer<CMainFrame> frame = app->MainFrame();
    MenuItems().at("&File/E&xit")->trigger();
    ASSERT_TRUE(apptest::PumpUntil([&] { return frame.isNull(); })) << "the program ends";
    app.reset();
    EXPECT_EQ(testutil::FilesIn(data), files);
}

// The wizard a portfolio without accounts starts with: Cancel or Escape closes the window,
// and the files it was opened on stay as they were (the quote cache of a portfolio whose
// account lines were lost included).
TEST_F(PortfolioMenuAppTest, LeavingTheWizardOfAPortfolioWithoutAccountsChangesNoFile)
{
    const QString data = dir.filePath("data");
    const auto restart = [&] {
        apptest::CloseApp(app);
        prompts::Install(&prompts);  // which the closing took away
    };
    restart();
    portfolio::PortfolioModel none;
    ASSERT_TRUE(testutil::WriteAll(QDir(data).filePath("port2.ini"), none.PortfolioText()));
    const auto files = testutil::FilesIn(data);
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        bool shown = false;
        testutil::DriveDialog<CPortNewDlg1>("the wizard of an empty portfolio", [&](CPortNewDlg1* page) {
            shown = true;
            if (escape)
                QTest::keyClick(page, Qt::Key_Escape);
            else
                page->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        });
        app = apptest::NewApp(apptest::Prompts::Test);
        ASSERT_TRUE(app->InitInstance({}));
        app->MainFrame()->NewPortfolioWindow();
        ASSERT_TRUE(apptest::PumpUntil([&] {
            if (!shown)
                return false;
            for (QWidget* w : QApplication::allWidgets())
                if (qobject_cast<CPortView*>(w))
                    return false;
            return true;
        })) << "the window closes";
        restart();
        EXPECT_EQ(testutil::FilesIn(data), files);
    }
}

// Another copy saves the portfolio while this window's New Portfolio wizard is open; once
// the wizard is cancelled the window takes what that copy saved, and File > Exit leaves it.
TEST_F(PortfolioMenuAppTest, WhatAnotherCopySavesWhileTheNewPortfoliosWizardIsOpenStays)
{
    const QString data = dir.filePath("data");
    prompts.answers = {prompts::Answer::No};  // not saved
    testutil::DriveDialog<CPortNewDlg1>("new account wizard", [&](CPortNewDlg1* page) {
        portfolio::PortfolioModel other;
        other.Load(data);
        ASSERT_FALSE(other.Accounts().empty());
        other.Accounts()[0].SetName(QStringLiteral("Renamed Elsewhere"));
        ASSERT_TRUE(other.SaveFiles(data).ok);
        page->reject();
    });
    MenuItems().at("&File/New &Portfolio")->trigger();
    const auto files = testutil::FilesIn(data);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(apptest::PumpUntil([&] { return view->ComposeStyle(1, 1 + portfolio::kColNews).GetValue() == "Renamed Elsewhere"; }));
    QPointer<CMainFrame> frame = app->MainFrame();
    MenuItems().at("&File/E&xit")->trigger();
    ASSERT_TRUE(apptest::PumpUntil([&] { return frame.isNull(); })) << "the program ends";
    app.reset();
    EXPECT_TRUE(prompts.asked.size() == 1u) << prompts.LastText().toStdString();  // only whether to save
    EXPECT_EQ(testutil::FilesIn(data), files);
}

// Another copy of the program saved the portfolio while this window had changes of its own:
// closing the window asks before it puts its own portfolio back over that save, naming what
// the other copy changed. No keeps the other
// program's save (and then asks whether to close without saving); Yes saves this window's.
TEST_F(PortfolioMenuAppTest, ClosingAsksBeforeSavingOverWhatAnotherProgramSaved)
{
    const QString data = dir.filePath("data");
    const struct {
        prompts::Answer answer;
        const char* account;  // the first account's name in port2.ini afterwards
        int newsAlert;         // the alert this window set, in port2.ini's holding afterwards
        const char* then;      // asked next, if anything
    } cases[] = {{prompts::Answer::No, "Renamed Elsewhere", 0, CPortDoc::kCloseNotSaved},
                 {prompts::Answer::Yes, "Brokerage", 1, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        if (!app) {
            ASSERT_NO_FATAL_FAILURE(StartWithThePortfolioWindow());
        }
        ASSERT_TRUE(SelectHolding(*view, "ZZZ", 0));
        const int32_t zzz = view->Document().Model().Positions()[size_t(view->SelPosition())].positionId;
        ASSERT_NO_FATAL_FAILURE(SwitchOnNewsAlert(*view));
        {
            portfolio::PortfolioModel other;
            other.Load(data);
            ASSERT_FALSE(other.Accounts().empty());
            other.Accounts()[0].SetName(QStringLiteral("Renamed Elsewhere"));
            ASSERT_TRUE(other.SaveFiles(data).ok);
        }

        prompts.asked.clear();
        prompts.answers = {c.answer, prompts::Answer::Yes};  // then: close without saving
        QPointer<CMainFrame> frame = app->MainFrame();
        MenuItems().at("&File/E&xit")->trigger();
        ASSERT_TRUE(apptest::PumpUntil([&] { return frame.isNull(); })) << "the program ends";
        app.reset();
        ASSERT_FALSE(prompts.asked.empty());
        EXPECT_EQ(prompts.asked[0].text, "Another program saved changes to the portfolio after this window read it:\n"
                                         "    the account Renamed Elsewhere (renamed from Brokerage)\n"
                                         "Save this window's portfolio over them? Those changes would be lost.");
        ASSERT_EQ(prompts.asked.size(), c.then ? 2u : 1u) << prompts.LastText().toStdString();
        if (c.then) {  // the user chose not to save: no failure is claimed
            EXPECT_EQ(prompts.asked[1].text, c.then);
        }
        portfolio::PortfolioModel saved;
        saved.Load(data);
        ASSERT_FALSE(saved.Accounts().empty());
        EXPECT_EQ(saved.Accounts()[0].Name(), c.account);
        const int at = saved.FindPosition(zzz);
        ASSERT_GE(at, 0);
        EXPECT_EQ(saved.Positions()[size_t(at)].alertFlags[5], c.newsAlert);

        // Reset for the next case: the alert is set again by its own window.
        saved.Positions()[size_t(at)].alertFlags[5] = 0;
        saved.Accounts()[0].SetName(QStringLiteral("Brokerage"));
        ASSERT_TRUE(saved.SaveFiles(data).ok);
    }
}

} // namespace portfolio_menu_app_test

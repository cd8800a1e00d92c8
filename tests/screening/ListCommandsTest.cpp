// Preset screens, the Sort dialog and ticker lists driven in a company list window.
#include "appservices/core/PryxAppBase.h"
#include "companydb/core/CompanySort.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CompanyListServices.h"
#include "tests/common/ListWindowHost.h"
#include "platform/core/Help.h"
#include "platform/core/Missing.h"
#include "platform/core/Profile.h"
#include "platform/ui/GridPrinting.h"
#include "platform/ui/HelpPopups.h"
#include "platform/ui/QtPrompts.h"
#include "screening/core/TickerListFile.h"
#include "screening/ui/CSortDlg.h"
#include "screening/ui/ScreeningCommands.h"
#include "screening/ui/TickerListCommands.h"
#include "tests/common/TestUtil.h"
#include "tests/screening/ScreeningFixtures.h"
#include "tests/common/CompanyFixtures.h"
#include "tests/common/ScriptedPrompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QTest>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QWhatsThis>
#include <gtest/gtest.h>

namespace list_commands_test {

namespace {

// Drives company list windows over a six-record table that SetUp writes to a temporary folder, and
// checks the result of each command. A test opens a window with Open, sends command ids or calls
// dialog handlers directly, then reads back row names, window titles, message text, saved files
// and the sort state. Sort state, current screen name, screen runner and prompt service are
// global: the fixture resets the first three around each test, while a test that installs its own
// prompts puts the earlier ones back. The table must be on disk before a window opens, because the
// window loads it from the data folder.
class ListCommands : public ::testing::Test {
protected:
    // Prepares the globals first and the company file last. The final ASSERT is fatal, so if the
    // table can't be saved the test body doesn't run against an empty folder.
    void SetUp() override
    {
        // Kept so TearDown can put back whatever sort was current; each test then starts from a
        // default SortState, and an order or direction it finds comes from its own actions.
        saved = CurrentSortState();
        CurrentSortState() = SortState{};
        app.Settings().dataFolder = dir.path();
        app.Settings().listFolder = dir.path();
        app.m_ShowMaximized = 0;
        // The Sort dialog stores its keys in the user profile, so the profile is moved into the
        // temporary folder and vanishes with it.
        Profile::SetUserFile(QDir(dir.path()).filePath("profile.ini"));
        ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
        // Opening a window applies the current screen name through this function. It is static to
        // the view class, so TearDown has to clear it again.
        CQLView::SetScreenRunner(&screening::ApplyScreenByName);

        CompanyTable companies;
        // The values sit on the edges the tests need. Delta's 1000 is the lowest Mid Cap value,
        // Bravo's 999 falls just short, and alpha's 5000 is already Large Cap. Echo's rank of
        // -9999 counts as missing, and Industry has a fitting market cap but the domicile I1,
        // which keeps it out of the cap screens.
        struct Row { const char* name; int32_t id; int16_t rank; float cap; const char* domicile; };
        for (const Row& r : {Row{"Delta", 40, 2, 1000, "US"}, Row{"alpha", 10, 1, 5000, "US"}, Row{"Echo", 50, -9999, 3000, "US"},
                             Row{"Bravo", 20, 2, 999, "US"}, Row{"Charlie", 30, 1, 1500, "GB"}, Row{"Industry", 60, 3, 2000, "I1"}}) {
            CompanyRecord c = fixtures::Company(r.name, r.name, r.id);
            c.tevrantRank = r.rank;
            c.marketCap = r.cap;
            // Copies exactly two characters and adds no terminator; whatever follows them in the
            // field stays as the fixture record had it.
            std::strncpy(c.domicileCode, r.domicile, 2);
            testutil::Append(companies, c);
        }
        ASSERT_TRUE(companies.SaveFile(QDir(dir.path()).filePath("static.kwd")));
    }
    // Closes the windows while the runner and the data folder still exist, then puts the globals
    // back. The sort state is restored last, so nothing done while closing can leak into the next
    // test.
    void TearDown() override
    {
        for (CQLChildFrame* f : frames)
            f->close();
        CQLView::SetScreenRunner(nullptr);
        ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
        CurrentSortState() = saved;
    }

    // Opens a window on a ticker list file, or on the current screen when the path is empty, and
    // attaches the list commands before handing out the view. It uses EXPECT because a fatal
    // ASSERT can't be used in a function that returns a value.
    CQLView& Open(const QString& listPath = {})
    {
        CQLChildFrame* frame = lists.Open(listPath);
        EXPECT_NE(frame, nullptr);
        frames.push_back(frame);
        screening::AttachListCommands(*frame->view);
        return *frame->view;
    }

    QString Path(const char* name) const { return QDir(dir.path()).filePath(QString::fromLatin1(name)); }

    // Rows count from 1, and names are read in the order shown, so one comparison checks both
    // which companies passed and how they are sorted.
    static QStringList Names(CQLView& view)
    {
        QStringList names;
        for (int row = 1; row <= view.VisibleCount(); ++row)
            names << CompanyRecord::Text(view.RecordAtRow(row)->name);
        return names;
    }

    // The file is closed when f leaves scope, so the bytes are on disk before a test opens it. A
    // failed ASSERT leaves only this helper; the calling test carries on.
    static void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    SortState saved;
    CPryxAppBase app;
    QTemporaryDir dir;
    // Declared after the application object and the folder, so it is destroyed before them and the
    // window host never outlives either.
    ListWindowHost lists;
    // The windows opened by this test, kept only so TearDown can close them.
    std::vector<CQLChildFrame*> frames;
};

TEST_F(ListCommands, ScreenNamesAndPresetCommandsShowTheirScreens)
{
    // Lower case on purpose: the screen is found whatever the case of its name.
    ListServices().SetCurrentScreenName(QStringLiteral("mid cap"));
    CQLView& view = Open();
    // mid(1) drops alpha from the list, leaving Charlie (1500), Delta (1000) and Echo (3000).
    // Bravo at 999 and alpha at 5000 lie outside the bounds, and Industry is a composite.
    EXPECT_EQ(Names(view), (QStringList{"alpha", "Charlie", "Delta", "Echo"}.mid(1)));
    EXPECT_EQ(view.Frame()->MessageText(), "3 Records");

    prompts::ScriptedPrompts prompts;
    ASSERT_TRUE(view.OnCmdMsg(35560));  // Large Cap
    EXPECT_EQ(view.Frame()->windowTitle(), "Large Cap");
    EXPECT_EQ(Names(view), (QStringList{"alpha"}));
    ASSERT_TRUE(view.OnCmdMsg(35561));
    EXPECT_EQ(view.Frame()->windowTitle(), "Mid Cap");
    EXPECT_EQ(ListServices().CurrentScreenName(), "mid cap");  // commands leave the name alone
    // This command brings back all six records, the Industry composite included.
    ASSERT_TRUE(view.OnCmdMsg(35531));
    EXPECT_EQ(view.VisibleCount(), 6);
    // The scripted prompts record whatever the user would be asked, so an empty record means no
    // preset command showed a message.
    EXPECT_TRUE(prompts.asked.empty());

    // A name that is no screen falls back to the full database.
    ListServices().SetCurrentScreenName(QStringLiteral("Nothing Like It"));
    CQLView& other = Open();
    EXPECT_EQ(other.VisibleCount(), 6);
    // The fallback also rewrites the stored name, so the unknown one isn't tried again by the next
    // window.
    EXPECT_EQ(ListServices().CurrentScreenName(), "Full Database");
}

// A Quick Filter screen retitles the window only; printed or previewed, its pages are
// headed with that title, not with the screen the window opened on.
TEST_F(ListCommands, APresetScreensPagesAreHeadedWithItsName)
{
    CQLView& view = Open();
    prompts::ScriptedPrompts prompts;
    ASSERT_TRUE(view.OnCmdMsg(35560));  // Large Cap
    ASSERT_EQ(view.Frame()->windowTitle(), "Large Cap");

    QString previewed;
    // Set up before the command that opens the preview, because the title has to be read while the
    // dialog is up; reject then closes it and lets the command return.
    testutil::DriveDialog<QPrintPreviewDialog>("the print preview", [&](QPrintPreviewDialog* dlg) {
        previewed = view.PrintPageHeader().title;
        dlg->reject();
    });
    ASSERT_TRUE(view.OnCmdMsg(CQLView::kCmdPrintPreview));
    EXPECT_EQ(previewed.toStdString(), "Large Cap");

    ASSERT_TRUE(view.OnCmdMsg(35561));  // Mid Cap
    QString printed;
    // Stands in for the printer: it notes the job name and sends the pages to a PDF in the
    // temporary folder.
    gridprint::SetDeviceProvider([&](QWidget*, const QString& job) -> std::unique_ptr<QPagedPaintDevice> {
        printed = job;
        return std::make_unique<QPdfWriter>(Path("list.pdf"));
    });
    EXPECT_TRUE(view.OnFilePrint());
    // The provider refers to locals of this test, so it must be removed before they go out of
    // scope.
    gridprint::SetDeviceProvider({});
    EXPECT_EQ(printed.toStdString(), "Mid Cap");
    EXPECT_EQ(view.PrintPageHeader().title.toStdString(), "Mid Cap");
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(ListCommands, QuickFilterMenuHoldsEveryPresetCommandOnce)
{
    std::vector<int> ids;
    // Held in a std::function because the lambda calls itself for nested popups. Entries with id 0
    // carry no command and are passed over.
    std::function<void(const std::vector<MenuItem>&)> walk = [&](const std::vector<MenuItem>& items) {
        for (const MenuItem& item : items) {
            if (item.IsPopup())
                walk(item.items);
            else if (item.id)
                ids.push_back(item.id);
        }
    };
    walk(screening::QuickFilterMenu());
    EXPECT_EQ(ids.size(), 145u);
    // std::unique compares neighbours only, so the ids must be sorted first; it returns the end
    // only when no id occurs twice.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    // The menu text is not the screen's name: presets::Match is given "Best Performing Industries
    // - 13 Weeks", with a space after the dash.
    EXPECT_EQ(screening::QuickFilterMenu()[0].items[10].text, "Best Performing Industries -13 Weeks");
}

TEST_F(ListCommands, SortDialogSortsByThreeKeysAndRemembersThem)
{
    CQLView& view = Open();
    {
        // The inner scope destroys this dialog before a second one is opened, so the second can
        // know the choices only from what OnOK stored.
        CSortDlg dlg(view);
        QComboBox* key1 = dlg.keys[0];
        const int rankItem = key1->findText(QStringLiteral("Tevrant Rank"));
        // Rejects both -1, when the text isn't found, and 0, which is the "< None >" entry.
        ASSERT_GT(rankItem, 0);
        EXPECT_EQ(key1->itemText(0), " < None >");
        key1->setCurrentIndex(rankItem);
        dlg.ascending[0]->setChecked(true);
        // Entry 0 leaves the second key unset, while the third group's direction is still switched
        // to descending to show that each direction is remembered by itself.
        dlg.keys[1]->setCurrentIndex(0);
        dlg.descending[2]->setChecked(true);
        dlg.OnOK();
    }
    view.UpdateFilteredRows();
    // Rank 1 gives alpha and Charlie, rank 2 Bravo and Delta, rank 3 Industry. Echo has no rank
    // and comes last even though -9999 is the smallest number.
    EXPECT_EQ(Names(view), (QStringList{"alpha", "Charlie", "Bravo", "Delta", "Industry", "Echo"}));
    const Profile& profile = Profile::User();
    // SortDir1 holds 1011 once ascending is checked in the first group, and SortDir3 holds 1016
    // for descending in the third. The default of 0 makes an entry that was never written fail.
    EXPECT_EQ(profile.GetInt("Settings", "SortDir1", 0), 1011);
    EXPECT_EQ(profile.GetInt("Settings", "SortDir3", 0), 1016);
    EXPECT_GT(profile.GetInt("Settings", "SortKey1", 0), 0);
    EXPECT_EQ(CurrentSortState().field, 4);

    CSortDlg again(view);
    EXPECT_EQ(again.keys[0]->currentText(), "Tevrant Rank");
    EXPECT_TRUE(again.ascending[0]->isChecked());
    EXPECT_TRUE(again.descending[2]->isChecked());
}

TEST_F(ListCommands, DoubleClicksSortByHeaderAndOpenTheRowsReport)
{
    CQLView& view = Open();
    int rankColumn = 0;
    // Column numbers start at 1 but columnIds at 0, hence c - 1. Id 4 is the rank, the same number
    // the sort state holds as its field.
    for (int c = 1; c <= view.columnCount; ++c)
        if (view.columnIds[size_t(c - 1)] == 4)
            rankColumn = c;
    ASSERT_GT(rankColumn, 0);
    view.OnHeaderDblClk(0, rankColumn);
    EXPECT_EQ(Names(view).front(), "alpha");
    view.OnHeaderDblClk(0, rankColumn);  // the same header again: descending, missing still last
    // Descending puts Industry's rank 3 first. Echo stays at the end, so missing values are not
    // simply reversed along with the rest.
    EXPECT_EQ(Names(view).front(), "Industry");
    EXPECT_EQ(Names(view).back(), "Echo");
    EXPECT_EQ(CurrentSortState().direction, -1);

    app.m_DocType = 0;
    // Row 0 is the header and sorts; a row below it asks for that company's report. Row 2 is the
    // second company, which is Names(view)[1], and the document type was zeroed just before so the
    // 6 must come from this click.
    view.OnHeaderDblClk(0 + 2, 5);
    EXPECT_EQ(app.m_DocType, 6);
    EXPECT_EQ(app.m_strNextTitle, Names(view)[1]);
}

TEST_F(ListCommands, TickerListsLoadInFileOrderAndSaveTheSelectedRows)
{
    const QString list = Path("three.kwt");
    // 30, 10, 20 is neither id order nor alphabetical order, so the expected rows can only come
    // from the order in the file.
    WriteFile(list, tickerlist::Encode({30, 10, 20}));
    CQLView& view = Open(list);
    EXPECT_EQ(Names(view), (QStringList{"Charlie", "alpha", "Bravo"}));
    EXPECT_EQ(view.Frame()->windowTitle(), "three");
    EXPECT_EQ(CurrentSortState().field, 209);

    // A 9-byte file holds two ids.
    QByteArray nine = tickerlist::Encode({40, 50});
    nine.append('\x7f');
    WriteFile(Path("nine"), nine);
    CQLView& second = Open(Path("nine"));
    EXPECT_EQ(Names(second), (QStringList{"Delta", "Echo"}));
    EXPECT_EQ(second.Frame()->windowTitle(), "nine");

    prompts::ScriptedPrompts prompts;
    // Nothing selected.
    prompts.fileAnswers.push_back(Path("saved.kwt"));
    EXPECT_FALSE(screening::SaveList(view));
    EXPECT_EQ(prompts.LastText(), screening::NoSelectionMessage());
    EXPECT_FALSE(QFile::exists(Path("saved.kwt")));

    // A write that fails leaves the window as it was.
    view.SelectRange({2, 1, 3, view.GetColCount()});
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.kwt"));  // a folder cannot be written over
    prompts.fileAnswers.push_back(Path("taken.kwt"));
    EXPECT_FALSE(screening::SaveList(view));
    EXPECT_EQ(prompts.LastText(), "Unable to save ticker list -  write failure - 002!");
    EXPECT_EQ(view.Frame()->windowTitle(), "three");
    EXPECT_EQ(Names(view), (QStringList{"Charlie", "alpha", "Bravo"}));

    // Rows 2-3 go to the file in row order and become the window's list.
    prompts.fileAnswers.push_back(Path("saved"));
    ASSERT_TRUE(screening::SaveList(view));
    // Rows 2 and 3 are alpha and Bravo, hence ids 10 and 20. The answer was "saved", so the ".kwt"
    // of the file was added by the save.
    EXPECT_EQ(testutil::ReadAll(Path("saved.kwt")), tickerlist::Encode({10, 20}));
    EXPECT_EQ(view.Frame()->windowTitle(), "saved");
    EXPECT_EQ(view.VisibleCount(), 2);
    EXPECT_EQ(prompts.fileRequests.back().caption, "Save Custom Ticker List");

    // Cells that are not whole rows.
    view.ClearSelection();
    // Covers both remaining rows but only columns 2 and 3, so the save is refused with a different
    // message from the one for an empty selection.
    view.SelectRange({1, 2, 2, 3});
    prompts.fileAnswers.push_back(Path("cells.kwt"));
    EXPECT_FALSE(screening::SaveList(view));
    EXPECT_EQ(prompts.LastText(), screening::NotWholeRowsMessage());
}

// In the save dialog, a name typed without ".kwt" that names another list asks before
// that list is replaced; "No" goes back to the dialog.
TEST_F(ListCommands, SavingAListAsksBeforeReplacingAnotherListTypedWithoutItsExtension)
{
    WriteFile(Path("other.kwt"), tickerlist::Encode({40, 50}));
    CQLView& full = Open();
    full.SelectRange({1, 1, 2, full.GetColCount()});
    // The real Qt dialogs are needed here, since the question comes from within the file dialog.
    // The object is local, so the earlier service must be installed again before the test ends.
    prompts::QtPrompts dialogs;
    prompts::PromptService* previous = prompts::Install(&dialogs);

    QString question;
    // The handlers are nested in the order the dialogs appear: the name is typed, the question is
    // answered "No", and the save dialog that comes back is cancelled. They must be in place
    // before the command, which returns only after the last dialog closes.
    testutil::TypeFileName("the save dialog", dir.path(), "other", {}, [&] {
        testutil::AnswerMessage("the replace question", "&No", &question, [] {
            testutil::DriveDialog<QFileDialog>("the save dialog again", [](QFileDialog* dialog) { dialog->reject(); });
        });
    });
    // True means the command was handled, not that a file was written: this save was cancelled and
    // still returns true.
    EXPECT_TRUE(full.OnCmdMsg(screening::kCmdSaveList));
    EXPECT_EQ(question, "other.kwt already exists.\nDo you want to replace it?");
    EXPECT_EQ(testutil::ReadAll(Path("other.kwt")), tickerlist::Encode({40, 50}));
    EXPECT_EQ(full.VisibleCount(), 6);

    testutil::TypeFileName("the save dialog", dir.path(), "other", {}, [&] {
        testutil::AnswerMessage("the replace question", "&Yes", &question);
    });
    EXPECT_TRUE(full.OnCmdMsg(screening::kCmdSaveList));
    prompts::Install(previous);
    // The two selected rows replaced the other list.
    const QByteArray saved = testutil::ReadAll(Path("other.kwt"));
    EXPECT_NE(saved, tickerlist::Encode({40, 50}));
    // Encode({1, 2}) serves only for its length, that of any two ids; which companies were in rows
    // 1 and 2 isn't pinned down.
    EXPECT_EQ(saved.size(), tickerlist::Encode({1, 2}).size());
    EXPECT_EQ(full.Frame()->windowTitle(), "other");
}

// A name longer than a file name can be leaves Save greyed out, and the dialog says why;
// shortened again, the note goes.
TEST_F(ListCommands, SavingAListUnderATooLongNameSaysWhySaveIsGreyedOut)
{
    CQLView& full = Open();
    full.SelectRange({1, 1, 2, full.GetColCount()});
    prompts::QtPrompts dialogs;
    prompts::PromptService* previous = prompts::Install(&dialogs);
    // Each flag starts at the value that fails its check below, so a dialog handler that never
    // runs or stops early can't let the test pass.
    bool saveEnabled = true;
    QString note;
    bool noteAfterShortening = true;
    QString noteWithExtension;
    bool saveEnabledWithExtension = true;
    bool openAfterReturn = false;
    testutil::DriveDialog<QFileDialog>("the save dialog", [&](QFileDialog* dialog) {
        dialog->setDirectory(dir.path());
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString(300, QLatin1Char('a')));
        auto* box = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        // The accepting button may be registered as Save or as Open, so the second is taken when
        // the first isn't there.
        QPushButton* save = box->button(QDialogButtonBox::Save) ? box->button(QDialogButtonBox::Save) : box->button(QDialogButtonBox::Open);
        ASSERT_NE(save, nullptr);
        auto* says = dialog->findChild<QLabel*>(QStringLiteral("fileNameTooLong"));
        ASSERT_NE(says, nullptr) << "the dialog has no word on the name";
        // The note may appear with a delay, so the test waits up to five seconds. On a timeout
        // note stays empty and the comparison after the dialog fails.
        if (QTest::qWaitFor([&] { return says->isVisible(); }, 5000))
            note = says->text();
        saveEnabled = save->isEnabled();
        // A name that fits until the save adds ".kwt" to it.
        name->setText(QString(253, QLatin1Char('b')));
        // The earlier note is still visible at this point, so waiting for visibility alone could
        // pick up the old text. 253 characters fit within 255, but with the four of ".kwt" they
        // make 257.
        if (QTest::qWaitFor([&] { return says->isVisible() && says->text() != note; }, 5000))
            noteWithExtension = says->text();
        saveEnabledWithExtension = save->isEnabled();
        // Return in the name box does not save it either.
        QTest::keyClick(name, Qt::Key_Return);
        openAfterReturn = dialog->isVisible();
        name->setText(QStringLiteral("short"));
        // Read without waiting: the note has to go as soon as the text is changed.
        noteAfterShortening = says->isVisible();
        dialog->reject();
    });
    full.OnCmdMsg(screening::kCmdSaveList);
    prompts::Install(previous);
    EXPECT_FALSE(saveEnabled);
    EXPECT_EQ(note, "The name is too long: a file name in this folder can have at most 255 characters, and this one has 300.");
    EXPECT_FALSE(saveEnabledWithExtension);
    EXPECT_TRUE(openAfterReturn);
    EXPECT_EQ(noteWithExtension,
              "The name is too long: a file name in this folder can have at most 255 characters, and this one has 257 with its "
              "extension \".kwt\".");
    EXPECT_FALSE(noteAfterShortening);
}

TEST_F(ListCommands, TickerListEditorChangesTheListOnlyOnOk)
{
    ListServices().SetCurrentScreenName(QStringLiteral("Mid Cap"));
    CQLView& view = Open();
    ASSERT_EQ(view.VisibleCount(), 3);
    CEditTickerList dlg(view);
    // The editor lists all six records of the table, not just the three that the Mid Cap screen
    // shows.
    EXPECT_EQ(dlg.includedList->count(), 6);
    EXPECT_EQ(dlg.listName->text(), "Mid Cap");
    dlg.OnRemoveAll();
    EXPECT_EQ(dlg.stockCount->text(), "0");
    EXPECT_FALSE(dlg.removeButton->isEnabled());
    // Sets the selection of every item, so it clears any earlier one as well as picking Delta and
    // Bravo.
    for (int i = 0; i < dlg.excludedList->count(); ++i) {
        const QString name = dlg.excludedList->item(i)->text();
        dlg.excludedList->item(i)->setSelected(name == "Delta" || name == "Bravo");
    }
    dlg.OnAdd();
    EXPECT_EQ(dlg.stockCount->text(), "2");
    // The window still shows its three rows: until OK, moves between the two lists stay within the
    // dialog.
    EXPECT_EQ(view.VisibleCount(), 3);

    prompts::ScriptedPrompts prompts;
    prompts.fileAnswers.push_back(Path("edited.kwt"));
    dlg.OnSave();
    EXPECT_EQ(testutil::ReadAll(Path("edited.kwt")), tickerlist::Encode({20, 40}));  // alphabetical

    // OK keeps the screen (Bravo's market cap is below the Mid Cap bounds), puts the
    // records in company id order and sorts by it.
    CurrentSortState().field = 1;
    dlg.OnOK();
    // Both companies are now in the list, but Bravo's 999 fails the screen and Delta's 1000
    // passes. The sort field was set to 1 just before OK, so the 209 below shows that OK changed
    // it.
    EXPECT_EQ(Names(view), (QStringList{"Delta"}));
    EXPECT_EQ(CurrentSortState().field, 209);
    // Runs over the whole table, hidden records too. The strict comparison also rules out the same
    // company appearing twice.
    for (int i = 1; i < view.table.RecordCount(); ++i)
        EXPECT_LT(view.table.Record(i - 1).id, view.table.Record(i).id);
    EXPECT_EQ(view.Frame()->MessageText(), "1 Records");
}

TEST_F(ListCommands, SortAndTickerListDialogsShowPopUpHelp)
{
    CQLView& view = Open();
    app.Settings().installFolder = Path("install");
    QDir().mkpath(Path("install/Docs"));
    // Each topic number belongs to one control of the dialogs. None is given for the third
    // descending button, so that one must show the standard text for missing help.
    WriteFile(Path("install/Docs/pryx3.txt"), ".topic 0x81200401\nThe first key.\n"
                                              ".topic 0x8182046E\nAdds every company.\n"
                                              ".topic 0x81B2049A\nThe companies of the list.\n");
    std::vector<std::pair<QWidget*, QString>> shown;
    HelpPopups::Observer previous = HelpPopups::SetObserver([&](QWidget* w, const QString& text) { shown.emplace_back(w, text); });
    // sendEvent delivers the event before it returns, so the observer has run by then. Hiding the
    // text keeps one popup from staying open over the next control.
    const auto rightClick = [](QWidget* w) {
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), QPoint(2, 2));
        QApplication::sendEvent(w, &click);
        QWhatsThis::hideText();
    };
    const auto f1 = [](QWidget* w) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(w, &key);
        QWhatsThis::hideText();
    };
    {
        CSortDlg sort(view);
        f1(sort.keys[0]);
        rightClick(sort.descending[2]);
    }
    {
        CEditTickerList editor(view);
        rightClick(editor.addAllButton);
        // A right click inside the list lands on its viewport.
        rightClick(editor.includedList->viewport());
    }
    // The observer writes to a local vector, so it must be gone before the test returns.
    HelpPopups::SetObserver(previous);

    // Fatal, because the lines below index all four entries.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].second, "The first key.");
    EXPECT_EQ(shown[1].second, help::kNoPopupText);
    EXPECT_EQ(shown[2].second, "Adds every company.");
    EXPECT_EQ(shown[3].second, "The companies of the list.");
}

} // namespace

} // namespace list_commands_test

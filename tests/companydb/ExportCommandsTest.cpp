// The company list's export and dataset commands, driven as a user would: the Export
// Options dialog, the save prompt, the Archive Data / Load Archive dialog.
#include "appservices/core/PryxAppBase.h"
#include "companydb/core/CompanyExport.h"
#include "companydb/core/CompanySort.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/core/DatasetArchive.h"
#include "companydb/ui/CArchiveData.h"
#include "companydb/ui/CExport.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CompanyListServices.h"
#include "tests/common/ListWindowHost.h"
#include "platform/core/Help.h"
#include "platform/core/Missing.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/ui/HelpPopups.h"
#include "platform/ui/MyStatusBar.h"
#include "platform/ui/StatusProgress.h"
#include "tests/common/TestUtil.h"
#include "userfields/core/UserFieldDefinition.h"
#include "tests/common/CompanyFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QDateTime>
#include <QTest>
#include <QPointer>
#include <QWhatsThis>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace export_commands_test {

namespace {

// Builds a record from three values. The ticker follows from the id, so id 3 gives "T3", and both
// flags are set to 1. A price of -9999 marks a missing one: it leaves the spreadsheet export as an
// empty field.
CompanyRecord MakeRecord(int32_t id, const char* name, float price)
{
    CompanyRecord r;
    // Clears the whole record first, so that the fields not set below are zero. Done after the
    // assignments it would wipe them.
    std::memset(&r, 0, sizeof r);
    CompanyRecord::SetText(r.name, QString::fromLatin1(name));
    CompanyRecord::SetText(r.ticker, QStringLiteral("T%1").arg(id));
    r.id = id;
    r.lastPrice = price;
    r.passing = 1;
    r.included = 1;
    return r;
}

// Splits CSV text (RFC 4180: quoted fields, doubled quotes) into lines of fields.
std::vector<QStringList> ReadCsv(const QString& text)
{
    // A line is added to the result just when its CR is met. Text after the last line end is
    // therefore dropped, and an export without a final CRLF comes back one line short. Empty text
    // gives no lines.
    std::vector<QStringList> lines;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes, commas and line ends are plain data, so this state is tested before the
        // separators.
        if (quoted) {
            // A doubled quote stands for one quote character. The field "Acme, ""The"" Company" is
            // read as Acme, "The" Company: the comma is kept, each pair adds one quote, and the
            // extra ++i steps over the second of the pair. A single quote ends the quoted part.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += c, ++i;
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields << field;
            field.clear();
        } else if (c == '\r') {
            fields << field;
            lines.push_back(fields);
            fields.clear();
            field.clear();
            // Lines must end with CR and LF together: the character after the CR is skipped
            // without being looked at, and the loop's own step then reaches the next line.
            ++i; // the LF
        } else {
            field += c;
        }
    }
    return lines;
}

// Gives each test its own application object, temporary folder and data file of three companies.
// Members are destroyed in reverse order, so the list windows' host goes before the temporary
// folder and the application object. A test that wants other data must write it before it calls
// Open.
struct ExportFixture : ::testing::Test {
    CPryxAppBase app;
    QTemporaryDir dir;
    ListWindowHost lists;
    QString data;

    void SetUp() override
    {
        // The data folder lies one level below the temporary folder, which leaves room beside it
        // for exports, the profile and archives. The archive commands refuse the data folder
        // itself, so the tests need a place outside it.
        data = dir.filePath("data");
        QDir().mkpath(data);
        app.Settings().dataFolder = data;
        app.m_ShowMaximized = 0;
        app.SetWindowOpener([](int) {});
        // The dialogs write their choices to the user profile. A file in the temporary folder
        // keeps these from reaching the next test or the profile of whoever runs the tests.
        Profile::SetUserFile(dir.filePath("profile.ini"));
        ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
        // The screen name and the sort state are shared by the whole process, so what an earlier
        // test left there is reset. Tests below rely on row 1 being Acme and row 3 being Cobalt.
        CurrentSortState() = SortState();
        lists.Resize(900, 600);
        CompanyTable table;
        // The comma and the quotes in this name force the CSV writer to quote the field and double
        // the quotes, and the price shows the number format.
        testutil::Append(table, MakeRecord(1, "Acme, \"The\" Company", 12.5f));
        testutil::Append(table, MakeRecord(2, "Birch", 30));
        testutil::Append(table, MakeRecord(3, "Cobalt", -9999.0f));
        // A fatal failure in SetUp keeps the test body from running, so no test starts without its
        // data file.
        ASSERT_TRUE(table.SaveFile(data + "/static.kwd").ok);
    }

    // Opens a further list window with each call and returns its view, or null when no window came
    // up. Callers check for null before they use the view.
    CQLView* Open()
    {
        CQLChildFrame* frame = lists.Open();
        return frame ? frame->view : nullptr;
    }

    // Runs an export command with the options dialog set by `set`, then OK.
    void RunExport(CQLView& view, int command, std::function<void(CExport*)> set)
    {
        // The driver is set up before the command is sent, because the dialog runs inside OnCmdMsg
        // and the call returns after the dialog is done. File names and answers for later prompts
        // must likewise be queued before RunExport is called.
        testutil::DriveDialog<CExport>("Export Options", [set](CExport* d) {
            set(d);
            d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        // A fatal assertion leaves just this helper. The calling test goes on, so its own checks
        // must still hold the result to account.
        ASSERT_TRUE(view.OnCmdMsg(command));
    }
};

} // namespace

TEST_F(ExportFixture, SpreadsheetToCsvReadsBackWithACsvReader)
{
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    // The first columnCount entries of columnIds are the columns in use. Cutting the list to three
    // also avoids the question asked about a very wide export. The captions are set again after
    // the ids change, as the headings belong to the new columns.
    view->columnCount = 3; // name, ticker, price
    view->columnIds[0] = 1;
    view->columnIds[1] = 2;
    view->columnIds[2] = 6;
    view->CaptionColumns();
    prompts::ScriptedPrompts prompts;
    const QString out = dir.filePath("list");
    prompts.fileAnswers.push_back(out);
    RunExport(*view, exportcommands::kCmdExportSpreadsheet, [](CExport* d) {
        d->commaButton->click();
        d->allButton->click();
        d->headingsBox->setChecked(true);
    });
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString(); // 3 columns: no question
    ASSERT_EQ(prompts.fileRequests.size(), 1u);
    const QByteArray bytes = testutil::ReadAll(out + ".csv"); // the default extension was added
    const auto lines = ReadCsv(QString::fromLatin1(bytes));
    // One line of headings and three companies make four lines, so lines[1] is Acme and lines[3]
    // is Cobalt.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].size(), 3);
    EXPECT_EQ(lines[1], QStringList({"Acme, \"The\" Company", "T1", "12.5000"}));
    EXPECT_EQ(lines[3], QStringList({"Cobalt", "T3", ""}));
    // The choices stay in the profile.
    EXPECT_EQ(Profile::User().GetInt("Export", "Delimiter", 1), 0);
    // The fallback passed to GetInt is 1 while 0 is expected, so a key that was never written
    // fails the check instead of passing by chance.
    EXPECT_EQ(Profile::User().GetInt("Export", "ExportAll", 1), 0);
}

TEST_F(ExportFixture, AnExportOnAFullDiskKeepsTheOldFileAndSaysWhy)
{
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    view->columnCount = 3;
    view->columnIds[0] = 1;
    view->columnIds[1] = 2;
    view->columnIds[2] = 6;
    view->CaptionColumns();
    prompts::ScriptedPrompts prompts;
    const QString out = dir.filePath("list.csv");
    // The old content is 17 bytes, longer than the limit of 10 set below. A file that was cut or
    // partly rewritten would differ from it.
    ASSERT_TRUE(testutil::WriteAll(out, "an earlier export"));
    prompts.fileAnswers.push_back(out);
    {
        // Writes beyond 10 bytes fail with EFBIG while this object lives, which stands in for a
        // full disk. The inner block ends its life before the results are read.
        testutil::FileSizeLimit full(10);
        RunExport(*view, exportcommands::kCmdExportSpreadsheet, [](CExport* d) {
            d->commaButton->click();
            d->allButton->click();
        });
    }
    EXPECT_EQ(prompts.LastText().toStdString(), QString("Cannot open export file\nUnable to write %1\n%2")
                                                    .arg(QDir::toNativeSeparators(out), QString::fromLocal8Bit(std::strerror(EFBIG)))
                                                    .toStdString());
    EXPECT_EQ(testutil::ReadAll(out), "an earlier export");
}

TEST_F(ExportFixture, SelectedOnlyWithoutSelectionAndTheColumnQuestion)
{
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    prompts::ScriptedPrompts prompts;
    // 289 columns: the question, and No writes nothing.
    prompts.answers.push_back(prompts::Answer::No);
    // The dialog is accepted as it comes up, with the full set of columns still in place. The
    // question comes before the save prompt, so after No there must be no file request at all.
    RunExport(*view, exportcommands::kCmdExportSpreadsheet, [](CExport*) {});
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, QString::asprintf(companyexport::kManyColumnsMessage, 289));
    EXPECT_TRUE(prompts.fileRequests.empty());

    // Monthly prices with Selected Only and nothing selected: the message, no file asked.
    view->ClearSelection();
    // No file name is queued here: the empty selection has to be noticed before the save prompt.
    RunExport(*view, exportcommands::kCmdExportMonthly, [](CExport* d) { d->selectedButton->click(); });
    EXPECT_EQ(prompts.LastText(), companyexport::kNoSelectionMessage);
    EXPECT_TRUE(prompts.fileRequests.empty());

    // Two selected rows: their lines, in the selection's order.
    std::vector<int32_t> ids{1};
    // The price index names a single company, id 1, its bytes written as they lie in memory.
    // Cobalt has id 3 and is not in it, yet its line must still appear in the export below.
    ASSERT_TRUE(testutil::WriteAll(data + "/ts.kwx", QByteArray(4, '\0') + QByteArray(reinterpret_cast<const char*>(ids.data()), 4)));
    ASSERT_TRUE(testutil::WriteAll(data + "/ts.kwd", QByteArray(492, '\0')));
    // Row 3 is selected before row 1, and the second call adds to the first. The file must follow
    // that order, Cobalt and then Acme, which table order would turn round.
    view->SelectRange({3, 1, 3, view->columnCount});
    view->SelectRange({1, 1, 1, view->columnCount});
    prompts.fileAnswers.push_back(dir.filePath("monthly.csv"));
    RunExport(*view, exportcommands::kCmdExportMonthly, [](CExport* d) { d->selectedButton->click(); d->commaButton->click(); });
    const auto lines = ReadCsv(QString::fromLatin1(testutil::ReadAll(dir.filePath("monthly.csv"))));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1][0], "Cobalt");
    EXPECT_EQ(lines[2][0], "Acme, \"The\" Company");
    EXPECT_EQ(lines[2].size(), 123);
}

TEST_F(ExportFixture, ArchiveThenLoadReloadsTheList)
{
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->VisibleCount(), 3);
    const QByteArray original = testutil::ReadAll(data + "/static.kwd");
    prompts::ScriptedPrompts prompts;
    // The progress shows in the window's status bar, with its text, and goes at the end.
    std::vector<std::pair<int, int>> steps;
    QStringList texts;
    MyStatusBar* bar = view->Frame()->StatusBar();
    ASSERT_NE(bar, nullptr);
    // The observer is shared by the process and this one refers to local variables, so the
    // previous one is kept and put back before the test ends. A position of zero or more is a step
    // under way, during which the bar must exist; -1 with range 0 reports the end.
    StatusProgress::Observer previous = StatusProgress::SetObserver([&](const QString& text, int position, int range) {
        steps.emplace_back(position, range);
        if (!texts.contains(text))
            texts << text;
        if (position >= 0) {
            EXPECT_NE(bar->findChild<QProgressBar*>(), nullptr);
        }
    });
    // Checks one complete run: it starts at 0 of 100, ends with the closing report and leaves no
    // progress bar behind. The steps are then cleared so that the next command is judged by its
    // own reports; the texts are kept.
    auto wholeRun = [&] {
        ASSERT_GE(steps.size(), 2u);
        EXPECT_EQ(steps.front(), std::make_pair(0, 100));
        EXPECT_EQ(steps.back(), std::make_pair(-1, 0));
        EXPECT_EQ(bar->findChild<QProgressBar*>(), nullptr);
        steps.clear();
    };
    const QString archive = dir.filePath("saved");
    testutil::DriveDialog<CArchiveData>("Archive Data", [archive](CArchiveData* d) {
        EXPECT_EQ(d->windowTitle(), "Archive Data");
        d->folderEdit->setText(archive);
        d->accept();
    });
    ASSERT_TRUE(view->OnCmdMsg(exportcommands::kCmdArchiveDataset));
    EXPECT_EQ(prompts.LastText(), dataset::kArchiveDone);
    wholeRun();
    EXPECT_TRUE(texts.contains("Compressing files ..."));

    // The data change; then the data folder itself is refused, and the archive loads.
    CompanyTable one;
    testutil::Append(one, MakeRecord(9, "Zinc", 1));
    // The data file now holds one company in place of three, so the checks at the end can succeed
    // only if the load really brought the archived file back.
    ASSERT_TRUE(one.SaveFile(data + "/static.kwd").ok);
    int dialogs = 0;
    // The trailing slash makes the first path differ as text from the data folder, though it is
    // the same folder. It must be refused all the same.
    const QString folders[2] = {data + "/", archive};
    // A std::function is used so that the lambda can call itself. The first dialog raises the
    // counter to 1 and sets up the driver for the second; the second raises it to 2 and stops
    // there. The captures are references, so these variables must outlive the command.
    std::function<void()> drive = [&] {
        testutil::DriveDialog<CArchiveData>("Load Archive", [&](CArchiveData* d) {
            EXPECT_EQ(d->windowTitle(), "Load Archive");
            d->folderEdit->setText(folders[dialogs++]);
            d->accept();
            if (dialogs == 1)
                drive(); // the data folder is refused and the dialog comes again
        });
    };
    drive();
    ASSERT_TRUE(view->OnCmdMsg(exportcommands::kCmdLoadDataset));
    EXPECT_EQ(dialogs, 2);
    ASSERT_GE(prompts.asked.size(), 2u);
    // The refusal has to come just before the final message, which shows that the second folder
    // loaded without any further prompt.
    EXPECT_EQ(prompts.asked[prompts.asked.size() - 2].text, dataset::kChooseOtherFolder);
    EXPECT_EQ(prompts.LastText(), dataset::kLoadDone);
    wholeRun();
    EXPECT_TRUE(texts.contains("Uncompressing files ..."));
    // Put back while the captured locals still exist.
    StatusProgress::SetObserver(previous);
    EXPECT_EQ(testutil::ReadAll(data + "/static.kwd"), original);
    EXPECT_EQ(view->VisibleCount(), 3);
    EXPECT_EQ(view->Frame()->windowTitle(), "Full Database");
}

// Load Dataset computes the user-defined columns of every open list again, also when no
// latest prices are taken.
TEST_F(ExportFixture, LoadDatasetComputesTheUserDefinedColumnsOfEveryList)
{
    // The definitions are written before any list opens. The first one fills userValues[0], the
    // slot read below.
    UserFieldDefinitions defs = userfieldfile::Defaults();
    defs[0].SetName(QStringLiteral("Twice"));
    defs[0].SetFormula(QStringLiteral("Stock Price * 2"));
    ASSERT_TRUE(userfieldfile::Write(userfieldfile::WorkingCopyPath(data), defs));
    CQLView* first = Open();
    CQLView* second = Open();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Collects the first user value of each row, rows counting from 1, and sorts them so that the
    // order of rows in a window does not matter.
    const auto computed = [](CQLView* view) {
        std::vector<float> values;
        for (int row = 1; row <= view->VisibleCount(); ++row)
            values.push_back(view->RecordAtRow(row)->userValues[0]);
        std::sort(values.begin(), values.end());
        return values;
    };
    // Opened without intraday files, the lists keep the values as stored (none here).
    const std::vector<float> expected{MISSING_VALUE, 25.0f, 60.0f};
    // Guards the test itself: had the lists held the computed values already, the checks after the
    // load would prove nothing. The prices 12.5 and 30 double to 25 and 60, while the missing
    // price must stay missing and not become -19998.
    ASSERT_NE(computed(first), expected);

    prompts::ScriptedPrompts prompts;
    const QString archive = dir.filePath("saved");
    testutil::DriveDialog<CArchiveData>("Archive Data", [archive](CArchiveData* d) {
        d->folderEdit->setText(archive);
        d->accept();
    });
    ASSERT_TRUE(first->OnCmdMsg(exportcommands::kCmdArchiveDataset));
    testutil::DriveDialog<CArchiveData>("Load Archive", [archive](CArchiveData* d) {
        d->folderEdit->setText(archive);
        d->accept();
    });
    // The command goes to the first window alone, yet the second must show new values too, since
    // both lists rest on the reloaded data.
    ASSERT_TRUE(first->OnCmdMsg(exportcommands::kCmdLoadDataset));
    ASSERT_EQ(prompts.LastText(), dataset::kLoadDone);
    EXPECT_EQ(computed(first), expected);
    EXPECT_EQ(computed(second), expected);
}

// The window's "N Records" stays in its status bar, shown, after every command that puts
// a progress bar there for a while, and after an export.
// Archive Data with no folder, the data folder itself or a folder that cannot be made:
// the reason is said and the dialog stays (or comes back) with what was typed.
TEST_F(ExportFixture, ArchiveDataSaysWhyAFolderIsRefusedAndKeepsTheDialog)
{
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    prompts::ScriptedPrompts prompts;
    // None of the parents of this folder exist. The last check of the test makes sure that the
    // refused attempt did not leave the upper ones behind.
    const QString unmakeable = dir.filePath("no/such/parent");
    const QString failed = QString::fromLatin1(dataset::kArchiveFailed);
    const struct {
        QString typed;
        QString message;
    } cases[] = {
        {"   ", failed + "Please enter the folder to archive the data into."},
        {data, failed + "The data folder itself cannot hold its archive: choose another folder."},
        {unmakeable, failed + "The folder " + unmakeable + " could not be created."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Cleared for each case, so that the comparison below finds exactly one message and it
        // belongs to this case.
        prompts.asked.clear();
        bool cameBack = false;
        testutil::DriveDialog<CArchiveData>("Archive Data", [&](CArchiveData* d) {
            d->folderEdit->setText(c.typed);
            // The driver for the returning dialog is set up before accept, so that it is ready
            // when the refusal brings the dialog back. The text must return as typed, even the
            // three spaces, and the reject then ends the command.
            testutil::DriveDialog<CArchiveData>("Archive Data again", [&](CArchiveData* again) {
                cameBack = true;
                EXPECT_EQ(again->folderEdit->text(), c.typed);
                again->reject();
            });
            d->accept();
        });
        ASSERT_TRUE(view->OnCmdMsg(exportcommands::kCmdArchiveDataset));
        EXPECT_TRUE(cameBack);
        EXPECT_EQ(prompts.Texts(), QStringList{c.message});
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("no")));
}

// Load Dataset proposes the archive Archive Dataset made in its default place, and OK loads
// it; with no archive made yet it proposes nothing rather than the data folder it refuses.
TEST_F(ExportFixture, LoadDatasetProposesTheLatestArchiveAndOkLoadsIt)
{
    app.Settings().intradayPricesDate = QDateTime(QDate(2026, 12, 15), QTime(16, 0)).toSecsSinceEpoch();
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    prompts::ScriptedPrompts prompts;
    // A start value that no dialog would propose. If the dialog never came up, the comparison with
    // an empty text below fails.
    QString proposed = "not shown";
    // Nothing archived yet: no folder is proposed, and OK on the empty box says what to do
    // and shows the dialog again.
    bool shownAgain = false;
    testutil::DriveDialog<CArchiveData>("Load Archive, nothing archived yet", [&](CArchiveData* d) {
        proposed = d->folderEdit->text();
        testutil::DriveDialog<CArchiveData>("Load Archive again after OK on the empty box", [&](CArchiveData* again) {
            shownAgain = true;
            again->reject();
        });
        d->accept();
    });
    ASSERT_TRUE(view->OnCmdMsg(exportcommands::kCmdLoadDataset));
    ASSERT_EQ(proposed.toStdString(), "") << "the data folder, which Load Dataset refuses";
    EXPECT_TRUE(shownAgain);
    EXPECT_EQ(prompts.Texts(), QStringList{dataset::kChooseOtherFolder});

    // Archived where Archive Data proposes, twice on two prices dates: the later is proposed.
    const QByteArray original = testutil::ReadAll(data + "/static.kwd");
    // The proposed folder is named after the prices date and lies in the data folder, so the two
    // rounds make "Dec 14 2026" and "Dec 15 2026".
    for (int day : {14, 15}) {
        app.Settings().intradayPricesDate = QDateTime(QDate(2026, 12, day), QTime(16, 0)).toSecsSinceEpoch();
        testutil::DriveDialog<CArchiveData>("Archive Data as proposed", [](CArchiveData* d) { d->accept(); });
        ASSERT_TRUE(view->OnCmdMsg(exportcommands::kCmdArchiveDataset));
        ASSERT_EQ(prompts.LastText(), dataset::kArchiveDone);
        if (day == 14) {
            // The older archive holds other data, and is older on the disk.
            QFile zip(data + "/Dec 14 2026/archive.zip");
            // The file must be open for its time to be set. Both archives are made within moments
            // of each other, so a full day is taken off the first to make the order by time
            // certain.
            ASSERT_TRUE(zip.open(QIODevice::ReadWrite));
            ASSERT_TRUE(zip.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
        }
    }
    CompanyTable one;
    testutil::Append(one, MakeRecord(9, "Zinc", 1));
    ASSERT_TRUE(one.SaveFile(data + "/static.kwd").ok);
    // Drops the messages of the archive rounds, so that the single text expected below is the one
    // from the load.
    prompts.asked.clear();
    testutil::DriveDialog<CArchiveData>("Load Archive as proposed", [&](CArchiveData* d) {
        proposed = d->folderEdit->text();
        d->accept();
    });
    ASSERT_TRUE(view->OnCmdMsg(exportcommands::kCmdLoadDataset));
    // Compares the folders themselves, as the same folder may be spelled in more than one way.
    EXPECT_TRUE(dataset::SameFolder(proposed, data + "/Dec 15 2026")) << proposed.toStdString();
    EXPECT_EQ(prompts.Texts(), QStringList{dataset::kLoadDone});
    EXPECT_EQ(testutil::ReadAll(data + "/static.kwd"), original);
    EXPECT_EQ(view->VisibleCount(), 3);
}

// While Archive Dataset or Load Dataset works on the list's records, the list window does
// not close; once the command is over it closes again.
TEST_F(ExportFixture, TheListWindowDoesNotCloseWhileADatasetCommandWorks)
{
    // The host is shown because the observer checks that the frame is visible, which a window
    // inside a hidden parent is not.
    lists.Show();
    prompts::ScriptedPrompts prompts;
    const QString archive = dir.filePath("saved");
    const struct {
        const char* what;
        int command;
        const char* progress;
    } cases[] = {
        {"Archive Dataset", exportcommands::kCmdArchiveDataset, "Compressing files ..."},
        {"Load Dataset", exportcommands::kCmdLoadDataset, "Uncompressing files ..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CQLView* view = Open();
        ASSERT_NE(view, nullptr);
        // Becomes null by itself when the frame is deleted, which lets the wait below see the
        // deletion without touching a dead object.
        QPointer<CQLChildFrame> frame = view->Frame();
        int tried = 0;
        // Tries to close once per command, at the first report that carries the command's own text
        // and a real position. The counter comes last in the condition, so it rises just for such
        // reports, and zero afterwards means that the close was never tried.
        const StatusProgress::Observer previous = StatusProgress::SetObserver([&](const QString& text, int position, int) {
            // A close asked for while the command reports its progress.
            if (text != QLatin1String(c.progress) || position < 0 || tried++ > 0)
                return;
            EXPECT_FALSE(frame->close());
            EXPECT_TRUE(frame->isVisible());
            // A refused close must not leave the frame marked as closing, or the later close could
            // not be told from this one.
            EXPECT_EQ(frame->closing.load(), 0);
        });
        testutil::DriveDialog<CArchiveData>(c.what, [archive](CArchiveData* d) {
            d->folderEdit->setText(archive);
            d->accept();
        });
        ASSERT_TRUE(view->OnCmdMsg(c.command));
        StatusProgress::SetObserver(previous);
        EXPECT_GT(tried, 0) << "no progress was reported";
        EXPECT_TRUE(prompts.LastText() == dataset::kArchiveDone || prompts.LastText() == dataset::kLoadDone)
            << prompts.LastText().toStdString();
        ASSERT_TRUE(frame);
        // With the command over, the same call must succeed. The frame is deleted later through
        // the event loop, so the wait runs events for up to 60 seconds.
        EXPECT_TRUE(frame->close());
        EXPECT_TRUE(QTest::qWaitFor([&] { return frame.isNull(); }, 60000));
    }
}

TEST_F(ExportFixture, TheRecordCountStaysShownAfterArchiveExportAndLoad)
{
    lists.Show();
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    view->Frame()->showMaximized();
    QApplication::processEvents();
    prompts::ScriptedPrompts prompts;
    MyStatusBar* bar = view->Frame()->StatusBar();
    ASSERT_NE(bar, nullptr);
    // Pending events run first so that the layout is up to date. The label is found by its text,
    // then checked for visibility and for a width above 40 pixels, since a label squeezed by a
    // leftover progress bar would still hold the right text.
    auto countShown = [&](const char* after) {
        QApplication::processEvents();
        QLabel* shown = nullptr;
        for (QLabel* label : bar->findChildren<QLabel*>())
            if (label->text() == "3 Records")
                shown = label;
        ASSERT_NE(shown, nullptr) << after;
        EXPECT_TRUE(shown->isVisible()) << after;
        EXPECT_GT(shown->width(), 40) << after;
    };
    countShown("opening");

    const QString archive = dir.filePath("saved");
    testutil::DriveDialog<CArchiveData>("Archive Data", [archive](CArchiveData* d) {
        d->folderEdit->setText(archive);
        d->accept();
    });
    ASSERT_TRUE(view->OnCmdMsg(exportcommands::kCmdArchiveDataset));
    ASSERT_EQ(prompts.LastText(), dataset::kArchiveDone);
    countShown("Archive Dataset");

    prompts.fileAnswers.push_back(dir.filePath("list.csv"));
    prompts.answers.push_back(prompts::Answer::Yes);
    view->columnCount = 3;
    RunExport(*view, exportcommands::kCmdExportSpreadsheet, [](CExport* d) { d->allButton->click(); });
    ASSERT_TRUE(QFileInfo::exists(dir.filePath("list.csv")));
    countShown("Export > Spreadsheet");

    testutil::DriveDialog<CArchiveData>("Load Archive", [archive](CArchiveData* d) {
        d->folderEdit->setText(archive);
        d->accept();
    });
    ASSERT_TRUE(view->OnCmdMsg(exportcommands::kCmdLoadDataset));
    ASSERT_EQ(prompts.LastText(), dataset::kLoadDone);
    countShown("Load Dataset");
}

TEST_F(ExportFixture, ControlsShowTheirPopUpHelp)
{
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    app.Settings().installFolder = dir.filePath("install");
    // One topic number is written in hexadecimal and the other in decimal, and both must be found.
    // The tab button has no topic here, so it shows the text for controls without help.
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("install/Docs/pryx3.txt"),
                                   ".topic 0x8221057A\nWrites the column titles as the first line.\n"
                                   ".topic 2177631466\nThe folder of the archive.\n"));
    std::vector<std::pair<QWidget*, QString>> shown;
    HelpPopups::Observer previous = HelpPopups::SetObserver([&](QWidget* w, const QString& text) { shown.emplace_back(w, text); });

    CExport options(companyexport::ExportKind::Spreadsheet, *view);
    // A right click on a control, then F1 on another one.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), QPoint(2, 2));
    // sendEvent delivers at once, so the observer has been called by the time it returns, and the
    // pop-up can be closed on the next line.
    QApplication::sendEvent(options.headingsBox, &click);
    // (A pop-up that is up takes the next key or click to close itself.)
    QWhatsThis::hideText();
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(options.tabButton, &f1);
    QWhatsThis::hideText();
    CArchiveData archive;
    // Deletions put off with deleteLater wait for an event loop, which does not run here. They are
    // carried out by hand so that an old pop-up does not take the next click.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(2, 2), QPoint(2, 2));
    QApplication::sendEvent(archive.folderEdit, &rightClick);
    QWhatsThis::hideText();
    // Put back before the first fatal assertion, which could leave the test while the observer
    // still refers to the local list.
    HelpPopups::SetObserver(previous);

    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], std::make_pair(static_cast<QWidget*>(options.headingsBox), QString("Writes the column titles as the first line.")));
    EXPECT_EQ(shown[1], std::make_pair(static_cast<QWidget*>(options.tabButton), help::kNoPopupText));
    EXPECT_EQ(shown[2].second, "The folder of the archive.");

    // How the dialogs look (for a reviewer's eye).
    if (const QString folder = qEnvironmentVariable("PRYX_SHOTS"); !folder.isEmpty()) {
        // Runs just when PRYX_SHOTS names a folder. It saves pictures and checks nothing.
        options.show();
        options.grab().save(folder + "/export-options.png");
        archive.setWindowTitle("Archive Data");
        archive.folderEdit->setText(data + "/Dec 11 2026");
        archive.show();
        archive.grab().save(folder + "/archive-data.png");
    }
}

TEST_F(ExportFixture, NewcomerExportsArchivesAndLoadsTheSampleData)
{
    // The generator replaces the three companies from SetUp, so it must finish before the list is
    // opened. Seed and date are fixed arguments, and PRYX_BINARY_DIR must point to the build that
    // holds the tool.
    QProcess generator;
    generator.start(qEnvironmentVariable("PRYX_BINARY_DIR") + "/tools/sampledata/pryx-sampledata",
                    {"--out", data, "--seed", "5", "--date", "2026-12-11", "--no-sync"});
    // Also fails when the program could not be started or takes longer than three minutes.
    ASSERT_TRUE(generator.waitForFinished(180000) && generator.exitCode() == 0);
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    const int companies = view->VisibleCount();
    ASSERT_GT(companies, 1000);
    prompts::ScriptedPrompts prompts;

    // The whole list as CSV with its headings, read back by a CSV reader.
    prompts.fileAnswers.push_back(dir.filePath("sample.csv"));
    RunExport(*view, exportcommands::kCmdExportSpreadsheet, [](CExport* d) {
        d->commaButton->click();
        d->allButton->click();
        d->headingsBox->setChecked(true);
    });
    const auto lines = ReadCsv(QString::fromLatin1(testutil::ReadAll(dir.filePath("sample.csv"))));
    // One line of headings is added to the companies. A stray quote or line break in a name would
    // change this count or the field count checked next.
    ASSERT_EQ(int(lines.size()), companies + 1);
    for (const QStringList& line : lines)
        ASSERT_EQ(line.size(), view->columnCount);
    // Finds where the name column, id 1, stands among the columns in use. The search ends at
    // columnCount, as the entries after it are not exported.
    const auto nameColumn = std::find(view->columnIds.begin(), view->columnIds.begin() + view->columnCount, 1);
    ASSERT_NE(nameColumn, view->columnIds.begin() + view->columnCount);
    EXPECT_EQ(lines[1][int(nameColumn - view->columnIds.begin())], CompanyRecord::Text(view->RecordAtRow(1)->name).trimmed());

    // Archive Data at its proposed folder, then Load Archive from there.
    const QByteArray original = testutil::ReadAll(data + "/static.kwd");
    QString archived;
    testutil::DriveDialog<CArchiveData>("Archive Data", [&](CArchiveData* d) {
        // Takes the folder from the dialog, so the check for archive.zip and the load follow
        // whatever was proposed.
        archived = d->folderEdit->text();
        d->accept();
    });
    ASSERT_TRUE(view->OnCmdMsg(exportcommands::kCmdArchiveDataset));
    EXPECT_EQ(prompts.LastText(), dataset::kArchiveDone);
    ASSERT_TRUE(QFileInfo::exists(archived + "/archive.zip")) << archived.toStdString();
    testutil::DriveDialog<CArchiveData>("Load Archive", [&](CArchiveData* d) {
        d->folderEdit->setText(archived);
        d->accept();
    });
    ASSERT_TRUE(view->OnCmdMsg(exportcommands::kCmdLoadDataset));
    EXPECT_EQ(prompts.LastText(), dataset::kLoadDone);
    EXPECT_EQ(testutil::ReadAll(data + "/static.kwd"), original);
    EXPECT_EQ(view->VisibleCount(), companies);
}

TEST_F(ExportFixture, LoadDatasetInAWindowOpenedOnATickerListShowsTheWholeDataset)
{
    prompts::ScriptedPrompts prompts;
    const QString archive = dir.filePath("saved");
    // The archive is made by a direct call, before any window exists, so it holds all three
    // companies whatever list is opened later.
    ASSERT_TRUE(dataset::ArchiveDataset(data, archive).ok);
    // A list naming two of the three companies, opened as its own window.
    const int32_t ids[] = {3, 1};
    const QString list = dir.filePath("Dow Jones Industrials.kwt");
    // The ticker list is just the ids as raw 32-bit values in the machine's byte order. The window
    // takes its caption from the file name.
    ASSERT_TRUE(testutil::WriteAll(list, QByteArray(reinterpret_cast<const char*>(ids), sizeof ids)));
    CQLChildFrame* frame = lists.Open(list);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->windowTitle(), "Dow Jones Industrials");
    ASSERT_EQ(frame->view->VisibleCount(), 2);

    testutil::DriveDialog<CArchiveData>("Load Archive", [archive](CArchiveData* d) {
        d->folderEdit->setText(archive);
        d->accept();
    });
    // The load replaces the two-company list by the full dataset, so the row count goes from 2 to
    // 3 and the caption, the message and the shared screen name must all change with it.
    ASSERT_TRUE(frame->view->OnCmdMsg(exportcommands::kCmdLoadDataset));
    EXPECT_EQ(prompts.LastText(), dataset::kLoadDone);
    QApplication::processEvents();
    // Caption, record count and rows agree on what the window holds.
    EXPECT_EQ(frame->view->VisibleCount(), 3);
    EXPECT_EQ(frame->windowTitle(), "Full Database");
    EXPECT_EQ(frame->MessageText(), "3 Records");
    EXPECT_EQ(ListServices().CurrentScreenName(), "Full Database");
}

} // namespace export_commands_test

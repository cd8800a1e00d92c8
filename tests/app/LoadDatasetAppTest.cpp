// Load Dataset in the running program: the dates of the loaded data reach every open
// company list, its "Prices as of" pane and its annual-return headers.
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/core/DatasetArchive.h"
#include "companydb/ui/CArchiveData.h"
#include "companydb/ui/CExport.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "online/core/OnlineFlags.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/ui/CDocTemplate.h"
#include "screening/core/TickerListFile.h"
#include "tests/common/AppTestSupport.h"
#include "tests/common/CompanyFixtures.h"
#include "tests/common/TestUtil.h"

#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstring>

namespace load_dataset_app_test {

namespace {

QByteArray Stamp(const QDateTime& t)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<qint32>(qint32(t.toSecsSinceEpoch()), bytes.data());
    return bytes;
}

QDateTime At(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// A data folder of three companies whose files carry the given dates: the heads of the
// weekly, daily and intraday files, and the control file's intraday stamp.
void WriteData(const QString& folder, const QDateTime& weekly, const QDateTime& daily, const QDateTime& intraday,
               const QDateTime& controlIntraday)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    CompanyTable table = testutil::NamedCompanies({"Acme", "Birch", "Cobalt"});
    for (int i = 0; i < table.RecordCount(); ++i)
        table.Record(i).lastPrice = 10.0f * float(i + 1);
    const QDir dir(folder);
    ASSERT_TRUE(table.SaveFile(dir.filePath("static.kwd")).ok);
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("static.kwx"), Stamp(weekly)));
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("staticD.kwx"), Stamp(daily)));
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("intraday.kwd"), Stamp(intraday)));
    // Program update, intraday prices, last daily, last weekly and last monthly update.
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("control_2.kwc"),
                                   Stamp(daily) + Stamp(controlIntraday) + Stamp(daily) + Stamp(weekly) + Stamp(weekly)));
}

// A data folder of this year and an archive of a year before; the archive's path.
QString WriteDataAndArchive(const QTemporaryDir& dir)
{
    const int year = QDate::currentDate().year();
    WriteData(dir.filePath("data"), At(year, 1, 2), At(year, 1, 5), At(year, 1, 5, 15, 30), At(year, 1, 5, 15, 30));
    const QString old = dir.filePath("old");
    WriteData(old, At(year - 1, 3, 7), At(year - 1, 3, 13), At(year - 1, 3, 14, 11, 15), At(year - 1, 3, 14, 16, 0));
    const QString archive = dir.filePath("archive");
    EXPECT_TRUE(dataset::ArchiveDataset(old, archive).ok);
    return archive;
}

void LoadDataset(CQLView* view, const QString& archive)
{
    testutil::DriveDialog<CArchiveData>("Load Archive", [archive](CArchiveData* d) {
        d->folderEdit->setText(archive);
        d->accept();
    });
    ASSERT_TRUE(view->OnCmdMsg(exportcommands::kCmdLoadDataset));
}

} // namespace

// Load Dataset from one list: another window opened on a ticker list keeps its title and
// its companies over the new data. With the latest prices asked for and no daily alerts file
// beside the loaded data to merge them with, the loading list's user-defined fields are
// computed over the loaded prices.
TEST(LoadDatasetAppTest, AnotherListKeepsItsCompaniesAndTheUserDefinedFieldsAreComputed)
{
    QTemporaryDir dir;
    const QString archive = WriteDataAndArchive(dir);
    ASSERT_FALSE(HasFailure());
    const QDir data(dir.filePath("data"));
    apptest::WriteProfileFolders(dir.path(), data.path());
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPryxApp> app = apptest::NewApp(apptest::Prompts::Test);
    ASSERT_TRUE(app->InitInstance({}));
    app->MainFrame()->StopDownloadThreads();
    CDocTemplate* lists = app->FindDocTemplate(QStringLiteral("Q&L"));
    ASSERT_NE(lists, nullptr);
    auto* whole = qobject_cast<CQLChildFrame*>(lists->OpenDocumentFile({}));
    ASSERT_NE(whole, nullptr);
    // The first user-defined field doubles the price.
    QByteArray udv = testutil::ReadAll(data.filePath("udv30.kwu"));
    ASSERT_EQ(udv.size(), 22560);
    std::memcpy(udv.data() + 81, "Stock Price * 2", 16);
    ASSERT_TRUE(testutil::WriteAll(data.filePath("udv30.kwu"), udv));
    ASSERT_TRUE(tickerlist::Write(dir.filePath("mylist1.kwt"), {20}).ok);
    auto* listed = qobject_cast<CQLChildFrame*>(lists->OpenDocumentFile(dir.filePath("mylist1.kwt")));
    ASSERT_NE(listed, nullptr);
    ASSERT_EQ(listed->view->VisibleCount(), 1);
    const QString title = listed->windowTitle();

    g_bOnline = 1;
    app->Settings().useIntraday = 1;
    ASSERT_NO_FATAL_FAILURE(LoadDataset(whole->view, archive));
    g_bOnline = 0;
    EXPECT_EQ(prompts.LastText(), dataset::kLoadDone);
    ASSERT_TRUE(prompts.Texts().contains("Do you want to update the data with the latest prices?"));
    EXPECT_EQ(listed->windowTitle(), title);
    EXPECT_EQ(listed->view->VisibleCount(), 1);
    EXPECT_EQ(listed->view->RecordAtRow(1) ? listed->view->RecordAtRow(1)->id : 0, 20);
    EXPECT_EQ(whole->view->VisibleCount(), 3);
    for (int i = 0; i < whole->view->table.RecordCount(); ++i) {
        const CompanyRecord& r = whole->view->table.Record(i);
        EXPECT_FLOAT_EQ(r.userValues[0], 2 * r.lastPrice) << r.id;
    }
    apptest::CloseApp(app);
}

// A dataset archived a year before: after Load Dataset both open lists say the loaded
// prices' date (the control file's, which is read last) and caption the first
// annual-return column with the year before it.
TEST(LoadDatasetAppTest, EveryOpenListShowsTheDatesOfTheLoadedData)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    const int year = QDate::currentDate().year();
    const QString archive = WriteDataAndArchive(dir);
    ASSERT_FALSE(HasFailure());

    apptest::WriteProfileFolders(dir.path(), data);
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPryxApp> app = apptest::NewApp(apptest::Prompts::Test);
    ASSERT_TRUE(app->InitInstance({}));
    CDocTemplate* lists = app->FindDocTemplate(QStringLiteral("Q&L"));
    ASSERT_NE(lists, nullptr);
    QList<CQLChildFrame*> frames;
    for (int i = 0; i < 2; ++i) {
        auto* frame = qobject_cast<CQLChildFrame*>(lists->OpenDocumentFile({}));
        ASSERT_NE(frame, nullptr);
        frames << frame;
    }
    const QString before = frames[1]->PricesText();
    ASSERT_TRUE(before.contains(QStringLiteral("03:30 PM"))) << before.toStdString();

    ASSERT_NO_FATAL_FAILURE(LoadDataset(frames[0]->view, archive));
    EXPECT_EQ(prompts.LastText(), dataset::kLoadDone);
    const QString prices = QStringLiteral(" Prices as of: 03/14/%1 04:00 PM").arg((year - 1) % 100, 2, 10, QLatin1Char('0'));
    const QString annual = QStringLiteral("Total Return %1").arg(year - 2);
    for (CQLChildFrame* frame : frames) {
        SCOPED_TRACE(frames.indexOf(frame));
        EXPECT_EQ(frame->PricesText().toStdString(), prices.toStdString());
        EXPECT_EQ(frame->view->columnStyles[149].GetValue().toStdString(), annual.toStdString());
    }
    apptest::CloseApp(app);
}

} // namespace load_dataset_app_test

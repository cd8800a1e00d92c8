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
#include "platform/core/Prompts.h"
#include "platform/ui/CDocTemplate.h"
#include "tests/common/AppTestSupport.h"
#include "tests/common/CompanyFixtures.h"
#include "tests/common/TestUtil.h"

#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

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
    const QDir dir(folder);
    ASSERT_TRUE(table.SaveFile(dir.filePath("static.kwd")).ok);
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("static.kwx"), Stamp(weekly)));
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("staticD.kwx"), Stamp(daily)));
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("intraday.kwd"), Stamp(intraday)));
    // Program update, intraday prices, last daily, last weekly and last monthly update.
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("control_2.kwc"),
                                   Stamp(daily) + Stamp(controlIntraday) + Stamp(daily) + Stamp(weekly) + Stamp(weekly)));
}

} // namespace

// A dataset archived a year before: after Load Dataset both open lists say the loaded
// prices' date (the control file's, which is read last) and caption the first
// annual-return column with the year before it.
TEST(LoadDatasetAppTest, EveryOpenListShowsTheDatesOfTheLoadedData)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    const QDate today = QDate::currentDate();
    const int year = today.year();
    ASSERT_NO_FATAL_FAILURE(WriteData(data, At(year, 1, 2), At(year, 1, 5), At(year, 1, 5, 15, 30), At(year, 1, 5, 15, 30)));
    const QString old = dir.filePath("old");
    ASSERT_NO_FATAL_FAILURE(WriteData(old, At(year - 1, 3, 7), At(year - 1, 3, 13), At(year - 1, 3, 14, 11, 15),
                                      At(year - 1, 3, 14, 16, 0)));
    const QString archive = dir.filePath("archive");
    ASSERT_TRUE(dataset::ArchiveDataset(old, archive).ok);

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

    testutil::DriveDialog<CArchiveData>("Load Archive", [archive](CArchiveData* d) {
        d->folderEdit->setText(archive);
        d->accept();
    });
    ASSERT_TRUE(frames[0]->view->OnCmdMsg(exportcommands::kCmdLoadDataset));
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

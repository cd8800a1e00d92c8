// A new user's first start, without a machine-wide settings file: the folders are the
// defaults below the XDG locations, and Preferences OK keeps them.
#include "app/ui/CInternetPreferences.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "reports/ui/CQLDlg.h"
#include "resources/core/CommandIds.h"
#include "tests/common/AppTestSupport.h"
#include "tests/common/TestUtil.h"
#include "tests/common/CompanyFixtures.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstring>

namespace first_start_preferences_test {

namespace {

// Points the XDG locations into a temporary folder for the life of the test.
class XdgHome {
public:
    explicit XdgHome(const QString& root)
    {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            m_saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qputenv(name, QDir(root).filePath(QString::fromLatin1(name)).toLocal8Bit());
        }
    }
    ~XdgHome()
    {
        for (const Saved& s : m_saved) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    std::vector<Saved> m_saved;
};

QList<CQLChildFrame*> ListFrames(CPryxApp& app)
{
    QList<CQLChildFrame*> out;
    for (QMdiSubWindow* w : app.MainFrame()->MdiArea()->subWindowList())
        if (auto* f = qobject_cast<CQLChildFrame*>(w))
            out << f;
    return out;
}

} // namespace

TEST(FirstStartPreferences, OkKeepsTheFoldersInUseAndTheListStillOpens)
{
    QTemporaryDir dir;
    XdgHome xdg(dir.path());
    // The working folder must receive nothing.
    const QString work = dir.filePath("cwd");
    QDir().mkpath(work);
    const QString oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work));

    // The default data folder holds the companies; the profile names no folder at all.
    const QString data = QDir(dir.filePath("XDG_DATA_HOME")).filePath("Marrowby Publishing/Pryx");
    QDir().mkpath(data);
    CompanyTable table;
    for (int i = 0; i < 3; ++i) {
        CompanyRecord r;
        std::memset(&r, 0, sizeof r);
        CompanyRecord::SetText(r.name, QStringLiteral("Company %1").arg(i));
        r.id = 10 * (i + 1);
        r.passing = r.included = 1;
        testutil::Append(table, r);
    }
    ASSERT_TRUE(table.SaveFile(QDir(data).filePath("static.kwd")).ok);
    Profile::SetMachineFile(dir.filePath("no-machine.ini"));
    Profile::SetUserFile(dir.filePath("user.ini"));
    Profile::User().WriteInt("Settings", "ShowMaximized", 0);

    auto app = apptest::NewApp(apptest::Prompts::Test);
    prompts::ScriptedPrompts answers;
    ASSERT_TRUE(app->InitInstance({}));
    EXPECT_EQ(app->Settings().dataFolder, data);
    // No empty folder value went into the profile on the way.
    for (const char* key : {"DataDrive", "PDFDrive", "ChartDrive", "TempDrive", "TimeSeriesDrive", "CYDrive", "QLDrive"})
        EXPECT_FALSE(Profile::User().Contains("Settings", key)) << key;

    // Preferences, straight to OK.
    QStringList shown;
    testutil::DriveDialog<CInternetPreferences>("Preferences", [&](CInternetPreferences* sheet) {
        for (int n = 0; n < 8; ++n)
            shown << sheet->FolderEdit(n)->text();
        sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    app->MainFrame()->ExecuteCommand(cmd::ID_PREFERENCES);
    ASSERT_EQ(shown.size(), 8);
    EXPECT_EQ(shown[1], data) << "the Directories page shows the data folder in use";
    for (const QString& folder : shown)
        EXPECT_FALSE(folder.isEmpty());
    EXPECT_EQ(app->Settings().dataFolder, data);
    EXPECT_EQ(app->Settings().pdfFolder, data + "/PDF");
    EXPECT_FALSE(Profile::User().Contains("Settings", "DataDrive"));

    // An emptied field means the default again; a typed folder is kept.
    testutil::DriveDialog<CInternetPreferences>("Preferences again", [&](CInternetPreferences* sheet) {
        sheet->FolderEdit(1)->setText(QString());
        sheet->FolderEdit(2)->setText(dir.filePath("pages"));
        sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    app->MainFrame()->ExecuteCommand(cmd::ID_PREFERENCES);
    EXPECT_EQ(app->Settings().dataFolder, data);
    EXPECT_EQ(app->Settings().pdfFolder, dir.filePath("pages"));
    EXPECT_EQ(Profile::User().GetString("Settings", "PDFDrive"), dir.filePath("pages"));
    EXPECT_FALSE(Profile::User().Contains("Settings", "DataDrive")) << "an emptied field leaves no key behind";

    // The full list still opens with every record.
    testutil::DriveDialog<CQLDlg>("the company list chooser", [](CQLDlg* dlg) { dlg->accept(); });
    app->MainFrame()->NewQLWindow();
    const QList<CQLChildFrame*> frames = ListFrames(*app);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0]->MessageText(), QStringLiteral("3 Records"));
    EXPECT_EQ(frames[0]->view->VisibleCount(), 3);
    // No weekly or intraday file has come yet: the status bar names no date, not 1970's.
    EXPECT_EQ(frames[0]->WeeklyText(), QStringLiteral(" Weekly as of: "));
    EXPECT_EQ(frames[0]->PricesText(), QStringLiteral(" Prices as of: "));

    // The typed folder emptied again: its key goes, and after a restart the default is in use.
    testutil::DriveDialog<CInternetPreferences>("Preferences, the pages' folder emptied", [&](CInternetPreferences* sheet) {
        EXPECT_EQ(sheet->FolderEdit(2)->text(), dir.filePath("pages"));
        sheet->FolderEdit(2)->setText(QString());
        sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    app->MainFrame()->ExecuteCommand(cmd::ID_PREFERENCES);
    EXPECT_EQ(app->Settings().pdfFolder, data + "/PDF");
    EXPECT_FALSE(Profile::User().Contains("Settings", "PDFDrive"));
    apptest::CloseApp(app);
    app = apptest::NewApp(apptest::Prompts::Test);
    ASSERT_TRUE(app->InitInstance({}));
    EXPECT_EQ(app->Settings().pdfFolder, data + "/PDF");
    EXPECT_EQ(app->Settings().dataFolder, data);
    EXPECT_FALSE(Profile::User().Contains("Settings", "PDFDrive"));
    EXPECT_FALSE(testutil::ReadAll(Profile::User().FileName()).contains("PDFDrive")) << "no key, empty or not";

    apptest::CloseApp(app);
    EXPECT_TRUE(QDir(work).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
        << QDir(work).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(", ").toStdString();
    QDir::setCurrent(oldCwd);
}

} // namespace first_start_preferences_test

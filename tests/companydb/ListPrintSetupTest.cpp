// Page setup, print preview and help of the company list.
#include "companydb/core/ListCommands.h"
#include "platform/core/Help.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/ui/GridPrinting.h"
#include "tests/common/TestUtil.h"
#include "tests/companydb/ListFixture.h"

#include <QPageSetupDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QRadioButton>

namespace list_print_setup_test {

namespace {

using listtest::ListWindowTest;
using listtest::Record;

// Runs the company list's page setup, print preview and help commands through OnCmdMsg on a list
// window opened over generated companies. The handler for a dialog is installed before the command
// that brings the dialog up, and results are read once the command has returned. The user profile
// file and the help opener are shared by the whole process, so each test keeps the earlier one and
// puts it back at the end.
std::vector<CompanyRecord> Companies(int count)
{
    std::vector<CompanyRecord> records;
    // The id and the price both equal i, and the number is padded to three digits, so sorting by
    // name gives the same order as sorting by id: "Company 002" comes before "Company 010".
    for (int i = 1; i <= count; ++i)
        records.push_back(Record(i, QStringLiteral("Company %1").arg(i, 3, 10, QLatin1Char('0')).toLatin1().constData(), float(i)));
    return records;
}

TEST_F(ListWindowTest, PageSetupIsKeptAndThePreviewShowsThePages)
{
    const QString profile = Profile::User().FileName();
    // The page setup is stored in the user profile, so the profile has to point into the temporary
    // folder before the first command writes to it.
    Profile::SetUserFile(Path("user.ini"));
    WriteStatic(Companies(120));
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);

    // Landscape chosen in the page setup is stored for the list and used by the preview.
    testutil::DriveDialog<QPageSetupDialog>("the page setup", [](QPageSetupDialog* dlg) {
        // Button texts carry an '&' for the shortcut key, which would split the word being looked
        // for. text() returns a copy, so removing it leaves the button as it is.
        QRadioButton* landscape = nullptr;
        for (QRadioButton* b : dlg->findChildren<QRadioButton*>())
            if (b->text().remove('&').contains("Landscape"))
                landscape = b;
        ASSERT_NE(landscape, nullptr);
        landscape->click();
        dlg->accept();
    });
    ASSERT_TRUE(view->OnCmdMsg(CQLView::kCmdPageSetup));
    EXPECT_EQ(gridprint::LoadPageSetup(CQLView::kPageSetupSection).orientation, QPageLayout::Landscape);

    // Cancel keeps what was stored.
    testutil::DriveDialog<QPageSetupDialog>("the page setup", [](QPageSetupDialog* dlg) { dlg->reject(); });
    ASSERT_TRUE(view->OnCmdMsg(CQLView::kCmdPageSetup));
    EXPECT_EQ(gridprint::LoadPageSetup(CQLView::kPageSetupSection).orientation, QPageLayout::Landscape);

    // Both start values fail the checks below, so a preview that never reached the handler cannot
    // pass.
    int pages = 0;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    testutil::DriveDialog<QPrintPreviewDialog>("the print preview", [&](QPrintPreviewDialog* dlg) {
        auto* preview = dlg->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(preview, nullptr);
        // pageCount() counts the pages already generated, so the preview is generated first.
        preview->updatePreview();
        pages = preview->pageCount();
        orientation = dlg->printer()->pageLayout().orientation();
        dlg->reject();
    });
    ASSERT_TRUE(view->OnCmdMsg(CQLView::kCmdPrintPreview));
    EXPECT_GT(pages, 1);
    EXPECT_EQ(orientation, QPageLayout::Landscape);
    Close(view);
    Profile::SetUserFile(profile);
}

TEST_F(ListWindowTest, F1OpensTheHelpPages)
{
    WriteStatic(Companies(2));
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    // The folder does not exist yet, which makes the first F1 fail.
    app.Settings().installFolder = Path("install");
    QStringList opened;
    // The opener records pages in a local list by reference, so it must be replaced before that
    // list goes away.
    help::Opener previous = help::SetOpener([&](const QString& page) { opened << page; });
    prompts::ScriptedPrompts prompts;

    // No help pages installed: the file that is missing is named.
    ASSERT_TRUE(view->OnCmdMsg(listcmd::kHelpF1));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(prompts.LastText(), "Cannot open file " + QDir::toNativeSeparators(Path("install/Docs/index.htm")));

    ASSERT_TRUE(testutil::WriteAll(Path("install/Docs/index.htm"), "<html></html>"));
    ASSERT_TRUE(view->OnCmdMsg(listcmd::kHelpF1));
    ASSERT_TRUE(view->OnCmdMsg(listcmd::kHelp));
    // Two entries: the failed first try added none, and both commands lead to the same page.
    EXPECT_EQ(opened, (QStringList{Path("install/Docs/index.htm"), Path("install/Docs/index.htm")}));
    help::SetOpener(previous);
    Close(view);
}

} // namespace

} // namespace list_print_setup_test

// The portfolio window's commands as the program's menu bar gives them.
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "platform/core/Prompts.h"
#include "portfolio/ui/CBuy.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"
#include "tests/common/AppTestSupport.h"
#include "tests/common/TestUtil.h"
#include "tests/portfolio/PortfolioFixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
        app = apptest::NewApp(apptest::Prompts::Test);
        ASSERT_TRUE(app->InitInstance({}));
        app->MainFrame()->NewPortfolioWindow();
        ASSERT_TRUE(apptest::PumpUntil([&] {
            for (QWidget* w : QApplication::allWidgets())
                if ((view = qobject_cast<CPortView*>(w)) && view->isVisible())
                    return true;
            return false;
        }));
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

} // namespace

} // namespace portfolio_menu_app_test

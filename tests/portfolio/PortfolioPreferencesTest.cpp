// The portfolio Preferences sheet on a fresh profile and what it writes.
#include "platform/core/Profile.h"
#include "portfolio/core/PortfolioPreferences.h"
#include "portfolio/ui/CPortfolioPreferences.h"
#include "portfolio/ui/IntervalBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace portfolio_preferences_test {

// Builds the sheet over a user profile in a new temporary folder, checks what its controls show,
// then changes two panes and the carrier and applies. The result is read back through
// PortfolioPreferences::Read, so it is the stored settings that are compared and not the widgets.
// SetUserFile comes before the sheet is constructed because the sheet is handed Profile::User().
TEST(PortfolioPreferencesTest, AFreshProfileShowsTheDefaultsAndApplyWritesThem)
{
    QTemporaryDir dir;
    Profile::SetUserFile(dir.filePath("user.ini"));
    CPortfolioPreferences sheet(Profile::User());
    ASSERT_EQ(sheet.Tabs()->count(), 4);
    EXPECT_EQ(sheet.Tabs()->tabText(0), QString("Display Options"));
    EXPECT_EQ(sheet.Tabs()->tabText(3), QString("Alert Setup"));
    EXPECT_TRUE(sheet.Red()->isChecked());
    EXPECT_TRUE(sheet.GrandTotal()->isChecked());
    EXPECT_TRUE(sheet.SubTotals()->isChecked());
    EXPECT_FALSE(sheet.ShowSold()->isChecked());
    EXPECT_FALSE(sheet.UpdateEvery()->isChecked());
    EXPECT_EQ(sheet.Interval()->value(), 5);
    EXPECT_TRUE(sheet.ShowStatusBar()->isChecked());
    EXPECT_EQ(sheet.Pane(0)->currentText(), QString("Dow Jones Industrials"));
    EXPECT_EQ(sheet.Pane(1)->currentText(), QString("NASDAQ Composite"));
    EXPECT_EQ(sheet.Pane(2)->currentText(), QString("Today's Gain"));
    EXPECT_EQ(sheet.Pane(3)->currentText(), QString("Today's % Gain"));
    EXPECT_TRUE(sheet.ShowTicker()->isChecked());
    EXPECT_FALSE(sheet.PagerEnable()->isChecked());
    // QComboBox gives -1 when nothing is selected, so no carrier is preselected, not even the
    // first in the list.
    EXPECT_EQ(sheet.Carrier()->currentIndex(), -1);
    EXPECT_EQ(sheet.Pin()->text(), QString("<Enter PIN Here>"));
    EXPECT_EQ(sheet.Address()->text(), QString("<Enter Email address here>"));
    EXPECT_TRUE(sheet.OnScreen()->isChecked());
    EXPECT_FALSE(sheet.UseAsDefault()->isChecked());

    // AMEX in two panes: the index is quoted for both.
    sheet.Pane(0)->setCurrentIndex(3);
    sheet.Pane(2)->setCurrentIndex(3);
    sheet.Carrier()->setCurrentIndex(4);
    int applied = 0;
    // Set before Apply so that the count can show one call for one Apply.
    sheet.applied = [&](const portfolio::PortfolioPreferences&) { ++applied; };
    sheet.Apply();
    EXPECT_EQ(applied, 1);
    const portfolio::PortfolioPreferences back = portfolio::PortfolioPreferences::Read(Profile::User());
    // Panes 1 and 3 were left alone, so 2 and 5 are their defaults, written along with the two
    // changed to 3.
    EXPECT_EQ(back.statusBar, (std::array<int, 4>{3, 2, 3, 5}));
    EXPECT_EQ(back.service, 4);
}

} // namespace portfolio_preferences_test

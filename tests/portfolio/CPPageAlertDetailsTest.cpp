// The Alert Details page over a holding.
#include "platform/core/Missing.h"
#include "portfolio/core/PortfolioAlerts.h"
#include "portfolio/ui/CPPageAlertDetails.h"
#include "tests/portfolio/PortfolioFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace c_p_page_alert_details_test {

using namespace portfolio;

// Loads a record into the page, edits the page and stores it back into the same record twice:
// first with the figures left empty, then with them typed. The second Store therefore starts from
// what the first one left.
TEST(CPPageAlertDetailsTest, ANewHoldingOpensEmptyAndKeepsItsFiguresMissingWithTheSwitches)
{
    PositionRecord p = NewPositionRecord(0, OleFromDateTime(test::kNow));
    // Each field type has its own marker for a missing figure: MISSING_VALUE for the floats,
    // MISSING_INT32 for the volume and MISSING_DOUBLE for the limits.
    p.moveDollars = MISSING_VALUE;
    p.movePercent = MISSING_VALUE;
    p.volumeLimit = MISSING_INT32;
    p.highLimit = 50.0;
    p.lowLimit = MISSING_DOUBLE;
    CPPageAlertDetails page;
    page.Load(p);
    EXPECT_TRUE(page.MoveDollars()->text().isEmpty());
    EXPECT_TRUE(page.MovePercent()->text().isEmpty());
    EXPECT_TRUE(page.Volume()->text().isEmpty());
    EXPECT_EQ(page.HighLimit()->text(), QString("50.00"));
    EXPECT_TRUE(page.HighLimit()->isReadOnly());
    page.Switch(kAlertLimits)->setChecked(true);
    page.Switch(kAlertNews)->setChecked(true);
    // An index of -1 clears the choice. The wait is stored as the list index itself, so -1 is kept
    // here and 2 further down.
    page.Frequency()->setCurrentIndex(-1);
    EXPECT_TRUE(page.Modified());
    page.Store(p);
    // Fields left empty are no figures (no alert on them), not 0.
    EXPECT_EQ(p.moveDollars, MISSING_VALUE);
    EXPECT_EQ(p.movePercent, MISSING_VALUE);
    EXPECT_EQ(p.volumeLimit, MISSING_INT32);
    EXPECT_EQ(p.alertFlags[kAlertLimits], 1);
    EXPECT_EQ(p.alertFlags[kAlertNews], 1);
    EXPECT_EQ(p.alertFlags[kAlertVolume], 0);
    EXPECT_EQ(p.alertWait, -1) << "no frequency chosen";
    EXPECT_DOUBLE_EQ(p.highLimit, 50.0) << "the limits are not stored here";
    // Text that is no number is stored as 0, unlike an empty field, which stays missing.
    page.Volume()->setText("abc");
    page.MoveDollars()->setText("1.5");
    page.Frequency()->setCurrentIndex(2);
    page.Store(p);
    EXPECT_EQ(p.volumeLimit, 0);
    EXPECT_FLOAT_EQ(p.moveDollars, 1.5f);
    EXPECT_EQ(p.alertWait, 2);
}

} // namespace c_p_page_alert_details_test

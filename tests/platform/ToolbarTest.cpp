#include "platform/ui/CCustomNotifyToolBar.h"
#include "platform/ui/SECSpinEditBtn.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace toolbar_test {

// The records are the program's for its whole run: each test adds its own, for button ids
// of its own or as the last record of an id.
TEST(SpinEditTest, SettingsComeFromTheLastRecordOrTheDefaults)
{
    SECSpinEditBtn plain(38099);
    EXPECT_EQ(plain.Settings().minimum, 0);
    EXPECT_EQ(plain.Settings().maximum, 100);
    EXPECT_EQ(plain.Settings().spinWidth, 20);
    EXPECT_EQ(plain.Settings().wrap, 1);

    SECSpinEditBtnData first;
    first.buttonId = 38003;
    first.maximum = 5;
    SECSpinEditBtnData second = first;
    second.maximum = 1;
    second.spinWidth = 15;
    SECSpinEditBtnDataCache::Instance().Add(first);
    SECSpinEditBtnDataCache::Instance().Add(second);
    SECSpinEditBtn study(38003);
    EXPECT_EQ(study.Settings().maximum, 1);
    EXPECT_EQ(study.Settings().spinWidth, 15);
}

TEST(SpinEditTest, SpinWrapsAndWritesItsPositionIntoTheEdit)
{
    SECSpinEditBtnData d;
    d.buttonId = 38004;
    d.maximum = 1;
    d.minimum = 0;
    d.wrap = 1;
    SECSpinEditBtnDataCache::Instance().Add(d);
    SECSpinEditBtn btn(38004);
    QSignalSpy spy(&btn, &SECSpinEditBtn::Notify);
    btn.StepUp();
    EXPECT_EQ(btn.Text(), "1");
    btn.StepUp();  // wraps to the minimum
    EXPECT_EQ(btn.Text(), "0");
    btn.StepDown();  // wraps to the maximum
    EXPECT_EQ(btn.Position(), 1);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy[0][0].toInt(), 38004);
    EXPECT_EQ(spy[0][1].toInt(), SECSpinEditBtn::kEditChange);

    btn.SetText("abc");
    EXPECT_EQ(btn.Text(), "abc");
}

TEST(SpinEditTest, NotificationsRouteByTheActiveView)
{
    CCustomNotifyToolBar::ActiveView active = CCustomNotifyToolBar::ActiveView::None;
    CCustomNotifyToolBar bar("Study", [&] { return active; });
    SECSpinEditBtn* btn = bar.AddSpinEditButton(38003);
    QSignalSpy toFrame(&bar, &CCustomNotifyToolBar::ToolbarWndNotify);
    QSignalSpy normal(&bar, &CCustomNotifyToolBar::CommandNotification);

    btn->StepUp();  // no view: to the main frame
    active = CCustomNotifyToolBar::ActiveView::Chart;
    btn->StepUp();  // chart view: to the main frame
    active = CCustomNotifyToolBar::ActiveView::Other;
    btn->StepUp();  // company list or web view: normal handling
    EXPECT_EQ(toFrame.count(), 2);
    EXPECT_EQ(normal.count(), 1);
    EXPECT_EQ(toFrame[0][0].toInt(), 38003);
}

} // namespace toolbar_test

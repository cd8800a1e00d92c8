// The Help button of the indicator sheets: shown on the sheets that have a page of the
// guide (Forecast Oscillator, Time Series Forecast, Accumulation/Distribution, Volume,
// Demand Index), opening that page's section; the other sheets have none.
#include "appservices/core/PryxAppBase.h"
#include "chart/core/SyncDisplay.h"
#include "indicators/core/IndicatorCatalog.h"
#include "indicators/ui/CIndicatorSheet.h"
#include "platform/core/Help.h"
#include "tests/indicators/IndicatorChartFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QUrl>
#include <map>

namespace indicator_sheet_help_test {

namespace {

class IndicatorSheetHelpTest : public indicatortest::ChartFixture {};

TEST_F(IndicatorSheetHelpTest, OnlyTheSheetsWithAPageShowHelpAndItOpensThatPage)
{
    Open();
    // The help pages of the build tree.
    const QString binary = qEnvironmentVariable("PRYX_BINARY_DIR");
    const QString install = QDir::cleanPath((binary.isEmpty() ? QCoreApplication::applicationDirPath() + "/.." : binary) + "/share/pryx");
    ASSERT_TRUE(QFileInfo::exists(install + "/Docs/contexts.txt")) << install.toStdString();
    const QString savedFolder = theApp().Settings().installFolder;
    theApp().Settings().installFolder = install;
    QStringList opened;
    const help::Opener savedOpener = help::SetOpener([&](const QString& page) { opened << page; });

    const std::map<int, int> expected = {{37001, 43003}, {37014, 43004}, {37020, 43001}, {37062, 43002}, {37067, 43003}};
    std::map<int, int> found;
    for (const indicators::IndicatorInfo& info : indicators::Catalog()) {
        SyncDisplay pane(view, info.id, 0, false, nullptr);
        CIndicatorSheet sheet(QString::fromLatin1(info.caption), nullptr, 0, &pane, true);
        if (sheet.HelpButton()->isHidden())
            continue;
        opened.clear();
        sheet.HelpButton()->click();
        ASSERT_EQ(opened.size(), 1) << info.id;
        for (const auto& [id, context] : expected)
            if (id == info.id) {
                EXPECT_EQ(opened.front(), help::ContextPage(install, context)) << info.id;
            }
        // A section of the indicators' page, not the guide's first page.
        const QUrl url(opened.front());
        EXPECT_TRUE(url.isLocalFile() && url.toLocalFile().endsWith("Docs/indicators.htm") && url.hasFragment())
            << opened.front().toStdString();
        found[info.id] = 1;
    }
    help::SetOpener(savedOpener);
    theApp().Settings().installFolder = savedFolder;
    std::map<int, int> expectedIds;
    for (const auto& [id, context] : expected)
        expectedIds[id] = 1;
    EXPECT_EQ(found, expectedIds);
}

} // namespace

} // namespace indicator_sheet_help_test

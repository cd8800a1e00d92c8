#pragma once
// The chart window's file, template, export, price and web-page commands and its Data
// Inspector: chart files (.cht) and templates (.tpl) saved and applied, the MetaStock
// text export, split-unadjusted prices, the company's web pages, and the read-outs of
// the bar under the mouse.
#include "platform/core/CommandTarget.h"
#include "resources/core/MenuData.h"
#include "platform/core/Result.h"

#include <QString>
#include <vector>

class CTechView;
class QLabel;
class QPoint;
class QTableWidget;

namespace chartview {

enum : int {
    kSave = 57603,
    kSaveAs = 32776,
    kDataInspector = 36049,
    kOverlayIndicator = 36050,
    kShowBaseSecurity = 38002,
    kUnadjusted = 36123,
    kQuotes = 35421,
    kNews = 35638,
    kMessageBoard = 35635,
    kOptionChain = 36041,
    kTrading = 35636,
    kMarketNews = 36040,
    kConferenceCalls = 35921,
    kSelectNewSecurity = 38001,
    kExportMetaStock = 38119,
    kSendMail = 57612,
    kApplyTemplate = 40024,
    kSaveTemplate = 40025,
    kSaveDefaultTemplate = 40035,
    kUpdateNowMenu = 40026,
    kUpdateNowToolbar = 36043,
    kFormatChart = 36056,
    kFormatPriceSeries = 36061,
    kFormatXAxis = 36059,
    kFormatLeftAxis = 36062,
    kFormatRightAxis = 36063,
    kFormatSelectedObject = 36055,
};

// Registers the commands on the view (called once by the view).
void InstallChartViewCommands(CTechView& view);

// The commands' menu ("C&hart") of the chart window.
MenuItem ChartMenu();
// The Format menu of the chart window.
MenuItem FormatMenu();

// Writes the chart (or, with `asTemplate`, its template form) to a file; a failure is
// shown and the old file stays whole.
bool SaveChart(CTechView& view, const QString& path, bool asTemplate);
// Save, Save Template, Save As Default Template, Export, Apply Template. Save is true
// when the chart was written (false: cancelled or failed).
bool OnSave(CTechView& view);
void OnSaveTemplate(CTechView& view);
void OnSaveDefaultTemplate(CTechView& view);
void OnExportMetaStock(CTechView& view);
// "Send...": the chart file attached to a message in the desktop's mail program.
bool OnSendMail(CTechView& view);
bool ApplyChartTemplate(CTechView& view);
// "Show Base Security": the price series in a new pane at the top or over the current pane.
void OnShowBaseSecurity(CTechView& view);
// Shows the prices unadjusted for splits, or adjusted again.
void ToggleUnadjusted(CTechView& view);
// The company's page of a web command in a web window.
QString WebPageAddress(CTechView& view, int command);

// The data tip of the chart item at a point of the view (empty: none), and the tip
// window, shown after the mouse rests on an item.
QString TipTextAt(CTechView& view, const QPoint& point);
QLabel* DataTip(CTechView& view);

// The Data Inspector grid of the window the view lives in (null when it has none).
QTableWidget* InspectorGrid(CTechView& view);
// Refills the Data Inspector for a point of the view (nothing when it is hidden).
void UpdateDataInspector(CTechView& view, const QPoint& point);
// Puts the Data Inspector grid back to its "n/a" rows (no chart to read out).
void ClearDataInspector(QTableWidget* grid);

} // namespace chartview

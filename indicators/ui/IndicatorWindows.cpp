/*
 * Assigns functions to the hooks through which the indicator and chart code opens its windows and
 * runs a second security's load. They have to be installed before those hooks are used. The
 * windows are modal and report their result as the return value.
 */
#include "indicators/ui/IndicatorWindows.h"

#include "chart/core/CTechDoc.h"
#include "indicators/core/IndicatorCatalog.h"
#include "chart/ui/CTechView.h"
#include "indicators/ui/CIndicatorSheet.h"
#include "indicators/ui/CIndicatorsDlg.h"
#include "platform/core/PostToThread.h"
#include "platform/ui/WaitCursor.h"

#include <QEventLoop>
#include <thread>

namespace indicators {

namespace {

// Gives the parent for a pane's windows; null when its view is not a widget, and the window then
// has no parent.
QWidget* ViewOf(SyncDisplay& pane)
{
    return dynamic_cast<QWidget*>(pane.m_pView);
}

} // namespace

void InstallIndicatorWindows(std::function<CTechDlg::Source()> chooserSource)
{
    Sheet() = [](SyncDisplay& pane, bool existing) {
        CIndicatorSheet sheet(CIndicatorSheet::CaptionOf(pane), ViewOf(pane), 0, &pane, existing);
        return sheet.DoModal() == CPropertySheet::IDOK;
    };
    ChooseSecurity() = [chooserSource](SyncDisplay& pane) -> int32_t {
        // Zero means that no security was chosen; the pane's second name is changed just for an
        // accepted choice with a positive id.
        if (!chooserSource)
            return 0;
        CTechDlg chooser(chooserSource(), ViewOf(pane));
        if (pane.m_nIndicatorId != 37021)
            chooser.HideTemplateOption();
        if (chooser.exec() != QDialog::Accepted)
            return 0;
        const ChartChoice chosen = chooser.Chosen();
        if (chosen.id <= 0)
            return 0;
        pane.m_strSecondName = chosen.name;
        return chosen.id;
    };
    // A cache read runs on a worker thread (a download runs off the thread in the
    // downloader itself) while the window goes on painting.
    CTechDoc::SecondLoadRunner() = [](const std::function<void()>& work, bool anyThread) {
        WaitCursor wait;
        if (!anyThread) {
            work();
            return;
        }
        QEventLoop loop;
        std::thread worker([&] {
            work();
            // Queued: a quit posted before the loop runs still ends it.
            threads::PostTo(&loop, [&loop] { loop.quit(); });
        });
        // User input is held back while painting goes on, so the user cannot act on the window
        // during the load.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // The worker refers to the local loop and to work, so it must have ended before this
        // function returns.
        worker.join();
    };
    CTechView::OverlayChooser() = [](CTechView& view) {
        CIndicatorsDlg chooser(&view);
        const int id = chooser.DoModal();
        // Cancel returns 2 and an empty selection 36999, both outside the id range, so a ticked
        // box does not carry over to a later pane.
        UseDefaultsForNextPane() = chooser.UseDefaults() && id >= indicatorid::First && id <= indicatorid::Last;
        return id;
    };
}

} // namespace indicators

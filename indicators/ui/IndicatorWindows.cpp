#include "indicators/ui/IndicatorWindows.h"

#include "chart/core/CTechDoc.h"
#include "chart/core/PriceCache.h"
#include "indicators/core/IndicatorCatalog.h"
#include "chart/ui/CTechView.h"
#include "indicators/ui/CIndicatorSheet.h"
#include "indicators/ui/CIndicatorsDlg.h"
#include "platform/core/Prompts.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <thread>

namespace indicators {

namespace {

QWidget* ViewOf(SyncDisplay& pane)
{
    return dynamic_cast<QWidget*>(pane.m_pView);
}

} // namespace

std::vector<PriceBarRecord> LoadSecondSecurity(CTechDoc& doc, int32_t companyId)
{
    if (companyId <= 0)
        return {};
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString path = doc.CachePath(companyId);
    std::vector<PriceBarRecord> records;
    bool read = false;
    if (doc.SecondLoadCacheFirst()) {
        QEventLoop loop;
        std::thread worker([&] {
            read = pricecache::Read(path, records);
            // Queued: a quit posted before the loop runs still ends it.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        worker.join();
    }
    CTechDoc::SecondLoad load;
    if (!read) {
        records.clear();
        // The downloader runs its request on a thread of its own.
        load = CTechDoc::LoadSecondRecords(path, companyId, false, doc.Downloader());
        records = std::move(load.records);
    }
    QApplication::restoreOverrideCursor();
    if (!load.failure.isEmpty())
        prompts::Show(load.failure);
    return records;
}

void InstallIndicatorWindows(std::function<CTechDlg::Source()> chooserSource)
{
    Sheet() = [](SyncDisplay& pane, bool existing) {
        CIndicatorSheet sheet(CIndicatorSheet::CaptionOf(pane), ViewOf(pane), 0, &pane, existing);
        return sheet.DoModal() == CPropertySheet::IDOK;
    };
    ChooseSecurity() = [chooserSource](SyncDisplay& pane) -> int32_t {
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
    SecondSecurityLoader() = &LoadSecondSecurity;
    CTechView::OverlayChooser() = [](CTechView& view) {
        CIndicatorsDlg chooser(&view);
        const int id = chooser.DoModal();
        UseDefaultsForNextPane() = chooser.UseDefaults() && id >= indicatorid::First && id <= indicatorid::Last;
        return id;
    };
}

} // namespace indicators

#include "portfolio/ui/CPortfolioSummaryReportDlg.h"

#include "appservices/core/PryxAppBase.h"
#include "platform/core/Prompts.h"
#include "portfolio/core/PortfolioSummary.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"
#include "reports/ui/ReportBrowser.h"

#include <QVBoxLayout>
#include <algorithm>

CPortfolioSummaryReportDlg::CPortfolioSummaryReportDlg(CPortView& view, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_view(view)
{
    setObjectName(QStringLiteral("PortfolioSummaryReport"));
    setWindowTitle(QStringLiteral("Portfolio Summary Report"));
    // The browser fills the client area and follows its size.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new ReportBrowser(this);
    layout->addWidget(m_browser);
    // 413 x 234 dialog units, widened to what the page's 600-pixel tables take beside the
    // body's margins (8 each side) and a vertical scroll bar, so no table is cut.
    constexpr int kPageTableWidth = 600, kBodyMargins = 2 * 8, kScrollBar = 17;
    resize(std::max(620, kPageTableWidth + kBodyMargins + kScrollBar + 4), 380);
    BuildReport();
}

void CPortfolioSummaryReportDlg::BuildReport()
{
    portfolio::PortfolioModel& model = m_view.Document().Model();
    QString path;
    const Result written = portfolio::WriteSummaryReport(model, theApp().Settings().tempFolder, model.Now(), &path);
    if (!written) {
        // The dialog stays open with an empty browser.
        prompts::Show(written.message, QString(), prompts::Buttons::Ok, prompts::Icon::Warning);
        return;
    }
    m_path = path;
    m_browser->Navigate(path);
}

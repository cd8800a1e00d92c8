#include "portfolio/ui/CPortfolioSummaryReportDlg.h"

#include "app/core/PryxAppBase.h"
#include "platform/core/Prompts.h"
#include "portfolio/core/PortfolioSummary.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"
#include "reports/ui/ReportBrowser.h"

#include <QVBoxLayout>

CPortfolioSummaryReportDlg::CPortfolioSummaryReportDlg(CPortView& view, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_view(view)
{
    setObjectName(QStringLiteral("PortfolioSummaryReport"));
    setWindowTitle(QStringLiteral("Portfolio Summary Report"));
    // The browser fills the client area and follows its size.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    m_browser = new ReportBrowser(this);
    layout->addWidget(m_browser);
    resize(620, 380);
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

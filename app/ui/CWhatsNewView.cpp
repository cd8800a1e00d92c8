#include "app/ui/CWhatsNewView.h"

#include "app/core/PryxAppBase.h"
#include "app/ui/CMainFrame.h"
#include "platform/core/Prompts.h"
#include "reports/core/CFundamentalChart.h"
#include "reports/core/PageFiles.h"

#include <QDir>

namespace {

// The main frame's company list decides the edition; without a frame (tests) the
// companies of static.kwd are counted.
int CompanyCount()
{
    if (CMainFrame* frame = CMainFrame::Get(); frame && frame->m_companyList.Count() > 0)
        return frame->m_companyList.Count();
    return 0;
}

std::unique_ptr<WhatsNewPages> BuildPages(QWidget* owner)
{
    const QString temp = theApp().Settings().tempFolder;
    WhatsNewPages::Hooks hooks;
    hooks.write = [temp, owner](const QString& name, const QByteArray& bytes) {
        const Result r = pagefiles::WriteFile(temp, name, bytes);
        if (!r)
            prompts::Show(QStringLiteral("Cannot open file"), name.endsWith(QLatin1String("top.html")) ? QStringLiteral("Message") : QString(),
                          prompts::Buttons::Ok, prompts::Icon::Warning);
        Q_UNUSED(owner);
        return r;
    };
    hooks.drawRankChart = [temp] {
        // The rank performance chart: drawn off screen as rank.jpg.
        CFundamentalChart chart;
        chart.m_bOffScreen = true;
        chart.m_strTempFolder = temp;
        chart.DrawRankPerformance();
    };
    auto pages = std::make_unique<WhatsNewPages>(CompanyCount(), std::move(hooks));
    for (const QString& message : pages->LoadData(theApp().Settings().dataFolder))
        prompts::Show(message, QString(), prompts::Buttons::Ok, prompts::Icon::Warning);
    pages->WriteOpeningPages();
    return pages;
}

QString FirstPage()
{
    return QDir(theApp().Settings().tempFolder).filePath(WhatsNewPages::FrameFileName(1));
}

} // namespace

CWhatsNewView::CWhatsNewView(CHTMLDoc& document, QWidget* parent)
    : CHTMLView(document, parent, FirstPage())
{
    theApp().m_strNextTitle = QStringLiteral("What's New");
    m_pages = BuildPages(this);
    m_beforeNavigate = [this](const QUrl& url, bool) {
        if (url.isLocalFile())
            m_pages->BeforeNavigate(url.toString());
        return true;
    };
}

QWidget* CreateWhatsNewView(CDocument& document) { return new CWhatsNewView(static_cast<CHTMLDoc&>(document)); }

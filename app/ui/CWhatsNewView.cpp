#include "app/ui/CWhatsNewView.h"

#include "app/ui/CMainFrame.h"
#include "appservices/core/PryxAppBase.h"
#include "platform/core/Prompts.h"
#include "reports/core/CFundamentalChart.h"
#include "reports/core/PageFiles.h"

#include <QDir>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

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

// The table pages give their columns fixed pixel widths made for Arial's measure. Where
// the font that stands in for Arial is wider, a left-aligned text that would run up to
// the next column (or wrap) is set on one line in a size that leaves a gap before it.
void FitCellsToTheirColumns(QWebEnginePage& page)
{
    QWebEngineScript script;
    script.setName(QStringLiteral("fit-cells"));
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QStringLiteral(R"(
(function() {
  var cells = document.getElementsByTagName('td');
  for (var i = 0; i < cells.length; ++i) {
    var c = cells[i], width = parseInt(c.getAttribute('width'), 10), align = (c.getAttribute('align') || 'left').toLowerCase();
    // A name column keeps a clear gap before the next one; a narrow ticker column only has to hold its text.
    var gap = width >= 100 ? 10 : 2;
    if (!(width > gap) || align != 'left' || c.children.length || !c.textContent.trim()) continue;
    c.style.whiteSpace = 'nowrap';
    var range = document.createRange(); range.selectNodeContents(c);
    var room = width - gap, size = parseFloat(getComputedStyle(c).fontSize);
    for (var guard = 0; guard < 40 && size > 4 && range.getBoundingClientRect().width > room; ++guard) {
      size *= 0.97;
      c.style.fontSize = size.toFixed(2) + 'px';
    }
  }
})();)"));
    page.scripts().insert(script);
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
    FitCellsToTheirColumns(*Browser()->page());
    m_beforeNavigate = [this](const QUrl& url, bool) {
        if (url.isLocalFile())
            m_pages->BeforeNavigate(url.toString());
        return true;
    };
}

QWidget* CreateWhatsNewView(CDocument& document) { return new CWhatsNewView(static_cast<CHTMLDoc&>(document)); }

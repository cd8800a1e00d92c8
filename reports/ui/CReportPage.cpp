/*
 * Builds the tabs of a company report as HTML files in the temporary folder and shows each in its
 * own browser. Constructing a tab only copies the current company record; EnsureBuilt later
 * creates the browser and calls the tab's BuildPage, which has a page builder turn that record and
 * the data folder into HTML. WriteAndShow then saves the result and navigates to it. On the two
 * history tabs, following a chart link first draws the chart and writes its page, so the browser
 * finds both. Settings, the current record and the speech object are shared through theApp().
 */
#include "reports/ui/CReportPage.h"

#include "appservices/core/CTextToSpeech.h"
#include "appservices/core/PryxAppBase.h"
#include "platform/core/Prompts.h"
#include "reports/core/BalanceSheetPage.h"
#include "reports/core/CFundamentalChart.h"
#include "reports/core/EarningsPage.h"
#include "reports/core/FundOwnersPage.h"
#include "reports/core/HistoryPages.h"
#include "reports/core/PageFiles.h"
#include "reports/core/TextPages.h"
#include "reports/ui/ReportBrowser.h"

#include <QDir>
#include <QPrinter>
#include <QVBoxLayout>
#include <cstring>

CReportPage::CReportPage(QString caption, QString fileName, QWidget* parent)
    : QWidget(parent), m_caption(std::move(caption)), m_fileName(std::move(fileName))
{
    // The page keeps the company it was opened on; later changes of the current record
    // do not reach an open report.
    const QByteArray& current = theApp().m_CurrentRecord;
    // A shorter buffer would be read past its end, so it is skipped and m_record keeps its
    // zero-initialised state; the builders are then given that empty record.
    if (current.size() >= qsizetype(sizeof(CompanyRecord)))
        CopyCompanyRecord(&m_record, reinterpret_cast<const CompanyRecord*>(current.constData()));
    // The layout starts empty but has to exist from here on, because EnsureBuilt adds the browser
    // through layout().
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// The path depends on the tab and the temp folder setting, not on the company, so reports on two
// companies use the same file for the same tab.
QString CReportPage::PagePath() const
{
    return QDir(theApp().Settings().tempFolder).filePath(m_fileName);
}

// A non-null m_browser is what marks the tab as built, so a second call does nothing, even when
// the first build could not write its file. The virtual calls are made here because in the base
// constructor they could not reach the derived tab.
void CReportPage::EnsureBuilt()
{
    if (m_browser)
        return;
    m_browser = new ReportBrowser(this);
    layout()->addWidget(m_browser);
    if (ReportsCommandState())
        connect(m_browser, &ReportBrowser::CommandStateChange, this, &CReportPage::CommandStateChange);
    // The hook is in place before BuildPage, and it runs the tab's handler before the address is
    // loaded, which gives a chart link time to create its target. Returning false lets the
    // navigation go on.
    m_browser->m_beforeNavigate = [this](const QUrl& url) {
        OnBeforeNavigate2(url);
        return false;
    };
    BuildPage();
}

// Unlike WriteAndShow this leaves the browser alone, which suits a tab that writes several files
// and opens just one of them.
bool CReportPage::WritePageFile(const QString& fileName, const HtmlPage& page, const QString& failureText)
{
    const Result written = pagefiles::WriteFile(theApp().Settings().tempFolder, fileName, page.Bytes());
    if (!written) {
        prompts::Show(failureText, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
        return false;
    }
    return true;
}

// Needs the browser, so BuildPage has to be reached through EnsureBuilt or after it. The outcome's
// messages appear even if the write then fails; in that case the browser is not navigated.
bool CReportPage::WriteAndShow(const PageOutcome& outcome, const QString& failureText)
{
    for (const QString& message : outcome.messages)
        prompts::Show(message);
    const Result written = pagefiles::WriteFile(theApp().Settings().tempFolder, m_fileName, outcome.page.Bytes());
    if (!written) {
        prompts::Show(failureText, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
        return false;
    }
    m_browser->Navigate(PagePath());
    return true;
}

// General ---------------------------------------------------------------------------------

CPPageGeneral::CPPageGeneral(QWidget* parent)
    : CReportPage(QStringLiteral("General"), QStringLiteral("snapshot.html"), parent)
{
}

void CPPageGeneral::BuildPage()
{
    m_strSpeech.clear();
    generalpage::Input in;
    in.record = &m_record;
    in.dataFolder = theApp().Settings().dataFolder;
    in.today = QDate::currentDate();
    const auto& averages = theApp().m_MarketAverages;
    // The arithmetic index's 1-, 3- and 5-year returns (see CopyMarketAverages).
    in.marketReturns = {averages[0], averages[4], averages[5]};
    const PageOutcome outcome = generalpage::Build(in);
    // Kept before the file is written, so the text can be spoken even when the page could not be
    // saved.
    m_strSpeech = outcome.speechText;
    WriteAndShow(outcome, QStringLiteral("Cannot open snapshot file file"));
}

// Speaks what the last BuildPage stored, so the tab has to be built before it is activated; until
// then the text is empty. Without a speech object the tab stays silent.
void CPPageGeneral::OnSetActive()
{
    if (CTextToSpeech* speech = theApp().m_pSpeech)
        speech->Speak(m_strSpeech);
}

void CPPageGeneral::OnKillActive()
{
    if (CTextToSpeech* speech = theApp().m_pSpeech)
        speech->Stop();
}

// Balance Sheet ---------------------------------------------------------------------------

CPPageBalanceSheet::CPPageBalanceSheet(QWidget* parent)
    : CReportPage(QStringLiteral("Balance Sheet"), QStringLiteral("balance.html"), parent)
{
}

void CPPageBalanceSheet::BuildPage()
{
    WriteAndShow(balancepage::Build(m_record, theApp().Settings().dataFolder), QStringLiteral("Cannot open file"));
}

// Income Statement ------------------------------------------------------------------------

namespace {
// Strips trailing blanks so that a title suffix follows the name directly: "Acme   " becomes
// "Acme". A name of blanks only ends up empty, and the isEmpty test keeps back() from being called
// on it.
QString CompanyName(const CompanyRecord& r)
{
    QString name = CompanyRecord::Text(r.name);
    while (!name.isEmpty() && name.back().isSpace())
        name.chop(1);
    return name;
}

// The chart pages of both history tabs: the renderer draws chart.jpg, then the page that
// shows it is written under the link's name.
template <typename Draw>
bool WriteChart(CReportPage& page, const QString& fileName, Draw draw)
{
    CFundamentalChart chart;
    chart.m_bOffScreen = true;
    draw(chart);
    // ChartPage takes no arguments, so the HTML is the same for each row and only the image
    // differs. Drawing comes first, so the image is made before the page that shows it.
    const Result written = pagefiles::WriteFile(theApp().Settings().tempFolder, fileName, historypages::ChartPage().Bytes());
    if (!written) {
        prompts::Show(QStringLiteral("Cannot open chart file"), {}, prompts::Buttons::Ok, prompts::Icon::Warning);
        return false;
    }
    (void)page;
    return true;
}
} // namespace

CPPageIncomeStatement::CPPageIncomeStatement(QWidget* parent)
    : CReportPage(QStringLiteral("Income Statement"), QStringLiteral("income.html"), parent)
{
}

void CPPageIncomeStatement::BuildPage()
{
    const QString data = theApp().Settings().dataFolder;
    // The records are kept in the tab because charts are drawn later, when a link is followed, and
    // WriteChartPage reads them from here.
    m_income = historypages::ReadIncome(data, m_record.id);
    m_labels = historypages::ReadLabels(data);
    WriteAndShow(historypages::BuildIncomeStatement(m_record, data), QStringLiteral("Cannot open file"));
}

void CPPageIncomeStatement::OnBeforeNavigate2(const QUrl& url)
{
    // A null result means the address is no chart link of this tab; nothing is written then.
    const historypages::ChartLink* link = historypages::FindIncomeChartLink(url);
    if (!link)
        return;
    WriteChartPage(450, 350, QStringLiteral("vbar"), CompanyName(m_record) + QLatin1String(link->titleSuffix), link->row,
                   QLatin1String(link->page));
}

bool CPPageIncomeStatement::WriteChartPage(int width, int height, const QString& kind, const QString& title, int row,
                                           const QString& fileName)
{
    return WriteChart(*this, fileName, [&](CFundamentalChart& chart) {
        // An empty optional may not be dereferenced, so a record that could not be read is passed
        // as null. The pointers refer to the tab's members and are used only during this call.
        const CFundamentalChart::PageData data{m_income ? &*m_income : nullptr, m_labels ? &*m_labels : nullptr};
        chart.DrawIncomePageChart(data, width, height, kind, title, row);
    });
}

// Historical ----------------------------------------------------------------------------------

CPPageHistorical::CPPageHistorical(QWidget* parent)
    : CReportPage(QStringLiteral("Historical"), QStringLiteral("historical.html"), parent)
{
}

void CPPageHistorical::BuildPage()
{
    const QString data = theApp().Settings().dataFolder;
    // Read again rather than taken from the Income Statement tab, which may never have been
    // opened.
    m_income = historypages::ReadIncome(data, m_record.id);
    m_labels = historypages::ReadLabels(data);
    WriteAndShow(historypages::BuildHistorical(m_record, data), QStringLiteral("Cannot open file"));
}

void CPPageHistorical::OnBeforeNavigate2(const QUrl& url)
{
    const historypages::ChartLink* link = historypages::FindHistoricalChartLink(url);
    if (!link)
        return;
    WriteChartPage(450, 350, QStringLiteral("vbar"), CompanyName(m_record) + QLatin1String(link->titleSuffix), link->row,
                   QLatin1String(link->page));
}

bool CPPageHistorical::WriteChartPage(int width, int height, const QString& kind, const QString& title, int row,
                                      const QString& fileName)
{
    // Same path as on the Income Statement tab, but the row is interpreted by the historical
    // renderer, so row numbers are not interchangeable between the two.
    return WriteChart(*this, fileName, [&](CFundamentalChart& chart) {
        const CFundamentalChart::PageData data{m_income ? &*m_income : nullptr, m_labels ? &*m_labels : nullptr};
        chart.DrawHistoricalPageChart(data, width, height, kind, title, row);
    });
}

// Earnings ----------------------------------------------------------------------------------

CPPageEarnings::CPPageEarnings(QWidget* parent)
    : CReportPage(QStringLiteral("Earnings"), QStringLiteral("earning.html"), parent)
{
}

void CPPageEarnings::BuildPage()
{
    // One build can yield several files, of which outcome.shown names the one to open. With four
    // files and the first one shown, a failure on the third brings a warning and the first still
    // opens; a failure on the first leaves the browser where it is although the others were
    // written.
    const earningspage::Outcome outcome = earningspage::Build(m_record, theApp().Settings().dataFolder);
    bool shownWritten = false;
    for (const earningspage::PageFile& file : outcome.files) {
        const bool ok = WritePageFile(file.fileName, file.page, QStringLiteral("Cannot open file"));
        if (file.fileName == outcome.shown)
            shownWritten = ok;
    }
    // PagePath() would not do here, since the shown file need not carry the tab's own file name.
    if (shownWritten)
        Browser()->Navigate(QDir(theApp().Settings().tempFolder).filePath(outcome.shown));
    // From now on a report whose opener names no page opens here.
    theApp().m_ReportPage = 4;
}

// Commentary --------------------------------------------------------------------------------

CPPageCommentary::CPPageCommentary(QWidget* parent)
    : CReportPage(QStringLiteral("Commentary"), QStringLiteral("commentary.html"), parent)
{
}

void CPPageCommentary::BuildPage()
{
    const PageOutcome outcome = textpages::BuildCommentary(m_record, theApp().Settings().dataFolder);
    m_strSpeech = outcome.speechText;
    WriteAndShow(outcome, QStringLiteral("Cannot open file"));
}

void CPPageCommentary::OnSetActive()
{
    if (CTextToSpeech* speech = theApp().m_pSpeech)
        speech->Speak(m_strSpeech);
}

// The speech object is shared with the General tab, so this tab's text is stopped on leaving.
void CPPageCommentary::OnKillActive()
{
    if (CTextToSpeech* speech = theApp().m_pSpeech)
        speech->Stop();
}

// Supplement and Fund Owners ------------------------------------------------------------------

CPPageSupplement::CPPageSupplement(QWidget* parent)
    : CReportPage(QStringLiteral("Supplement"), QStringLiteral("Supplement.html"), parent)
{
}

void CPPageSupplement::BuildPage()
{
    WriteAndShow(textpages::BuildSupplement(m_record, theApp().Settings().dataFolder), QStringLiteral("Cannot open file"));
}

CPPageFundOwners::CPPageFundOwners(QWidget* parent)
    : CReportPage(QStringLiteral("Fund Owners"), QStringLiteral("fundowners.html"), parent)
{
}

void CPPageFundOwners::BuildPage()
{
    // Nothing of the outcome is kept; the temporary lives until WriteAndShow returns, which is as
    // long as it is needed.
    WriteAndShow(fundowners::Build(m_record, theApp().Settings().dataFolder), QStringLiteral("Cannot open file"));
}

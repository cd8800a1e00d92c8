#include "reports/ui/CReportPage.h"

#include "app/core/CTextToSpeech.h"
#include "app/core/PryxAppBase.h"
#include "reports/core/BalanceSheetPage.h"
#include "reports/core/PageFiles.h"
#include "reports/ui/ReportBrowser.h"
#include "platform/core/Prompts.h"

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
    if (current.size() >= qsizetype(sizeof(CompanyRecord)))
        CopyCompanyRecord(&m_record, reinterpret_cast<const CompanyRecord*>(current.constData()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

QString CReportPage::PagePath() const
{
    return QDir(theApp().Settings().tempFolder).filePath(m_fileName);
}

void CReportPage::EnsureBuilt()
{
    if (m_browser)
        return;
    m_browser = new ReportBrowser(this);
    layout()->addWidget(m_browser);
    if (ReportsCommandState())
        connect(m_browser, &ReportBrowser::CommandStateChange, this, &CReportPage::CommandStateChange);
    m_browser->m_beforeNavigate = [this](const QUrl& url) {
        OnBeforeNavigate2(url);
        return false;
    };
    BuildPage();
}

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

void CReportPage::PrintWithoutDialog(QPrinter* printer)
{
    if (m_browser)
        m_browser->print(printer);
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
    m_strSpeech = outcome.speechText;
    WriteAndShow(outcome, QStringLiteral("Cannot open snapshot file file"));
}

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

// Stand-in pages ----------------------------------------------------------------------------

CPPageStandIn::CPPageStandIn(QString caption, QString fileName, QWidget* parent)
    : CReportPage(std::move(caption), std::move(fileName), parent)
{
}

void CPPageStandIn::BuildPage()
{
    PageOutcome outcome;
    HtmlPage& p = outcome.page;
    p.Markup("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n<html>\n<head>\n<title>");
    p.Text(Caption()).Markup("</title>\n</head>\n<body bgcolor=\"white\">\n");
    WriteTitleLine(p, CompanyRecord::Text(m_record.name).trimmed(), CompanyRecord::Text(m_record.exchange).trimmed(),
                   CompanyRecord::Text(m_record.ticker).trimmed());
    p.Markup("<hr size=\"5\" color=\"#008080\">\n<p>");
    p.Text(Caption()).Markup(" is not available in this version.\n<!-- bottom -->\n");
    p.Append(HtmlPage::Footer());
    WriteAndShow(outcome, QStringLiteral("Cannot open file"));
}

void CPPageStandIn::OnKillActive()
{
    // The Commentary tab stops speech when it leaves the front, as the General tab does.
    if (Caption() == QLatin1String("Commentary"))
        if (CTextToSpeech* speech = theApp().m_pSpeech)
            speech->Stop();
}

#include "app/ui/CChildFrame.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/ui/CQLChildFrame.h"
#include "platform/core/Text1252.h"
#include "platform/ui/MyStatusBar.h"

#include <QLineEdit>
#include <QVBoxLayout>


CChildFrame::CChildFrame(QWidget* parent)
    : CMDIChildWnd(parent)
{
}

void CChildFrame::OnInitialUpdate()
{
    // Now that the frame is in the MDI area it can open maximised.
    if (theApp().m_ShowMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    QWidget* view = widget();
    auto* client = new QWidget;
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_statusBar = new MyStatusBar(client);
    m_statusBar->setSizeGripEnabled(false);

    m_weeklyBox = m_statusBar->AddDateBox(kWeeklyIndicator, 120, &CQLChildFrame::FormatWeekly);
    m_pricesBox = m_statusBar->AddDateBox(kPricesIndicator, 170, &CQLChildFrame::FormatPrices);
    WriteDates();

    if (view) {
        view->setParent(client);
        layout->addWidget(view, 1);
    }
    layout->addWidget(m_statusBar);
    setWidget(client);

    // The caption is the next-window title without trailing blanks; the document's
    // title keeps them and never rewrites the caption.
    QString caption = text1252::TrimRight(theApp().m_strNextTitle);
    // A window opened on a file shows the file's title, as its view would set it.
    if (GetActiveDocument() && !GetActiveDocument()->GetPathName().isEmpty())
        caption = GetActiveDocument()->GetTitle();
    setWindowTitle(caption);
}

void CChildFrame::WriteDates()
{
    if (!m_weeklyBox || !m_pricesBox)
        return;
    const AppSettings& settings = theApp().Settings();
    m_weeklyBox->setText(CQLChildFrame::FormatWeekly(settings.weeklyDataDate));
    m_weeklyBox->setCursorPosition(0);
    m_pricesBox->setText(CQLChildFrame::FormatPrices(settings.intradayPricesDate));
    m_pricesBox->setCursorPosition(0);
}

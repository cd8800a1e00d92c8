#include "app/ui/CChildFrame.h"

#include "app/core/PryxAppBase.h"
#include "companydb/ui/CQLChildFrame.h"
#include "platform/ui/MyStatusBar.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace {
QLineEdit* DateBox(QWidget* parent, const QString& text, const QFont& font)
{
    auto* box = new QLineEdit(text, parent);
    box->setReadOnly(true);
    box->setFrame(false);
    box->setFont(font);
    box->setFocusPolicy(Qt::NoFocus);
    box->setFixedHeight(20);
    return box;
}
} // namespace

CChildFrame::CChildFrame(QWidget* parent)
    : CMDIChildWnd(parent)
{
    if (theApp().m_ShowMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void CChildFrame::OnInitialUpdate()
{
    QWidget* view = widget();
    auto* client = new QWidget;
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_statusBar = new MyStatusBar(client);
    m_statusBar->setSizeGripEnabled(false);

    QFont font = m_statusBar->font();
    font.setPixelSize(11);
    const AppSettings& settings = theApp().Settings();
    m_weeklyBox = DateBox(m_statusBar, CQLChildFrame::FormatWeekly(settings.weeklyDataDate), font);
    m_statusBar->AddControlPane(kWeeklyIndicator, m_weeklyBox, 120);
    m_pricesBox = DateBox(m_statusBar, CQLChildFrame::FormatPrices(settings.intradayPricesDate), font);
    m_statusBar->AddControlPane(kPricesIndicator, m_pricesBox, 170);

    if (view) {
        view->setParent(client);
        layout->addWidget(view, 1);
    }
    layout->addWidget(m_statusBar);
    setWidget(client);

    // The caption is the next-window title without trailing blanks; the document's
    // title keeps them and never rewrites the caption.
    QString caption = theApp().m_strNextTitle;
    while (!caption.isEmpty() && caption.back().isSpace())
        caption.chop(1);
    // A window opened on a file shows the file's title, as its view would set it.
    if (GetActiveDocument() && !GetActiveDocument()->GetPathName().isEmpty())
        caption = GetActiveDocument()->GetTitle();
    setWindowTitle(caption);
}

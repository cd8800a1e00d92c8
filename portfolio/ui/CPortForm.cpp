/*
 * Stacks the ticker strip, the grid view and the status bar in one widget and routes commands to
 * the view. Construction hands both bars to the view, then fills the grid, builds the ticker from
 * the positions and asks for quotes. Command handling tries the view first and falls back to
 * CommandTarget.
 */
#include "portfolio/ui/CPortForm.h"

#include "platform/core/Profile.h"
#include "portfolio/ui/CMyDialogBar.h"
#include "portfolio/ui/CMyTicker.h"
#include "portfolio/ui/CPortView.h"

#include <QVBoxLayout>

CPortForm::CPortForm(CPortDoc& document, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PortfolioForm"));
    setWindowTitle(QStringLiteral("Portfolio Management"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_ticker = new CMyTicker(this);
    m_view = new CPortView(document, this);
    m_statusBar = new CMyDialogBar(this);
    layout->addWidget(m_ticker);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_statusBar);
    // The view needs both bars before the calls below, since BuildTickerFromPositions is given no
    // ticker of its own.
    m_view->AttachBars(m_ticker, m_statusBar);
    m_view->RefreshGrid();
    m_view->BuildTickerFromPositions();
    m_ticker->StartScrolling();
    ApplyBarOptions();
    setFocusProxy(m_view);
    // Online, the holdings are quoted (and the news thread woken) as the window opens.
    m_view->RequestQuotes(true);
}

void CPortForm::ApplyBarOptions()
{
    Profile& user = Profile::User();
    m_ticker->setVisible(user.GetInt(QStringLiteral("Portfolio"), QStringLiteral("ShowTicker"), 1) != 0);
    m_statusBar->setVisible(user.GetInt(QStringLiteral("Portfolio"), QStringLiteral("ShowStatusBar"), 1) != 0);
}

bool CPortForm::OnCmdMsg(int id) { return m_view->OnCmdMsg(id) || CommandTarget::OnCmdMsg(id); }

bool CPortForm::OnUpdateCmdUI(CmdUI& ui)
{
    // The view's own answer wins, so a command it has set to disabled is not enabled again by the
    // HasHandler test.
    if (m_view->OnUpdateCmdUI(ui))
        return true;
    // A command the view handles is enabled, as it would be were the view routed itself.
    if (m_view->HasHandler(ui.id)) {
        ui.enabled = true;
        return true;
    }
    return CommandTarget::OnUpdateCmdUI(ui);
}

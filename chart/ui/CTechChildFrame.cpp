/*
 * Frames one chart view: it builds the window's client from the view and a status bar, and turns
 * button clicks and menu commands into calls on the view. The constructor only registers command
 * handlers; the widgets are made in OnInitialUpdate, so members such as m_prices are null until
 * then. A new security comes from a chooser shared by the frames, which leaves its result in
 * theApp(), and OnSelectNewSecurity copies it from there to the document. SaveModified decides
 * whether the window may close.
 */
#include "chart/ui/CTechChildFrame.h"
#include "platform/core/Text1252.h"

#include "appservices/core/PryxAppBase.h"
#include "chart/core/CTechDoc.h"
#include "chart/ui/CTechView.h"
#include "chart/ui/ChartViewCommands.h"
#include "platform/core/Prompts.h"
#include "platform/ui/IconResources.h"
#include "platform/ui/MyStatusBar.h"

#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

struct ButtonDef {
    int id;
    int bitmap;                     // the program's picture, when it carries one
    QStyle::StandardPixmap icon;    // otherwise the style's
    const char* tip;
};

// The row order matters: OnInitialUpdate stores the buttons by row and enables row 0 by whether a
// chooser is set, so the security row must stay first. Its loop and m_buttons are sized for four
// rows.
const ButtonDef kButtons[] = {
    {CTechChildFrame::kSelectSecurity, 386, QStyle::SP_FileDialogContentsView, "Select a new security"},
    {CTechChildFrame::kResetZoom, 385, QStyle::SP_BrowserReload, "Reset Zoom"},
    {CTechChildFrame::kZoomIn, 382, QStyle::SP_ArrowUp, "Zoom In"},
    {CTechChildFrame::kZoomOut, 384, QStyle::SP_ArrowDown, "Zoom Out"},
};

} // namespace

std::function<bool()>& CTechChildFrame::SecurityChooser()
{
    // Created on the first call and handed out by reference, so a caller installs its chooser by
    // assigning to the result.
    static std::function<bool()> chooser;
    return chooser;
}

CTechChildFrame::CTechChildFrame(QWidget* parent)
    : CMDIChildWnd(parent)
{
    // The status bar's button and the chart menu's "Select New Security...".
    for (int id : {kSelectSecurity, kSelectNewSecurity}) {
        OnCommand(id, [this] { OnSelectNewSecurity(); });
        OnUpdate(id, [](CmdUI& ui) { ui.Enable(bool(SecurityChooser())); });
    }
    OnCommand(kResetZoom, [this] { if (CTechView* v = View()) v->ZoomOut(true); });
    OnCommand(kZoomIn, [this] { if (CTechView* v = View()) v->ZoomIn(0, 0, 0); });
    OnCommand(kZoomOut, [this] { if (CTechView* v = View()) v->ZoomOut(false); });
}

CTechView* CTechChildFrame::View() const
{
    // Null when no view is active or the active one is not a CTechView; the callers here check for
    // it.
    return qobject_cast<CTechView*>(GetActiveView());
}

QString CTechChildFrame::RanksText(int64_t weeklyDataDate)
{
    return QStringLiteral(" Ranks as of: ") + DataDateText(weeklyDataDate);
}

QString CTechChildFrame::PricesText(int64_t intradayPricesDate)
{
    return QStringLiteral(" Prices as of: ") + DataTimeText(intradayPricesDate);
}

void CTechChildFrame::ShowPricesAsOf(int64_t time)
{
    if (!m_prices)
        return;
    m_prices->setText(PricesText(time));
    // setText leaves the cursor at the end, which would scroll a long text; position 0 keeps its
    // beginning in sight.
    m_prices->setCursorPosition(0);
}

// Only trailing blanks go: "Alpha  " and "ALP " give "Alpha (ALP)".
QString CTechChildFrame::Caption(const QString& name, const QString& ticker)
{
    return text1252::TrimRight(name) + QStringLiteral(" (") + text1252::TrimRight(ticker) + QStringLiteral(")");
}

void CTechChildFrame::OnInitialUpdate()
{
    CTechView* view = View();
    auto* client = new QWidget;
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_statusBar = new MyStatusBar(client);
    m_statusBar->setSizeGripEnabled(false);
    for (int i = 0; i < 4; ++i) {
        auto* button = new QToolButton(m_statusBar);
        const QPixmap picture = icons::LoadIconResource(kButtons[i].bitmap);
        button->setIcon(picture.isNull() ? style()->standardIcon(kButtons[i].icon) : QIcon(picture));
        button->setToolTip(QString::fromLatin1(kButtons[i].tip));
        button->setAutoRaise(true);
        button->setFixedSize(20, 20);
        const int id = kButtons[i].id;
        connect(button, &QToolButton::clicked, this, [this, id] {
            // The button's own state does not follow the command's, so the command is asked
            // whether it is enabled before it runs.
            if (commands::Update({this}, id).enabled)
                OnCmdMsg(id);
        });
        m_statusBar->AddControlPane(id, button, 20);
        m_buttons[i] = button;
    }
    m_buttons[0]->setEnabled(bool(SecurityChooser()));

    const AppSettings& settings = theApp().Settings();
    m_ranks = m_statusBar->AddDateBox(kRanksField, 120, &RanksText);
    m_ranks->setText(RanksText(settings.weeklyDataDate));
    m_ranks->setCursorPosition(0);
    m_prices = m_statusBar->AddDateBox(kPricesField, 170, &PricesText);
    m_prices->setText(PricesText(settings.intradayPricesDate));
    m_prices->setCursorPosition(0);

    if (view) {
        view->setParent(client);
        layout->addWidget(view, 1);
    }
    layout->addWidget(m_statusBar);
    setWidget(client);
    // A window opened on a file shows the file's title.
    if (GetActiveDocument() && !GetActiveDocument()->GetPathName().isEmpty())
        setWindowTitle(GetActiveDocument()->GetTitle());
    else
        setWindowTitle(Caption(theApp().m_strNextTitle, theApp().m_strNextTicker));
    setMinimumSize(300, 220);
    // Maximised once the client is in place, so that the chart is laid out at the size
    // it is shown at; restored, it comes back at the size the MDI area gave it.
    if (theApp().m_ShowMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    // Called last, when the date boxes exist and ShowPricesAsOf has a box to write to.
    if (view)
        view->OnInitialUpdate();
}

void CTechChildFrame::OnSelectNewSecurity()
{
    // The first test asks whether a chooser is set, the second runs it; a result of false leaves
    // the chart as it was.
    if (!SecurityChooser() || !SecurityChooser()())
        return;
    CTechView* view = View();
    if (!view)
        return;
    CTechDoc& doc = view->TechDoc();
    ChartSecurity security;
    security.name = theApp().m_strNextTitle;
    security.ticker = theApp().m_strNextTicker;
    security.id = theApp().m_nNextCompanyId;
    doc.SetCompany(security);
    // The qualified call runs CDocument's own SetTitle, bypassing any version in CTechDoc.
    doc.CDocument::SetTitle(text1252::TrimRight(theApp().m_strNextTitle));
    view->LoadSecurityData(true);
    setWindowTitle(Caption(doc.m_pSecurity.name, doc.m_pSecurity.ticker));
    view->update();
}

// Returns true when the window may close: nothing to save, saved, or changes given up. Cancel, or
// a save that returns false, keeps it open.
bool CTechChildFrame::SaveModified()
{
    CTechView* view = View();
    CDocument* doc = GetActiveDocument();
    if (!view || !doc || !doc->IsModified())
        return true;
    const QString title = doc->GetTitle().trimmed().isEmpty() ? windowTitle() : doc->GetTitle().trimmed();
    switch (prompts::Show(QStringLiteral("Save changes to %1?").arg(title), {}, prompts::Buttons::YesNoCancel,
                          prompts::Icon::Warning, prompts::Answer::Yes)) {
    case prompts::Answer::Yes:
        // A chart that has its file (opened from it, or saved there) is saved to it; any
        // other asks where, and a save cancelled in its file chooser keeps the window open.
        if (!doc->GetPathName().isEmpty())
            return chartview::SaveChart(*view, doc->GetPathName(), false);
        return chartview::OnSave(*view);
    case prompts::Answer::No:
        // Clearing the flag keeps a second call from asking again about changes the user has given
        // up.
        doc->SetModifiedFlag(false);
        return true;
    default:
        return false;
    }
}

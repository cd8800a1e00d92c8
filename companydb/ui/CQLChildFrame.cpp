#include "companydb/ui/CQLChildFrame.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/ui/CQLDoc.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CompanyListServices.h"
#include "platform/core/PostToThread.h"
#include "platform/ui/MyStatusBar.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QCoreApplication>
#include <QLineEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// The frame list: written on the user-interface thread, read by workers, always under FramesLock.
std::mutex& FramesLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<std::shared_ptr<CQLFrameLink>>& FrameList()
{
    static std::vector<std::shared_ptr<CQLFrameLink>> frames;
    return frames;
}

bool OnUiThread(QObject* object)
{
    return QThread::currentThread() == object->thread();
}
} // namespace

CQLChildFrame::CQLChildFrame(QWidget* parent)
    : CMDIChildWnd(parent), m_link(std::make_shared<CQLFrameLink>()), mutex(m_link->mutex), closing(m_link->closing)
{
    m_link->frame = this;
}

void CQLFrameLink::ShowQuotesUpdating()
{
    if (closing)
        return;
    // Widgets belong to the user-interface thread; the frame may be gone by the time it runs.
    threads::PostTo(qApp, [link = shared_from_this()] {
        if (link->frame)
            link->frame->ShowQuotesUpdating();
    });
}

void CQLFrameLink::UpdateStatusText()
{
    if (closing)
        return;
    threads::PostTo(qApp, [link = shared_from_this()] {
        if (link->frame)
            link->frame->UpdateStatusText();
    });
}

CQLDoc* CQLChildFrame::Document() const
{
    return dynamic_cast<CQLDoc*>(GetActiveDocument());
}

void CQLChildFrame::OnInitialUpdate()
{
    if (theApp().m_ShowMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    if (!OnCreateClient())
        return;
    if (view)
        view->OnInitialUpdate();
}

CQLChildFrame::~CQLChildFrame()
{
    // The view goes first: it still reads its document while it is destroyed.
    if (m_client)
        delete m_client;
    else
        delete GetActiveView();
    m_client = nullptr;
    view = nullptr;
    int remaining = 0;
    {
        std::lock_guard<std::mutex> lock(FramesLock());
        auto& list = FrameList();
        list.erase(std::remove(list.begin(), list.end(), m_link), list.end());
        remaining = int(list.size());
    }
    // A worker still holding the link finds the frame gone.
    m_link->closing = 1;
    ListServices().ListWindowCountChanged(remaining);
    if (remaining < 1)
        theApp().m_QLWindowOpen = 0;
}

QList<CQLChildFrame*> CQLChildFrame::Frames()
{
    QList<CQLChildFrame*> frames;
    std::lock_guard<std::mutex> lock(FramesLock());
    for (const auto& link : FrameList())
        if (link->frame)
            frames.append(link->frame);
    return frames;
}

std::vector<std::shared_ptr<CQLFrameLink>> CQLChildFrame::FrameLinks()
{
    std::lock_guard<std::mutex> lock(FramesLock());
    return FrameList();
}

QString CQLChildFrame::FormatWeekly(int64_t weeklyDataDate)
{
    return QStringLiteral(" Weekly as of: ") + DataDateText(weeklyDataDate);
}

QString CQLChildFrame::FormatPrices(int64_t intradayPricesDate)
{
    return QStringLiteral(" Prices as of: ") + DataTimeText(intradayPricesDate);
}

bool CQLChildFrame::OnCreateClient()
{
    auto* newView = qobject_cast<CQLView*>(GetActiveView());
    m_client = new QWidget(this);
    auto* layout = new QVBoxLayout(m_client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_statusBar = new MyStatusBar(m_client);
    m_statusBar->setSizeGripEnabled(false);

    // 120 and 170 pixels, or what the texts of a date need in the boxes' font.
    m_weeklyEdit = m_statusBar->AddDateBox(kWeeklyIndicator, 120, &FormatWeekly);
    m_pricesEdit = m_statusBar->AddDateBox(kPricesIndicator, 170, &FormatPrices);
    theApp().OnDataDatesChanged(this, [this] {
        if (!closing)
            WriteDates();
    });
    WriteDates();

    {
        std::lock_guard<std::mutex> lock(FramesLock());
        FrameList().push_back(m_link);
    }
    if (newView) {
        // The template made the view the frame's content; it moves into the client
        // area above the status bar.
        setWidget(nullptr);
        layout->addWidget(newView, 1);
        view = newView;
    }
    layout->addWidget(m_statusBar);
    setWidget(m_client);
    return true;
}

void CQLChildFrame::SetMessageText(const QString& text)
{
    if (m_statusBar)
        m_statusBar->SetMessageText(text);
}

QString CQLChildFrame::MessageText() const
{
    return m_statusBar ? m_statusBar->MessageText() : QString();
}

QString CQLChildFrame::WeeklyText() const
{
    return m_weeklyEdit ? m_weeklyEdit->text() : QString();
}

QString CQLChildFrame::PricesText() const
{
    return m_pricesEdit ? m_pricesEdit->text() : QString();
}

void CQLChildFrame::ShowQuotesUpdating()
{
    if (closing)
        return;
    // Widgets belong to the user-interface thread: a worker's call is posted there.
    if (!OnUiThread(this)) {
        threads::PostTo(this, [this] { ShowQuotesUpdating(); });
        return;
    }
    SetMessageText(QStringLiteral("Updating ... (Quotes delayed at least 20 minutes)"));
    if (m_statusBar)
        m_statusBar->repaint();
}

void CQLChildFrame::UpdateStatusText()
{
    if (closing)
        return;
    if (!OnUiThread(this)) {
        threads::PostTo(this, [this] { UpdateStatusText(); });
        return;
    }
    WriteStatus();
}

void CQLChildFrame::WriteStatus()
{
    if (closing || !m_statusBar)
        return;
    WriteDates();
    if (view)
        SetMessageText(QStringLiteral("%1 Records").arg(view->VisibleCount()));
}

void CQLChildFrame::WriteDates()
{
    const AppSettings& settings = theApp().Settings();
    m_weeklyEdit->setText(FormatWeekly(settings.weeklyDataDate));
    m_pricesEdit->setText(FormatPrices(settings.intradayPricesDate));
    m_weeklyEdit->setCursorPosition(0);
    m_pricesEdit->setCursorPosition(0);
}

void CQLChildFrame::closeEvent(QCloseEvent* event)
{
    if (m_closeAccepted) {
        CMDIChildWnd::closeEvent(event);
        if (!event->isAccepted())
            CloseRefused();
        return;
    }
    if (!canClose) {
        event->ignore();
        return;
    }
    closing = 1;
    // A cycle of the intraday prices thread holds the mutex: the window closes once
    // the cycle has ended, without blocking the user-interface thread meanwhile.
    if (!mutex.try_lock()) {
        event->ignore();
        QTimer::singleShot(50, this, &CQLChildFrame::TryClose);
        return;
    }
    mutex.unlock();
    m_closeAccepted = true;
    CMDIChildWnd::closeEvent(event);
    if (!event->isAccepted())
        CloseRefused();
}

void CQLChildFrame::TryClose()
{
    if (!closing)
        return;  // the close was given up meanwhile
    if (!mutex.try_lock()) {
        QTimer::singleShot(50, this, &CQLChildFrame::TryClose);
        return;
    }
    mutex.unlock();
    m_closeAccepted = true;
    if (!close())
        CloseRefused();
}

void CQLChildFrame::CloseRefused()
{
    // The window stays: its status texts are kept up to date again.
    m_closeAccepted = false;
    closing = 0;
}

#include "tests/common/AppTestSupport.h"

#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "online/core/CLoginModel.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/ui/CMDIChildWnd.h"
#include "portfolio/core/PortfolioModel.h"
#include "tests/common/TestUtil.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace apptest {

namespace {
// The pause after the main frame's farewell is for the voice, which the tests do not hear.
constexpr int kClosePauseMs = 10;
} // namespace

bool WriteOneAccountPortfolio(const QString& dataDir)
{
    portfolio::PortfolioModel saved;
    saved.AddAccount(QStringLiteral("Brokerage"));
    return testutil::WriteAll(QDir(dataDir).filePath(QString::fromLatin1(portfolio::PortfolioModel::kPortfolioFileName)),
                              saved.PortfolioText());
}

Profile& WriteProfileFolders(const QString& profileDir, const QString& dataDir, const QString& timeSeriesDir)
{
    Profile::SetUserFile(QDir(profileDir).filePath(QStringLiteral("user.ini")));
    Profile& user = Profile::User();
    const QString section = QStringLiteral("Settings");
    user.WriteString(section, QStringLiteral("InstallDrive"), profileDir);
    user.WriteString(section, QStringLiteral("DataDrive"), dataDir);
    if (!timeSeriesDir.isEmpty())
        user.WriteString(section, QStringLiteral("TimeSeriesDrive"), timeSeriesDir);
    // A folder of its own, as the program's is: the pages written there lay their cover banner
    // one folder above them.
    user.WriteString(section, QStringLiteral("TempDrive"), QDir(profileDir).filePath(QStringLiteral("Temp")));
    user.WriteInt(section, QStringLiteral("ShowMaximized"), 0);
    return user;
}

std::unique_ptr<CPryxApp> NewApp(Prompts prompts)
{
    QApplication::setQuitOnLastWindowClosed(false);
    g_bOnline = 0;
    g_bLoggedOn = 0;
    g_bRunUpdateAtStart = 0;
    auto app = std::make_unique<CPryxApp>();
    app->m_nSplashMs = 0;
    app->m_nClosePauseMs = kClosePauseMs;
    // The user's own choice in the tip of the day: no tip at start-up.
    Profile::User().WriteInt(QStringLiteral("SampleTip"), QStringLiteral("ShowAtStartup"), 0);
    // The program installs its own service only where none is in place.
    if (prompts == Prompts::Program)
        prompts::Install(nullptr);
    app->m_runLogin = [](bool) { return CLoginModel::kWorkOffline; };
    return app;
}

CMainFrame* NewMainFrame(CPryxApp& app)
{
    auto* frame = new CMainFrame;
    // No pause at all: the frame tests time their closing to the millisecond.
    frame->m_nClosePauseMs = 0;
    frame->SetAppTarget(&app);
    return frame;
}

int ExitCountingUpdateOffers(CMainFrame* frame)
{
    int offers = 0;
    frame->m_runProgramUpdate = [&offers](QString&) {
        ++offers;
        return false;
    };
    const QPointer<CMainFrame> closing = frame;
    closing->close();
    QApplication::processEvents();
    delete closing.data();
    return offers;
}

bool PumpUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void CloseApp(std::unique_ptr<CPryxApp>& app)
{
    // The frame may be on its way out already (closed by the test): the deferred
    // deletions then take it.
    QPointer<CMainFrame> frame = CMainFrame::Get();
    if (frame) {
        // What a test changed is dropped unasked (a test of the question asks it itself).
        for (QMdiSubWindow* sub : frame->MdiArea()->subWindowList())
            if (auto* child = qobject_cast<CMDIChildWnd*>(sub); child && child->GetActiveDocument())
                child->GetActiveDocument()->SetModifiedFlag(false);
        frame->MdiArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    delete frame.data();
    app.reset();
    prompts::Install(nullptr);
    // What the program still had to write in the profile goes there now, while the test's
    // folder is there: a test that starts the program again on a new folder (and removed the
    // old one) would else have it written into the old folder, made again.
    Profile::User().Sync();
}

namespace {
void CollectItems(const QList<QAction*>& actions, const QString& path, std::map<QString, QAction*>& out)
{
    for (QAction* a : actions) {
        if (a->isSeparator())
            continue;
        const QString itemPath = path.isEmpty() ? a->text() : path + "/" + a->text();
        if (a->menu())
            CollectItems(a->menu()->actions(), itemPath, out);
        else
            out[itemPath] = a;
    }
}
} // namespace

std::map<QString, QAction*> MenuBarItems(CMainFrame* frame)
{
    frame->UpdateCommandActions();
    std::map<QString, QAction*> items;
    CollectItems(frame->menuBar()->actions(), {}, items);
    return items;
}

} // namespace apptest

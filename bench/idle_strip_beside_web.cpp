// What the idle program costs with the portfolio window (its ticker strip moving) and a
// web page side by side in one main window: the process's CPU time over 10 seconds.
// Run it under a real display (DISPLAY set): the offscreen platform composes nothing, so
// there the figure means little. --composed leaves the web page composed by the graphics
// stack, as it would be without the application object's setting, for comparison.
#include "app/ui/CPryxApp.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

using namespace portfolio;

namespace {

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double IdleShare(int ms)
{
    const double cpu = ProcessCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return (ProcessCpuSeconds() - cpu) / (double(wall.elapsed()) / 1000.0);
}

} // namespace

int main(int argc, char** argv)
{
    const bool composed = argc > 1 && std::strcmp(argv[1], "--composed") == 0;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication qapp(argc, argv);
    prompts::UnattendedPrompts quiet;
    prompts::Install(&quiet);
    std::unique_ptr<CPryxApp> app;
    if (!composed)
        app = std::make_unique<CPryxApp>();  // its settings only; no log-on, no frame
    QTemporaryDir dir;
    Profile::SetUserFile(dir.filePath(QStringLiteral("user.ini")));
    {
        PortfolioModel m;
        m.AddAccount(QStringLiteral("Brokerage"));
        m.CreatePosition(0, QStringLiteral("<CASH>"), kCashClass);
        for (int k = 0; k < 7; ++k) {
            const int h = m.CreatePosition(0, QStringLiteral("T%1").arg(k), kStock);
            PositionRecord& p = m.Positions()[h];
            p.SetName(QStringLiteral("Company %1").arg(k));
            p.quantity = 100, p.costBasis = 1000, p.lastPrice = 10 + k, p.change = 0.5;
        }
        m.SaveFiles(dir.path());
    }
    QMainWindow frame;
    auto* mdi = new QMdiArea;
    frame.setCentralWidget(mdi);
    frame.resize(1600, 1000);
    CPortDoc doc(dir.path());
    doc.OnNewDocument();
    auto* form = new CPortForm(doc);
    QMdiSubWindow* portfolio = mdi->addSubWindow(form);
    auto* web = new QWebEngineView;
    web->setHtml(QStringLiteral("<html><body><h1>Quiet page</h1><p>Nothing moves here.</p></body></html>"));
    QMdiSubWindow* page = mdi->addSubWindow(web);
    frame.show();
    portfolio->setGeometry(0, 0, 1000, 600);
    page->setGeometry(1000, 0, 560, 600);
    portfolio->show();
    page->show();
    IdleShare(3000);  // the page loads and settles
    std::printf("%s, web page %s: %.1f %% of a core over 10 s\n", qPrintable(QGuiApplication::platformName()),
                composed ? "composed by the graphics stack" : "drawn as the program draws it",
                IdleShare(10000) * 100);
    delete page;
    delete portfolio;
    app.reset();
    prompts::Install(nullptr);
    return 0;
}

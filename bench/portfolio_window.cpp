// Opens a portfolio at its limits (100 accounts, 10,000 holdings) in the portfolio
// window, then times a full repaint, scrolling through it and a regrouping.
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortForm.h"
#include "portfolio/ui/CPortView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>

using namespace portfolio;

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    prompts::UnattendedPrompts quiet;
    prompts::Install(&quiet);
    QTemporaryDir dir;
    // The holdings carry no transactions (their replayed quantity is 0): show them all.
    Profile::SetUserFile(dir.filePath(QStringLiteral("user.ini")));
    Profile::User().WriteInt(QStringLiteral("Portfolio"), QStringLiteral("ShowSoldSecurites"), 1);
    {
        PortfolioModel m;
        for (int a = 0; a < kMaxAccounts; ++a)
            m.AddAccount(QStringLiteral("Account %1").arg(a));
        for (int a = 0; a < kMaxAccounts; ++a) {
            m.CreatePosition(a, QStringLiteral("<CASH>"), kCashClass);
            for (int k = 1; k < kMaxPositions / kMaxAccounts; ++k) {
                const int h = m.CreatePosition(a, QStringLiteral("T%1").arg(k * 7 % 5000), kStock);
                PositionRecord& p = m.Positions()[h];
                p.SetName(QStringLiteral("Company %1").arg(k * 7 % 5000));
                p.quantity = 100 + k, p.costBasis = 1000 + 10 * k, p.lastPrice = 10 + k % 90, p.change = (k % 5) - 2;
            }
        }
        m.SaveFiles(dir.path());
    }
    QElapsedTimer t;
    t.start();
    CPortDoc doc(dir.path());
    doc.OnNewDocument();
    CPortForm form(doc);  // the grid with its ticker strip and status bar
    CPortView& view = *form.View();
    form.resize(1280, 800);
    form.show();
    QApplication::processEvents();
    std::printf("open (load, recalculate, first layout): %lld ms, %d rows\n", t.elapsed(), view.GetRowCount());
    const int repaints = 20;
    t.restart();
    for (int i = 0; i < repaints; ++i)
        (void)form.grab();
    std::printf("full repaint: %.2f ms\n", double(t.elapsed()) / repaints);
    QScrollBar* bar = view.verticalScrollBar();
    t.restart();
    int steps = 0;
    for (int v = 0; v <= bar->maximum(); v += bar->pageStep(), ++steps) {
        bar->setValue(v);
        view.viewport()->repaint();
    }
    std::printf("scroll by pages: %.2f ms per page over %d pages\n", double(t.elapsed()) / std::max(1, steps), steps);
    t.restart();
    view.SetGroupBy(PortfolioGrid::ByPosition);
    view.viewport()->repaint();
    std::printf("regroup by position: %lld ms, %d rows\n", t.elapsed(), view.GetRowCount());
    t.restart();
    view.SetGroupBy(PortfolioGrid::ByAccount);
    view.OnHeaderDblClk(0, 1 + kColMarketValue);
    view.viewport()->repaint();
    std::printf("back to accounts, sort by market value: %lld ms\n", t.elapsed());
    prompts::Install(nullptr);
    return 0;
}

// Opens a portfolio at its limits (100 accounts, 10,000 holdings) in the portfolio
// window, then times a full repaint, scrolling through it and a regrouping.
//
// The open is timed as the program does it (the document reads the files, then the window
// is laid out and painted), with the reading's steps as the reading itself notes them
// (ReadSteps), so that a change to the open path shows where its cost went: the set lock,
// the reading of port2.ini, the quote cache, the replay of the holdings, the fingerprints and
// the digest the window keeps to see another copy's changes. Times are the main thread's
// processor time, steady on a machine other work shares; the open is also given in wall time.
#include "CpuTimer.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "portfolio/core/ReadSteps.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortForm.h"
#include "portfolio/ui/CPortView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>

using namespace portfolio;

namespace {

double Ms(const CpuTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

} // namespace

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
    CpuTimer cpu;
    t.start();
    CPortDoc doc(dir.path());
    ReadSteps split;
    doc.OnNewDocument();
    const double reading = Ms(cpu);
    cpu.restart();
    CPortForm form(doc);  // the grid with its ticker strip and status bar
    CPortView& view = *form.View();
    form.resize(1280, 800);
    form.show();
    QApplication::processEvents();
    const double layout = Ms(cpu);
    std::printf("open (load, recalculate, first layout): %lld ms, %.1f ms CPU, %d rows\n", t.elapsed(), reading + layout,
                view.GetRowCount());
    std::printf("  reading the files (the document):        %7.1f ms\n", reading);
    std::printf("    set lock, interrupted sets finished:   %7.1f ms\n", split.Ms(ReadSteps::Lock));
    std::printf("    load (port2.ini read and parsed):      %7.1f ms\n", split.Ms(ReadSteps::Load));
    std::printf("    quote cache:                           %7.1f ms\n", split.Ms(ReadSteps::Cache));
    std::printf("    replay of the holdings:                %7.1f ms\n", split.Ms(ReadSteps::Replay));
    std::printf("    fingerprints of port2.ini, cache2.kwp: %7.1f ms\n", split.Ms(ReadSteps::Fingerprints));
    std::printf("    digest of the user's part, its copy:   %7.1f ms\n", split.Ms(ReadSteps::Digests));
    std::printf("  first layout (the window, first paint):  %7.1f ms\n", layout);
    cpu.restart();
    doc.Model().RecalculatePortfolio();
    std::printf("    of which one recalculation:            %7.1f ms\n", Ms(cpu));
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

// Opens a portfolio at its limits (100 accounts, 10,000 holdings) in the portfolio
// window, then times a full repaint, scrolling through it and a regrouping.
//
// The open is timed as the program does it (the document reads the files, then the window
// is laid out and painted), and then step by step on the same files, so that a change to
// the open path shows where its cost went: the reading of port2.ini, the quote cache, the
// replay of the holdings, the recalculation, the digests and fingerprints the window keeps
// to see another copy's changes, and what is left of the document's reading (the set lock,
// finishing interrupted sets). Times are the main thread's CPU time, steady on a machine
// other work shares; the open is also given in wall time.
#include "CpuTimer.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "portfolio/core/PortfolioChanges.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortForm.h"
#include "portfolio/ui/CPortView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>

using namespace portfolio;

namespace {

double Ms(const CpuTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// The steps of the document's reading, each apart, on the files at `folder`.
void TimeSteps(const QString& folder, double reading)
{
    CpuTimer t;
    PortfolioModel m;
    QFile file(QDir(folder).filePath(QLatin1String(PortfolioModel::kPortfolioFileName)));
    file.open(QIODevice::ReadOnly);
    m.ReadPortfolioText(file.readAll());
    m.RenumberAccounts();
    const double load = Ms(t);
    t.restart();
    m.LoadQuoteCache(folder);
    const double cache = Ms(t);
    t.restart();
    // As the load does: cash rebuilt from the transactions where an account tracking it has none.
    bool rebuildCash = false;
    for (const AccountRecord& a : m.Accounts())
        rebuildCash = rebuildCash || (a.cashBalance == 0.0 && a.tracksCash == 1);
    if (rebuildCash)
        m.RecalculateAllPositions();
    else
        m.ReplayHoldingFigures();
    m.SortTransactions();
    const double replay = Ms(t);
    t.restart();
    (void)UsersContentDigest(m);
    const PortfolioModel copy = m;
    const double digests = Ms(t);
    t.restart();
    (void)FileFingerprint::Of(QDir(folder).filePath(QLatin1String(PortfolioModel::kPortfolioFileName)));
    (void)FileFingerprint::Of(QDir(folder).filePath(QLatin1String(PortfolioModel::kQuoteCacheFileName)));
    const double prints = Ms(t);
    t.restart();
    m.RecalculatePortfolio();
    const double recalc = Ms(t);
    std::printf("  load (port2.ini read and parsed):        %7.1f ms\n", load);
    std::printf("  quote cache:                             %7.1f ms\n", cache);
    std::printf("  replay of the holdings:                  %7.1f ms\n", replay);
    std::printf("  digest of the user's part, model copy:   %7.1f ms\n", digests);
    std::printf("  fingerprints of port2.ini, cache2.kwp:   %7.1f ms\n", prints);
    std::printf("  rest of the reading (lock, sets, ...):   %7.1f ms\n", reading - load - cache - replay - digests - prints);
    std::printf("  recalculation (values and totals):       %7.1f ms (part of the first layout)\n", recalc);
}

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
    std::printf("  reading the files (the document):       %7.1f ms\n", reading);
    std::printf("  first layout (the window, its recalculation, first paint): %.1f ms\n", layout);
    std::printf("the reading's steps, each timed apart:\n");
    TimeSteps(dir.path(), reading);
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

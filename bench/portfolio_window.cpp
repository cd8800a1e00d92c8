// Opens a portfolio at its limits (100 accounts, 10,000 holdings, 10,000 transactions) in the
// portfolio window, saves it, then times a full repaint, scrolling through it and a regrouping.
//
// The open is timed as the program does it (the document reads the files, then the window
// is laid out and painted), twice: first in a process of its own that does nothing before
// (the benchmark runs itself with --open), as the program's first open after its start is,
// then again in this process, warm. The save is the window's Save after one comment changed.
// Each is split into the steps the code notes (ReadSteps): every moment is charged to exactly
// one step, a step taken within another (a recalculation during the layout, a reading of the
// files during a save) to itself, so the steps add up to the whole and a change to the path
// shows in the step it belongs to. Times are the main thread's processor time, steady on a
// machine other work shares, with the page faults each step took; the wall time of the whole
// and the peak resident memory of the process are given beside them, with the load average.
//
// Every line of the output that gives a time names its step, so that
// scripts/bench-side-by-side.sh REV portfolio_window prints each step's median here and at
// an earlier commit side by side; the figures belong in that comparison, not here.
#include "CpuTimer.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "portfolio/core/ReadSteps.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortForm.h"
#include "portfolio/ui/CPortView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace portfolio;

namespace {

// The first and the last column of the quotes: bid, ask, the day's prices, P/E, yield, dividend.
constexpr int kQuoteColumns[2] = {18, 35};

double Ms(const CpuTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// The machine's load average over the last minute, five and fifteen, as the figures' setting.
QByteArray LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "unknown";
    const QList<QByteArray> parts = f.readLine().split(' ');
    return parts.size() >= 3 ? parts[0] + ' ' + parts[1] + ' ' + parts[2] : QByteArray("unknown");
}

long PeakRssMb()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// Every step of an open or a save, with what it holds.
void PrintSteps(const ReadSteps& steps, std::initializer_list<ReadSteps::Step> which)
{
    static const char* const kNotes[ReadSteps::kSteps] = {
        "other (prompts, set-up, the rest)",
        "set lock, interrupted sets finished",
        "port2.ini read and parsed",
        "cache2.kwp read and applied",
        "replay of the holdings' transactions",
        "file digests (to see another's save)",
        "user's-part digests (text made, hashed)",
        "window built, laid out, first painted",
        "recalculation (valuation and totals)",
        "save: lock, files compared",
        "save: old port2.ini checked for backup",
        "save: text and cache bytes made",
        "save: staged, synced, placed",
        "save: what was written noted",
    };
    for (const ReadSteps::Step s : which)
        std::printf("    %-40s %7.1f ms %7ld faults %3d run(s)\n", kNotes[s], steps.Ms(s), steps.Faults(s), steps.Runs(s));
}

// The document reads the files, then the window is laid out and painted.
struct Opened {
    std::unique_ptr<CPortDoc> doc;
    std::unique_ptr<CPortForm> form;
};

Opened Open(const QString& folder, const char* title)
{
    Opened o;
    QElapsedTimer wall;
    wall.start();
    CpuTimer cpu;
    ReadSteps steps;
    o.doc = std::make_unique<CPortDoc>(folder);
    o.doc->OnNewDocument();
    ReadSteps::Begin(ReadSteps::Window);
    o.form = std::make_unique<CPortForm>(*o.doc);  // the grid with its ticker strip and status bar
    o.form->resize(1280, 800);
    o.form->show();
    QApplication::processEvents();
    steps.End();
    std::printf("%s: %lld ms, %.1f ms CPU, %d rows, peak RSS %ld MB, load average %s\n", title, wall.elapsed(), Ms(cpu),
                o.form->View()->GetRowCount(), PeakRssMb(), LoadAverage().constData());
    PrintSteps(steps, {ReadSteps::Lock, ReadSteps::Load, ReadSteps::Cache, ReadSteps::Replay, ReadSteps::Fingerprints,
                       ReadSteps::Digests, ReadSteps::Recalculation, ReadSteps::Window, ReadSteps::Other});
    return o;
}

// The window's Save after one comment changed.
void Save(CPortDoc& doc, const char* title)
{
    doc.Model().Positions()[1].SetNotes(QStringLiteral("Changed at %1").arg(QDateTime::currentMSecsSinceEpoch()));
    QElapsedTimer wall;
    wall.start();
    CpuTimer cpu;
    ReadSteps steps;
    const bool saved = doc.SaveAll().ok;
    steps.End();
    std::printf("%s: %lld ms, %.1f ms CPU%s, load average %s\n", title, wall.elapsed(), Ms(cpu), saved ? "" : " (FAILED)",
                LoadAverage().constData());
    PrintSteps(steps, {ReadSteps::SaveCheck, ReadSteps::Fingerprints, ReadSteps::SaveBackup, ReadSteps::SaveText,
                       ReadSteps::SaveWrite, ReadSteps::SaveNote, ReadSteps::Load, ReadSteps::Cache, ReadSteps::Replay,
                       ReadSteps::Digests, ReadSteps::Recalculation, ReadSteps::Other});
}

// A portfolio at the program's limits: 100 accounts of 100 holdings. The 10,000 transactions
// the program holds at most go where a real portfolio of that size has them: each account's
// cash deposit, and 33 holdings of each account with a purchase, a second purchase and a
// sale of part (the sale relieves the first lot); the other 66 are watched, without
// transactions (their replayed quantity is 0, so sold holdings are shown).
void WritePortfolio(const QString& folder)
{
    PortfolioModel m;
    const QDate today = QDate::currentDate();
    const auto record = [&m, &today](int position, int32_t kind, int daysAgo, double quantity, double price) {
        TransactionEntry e;
        e.kind = kind;
        e.date = today.addDays(-daysAgo);
        e.quantity = quantity;
        e.price = price;
        e.commission = 9.95;
        e.amount = quantity * price + (kind == kSell ? -e.commission : e.commission);
        m.AddTransaction(position, e);
    };
    for (int a = 0; a < kMaxAccounts; ++a)
        m.AddAccount(QStringLiteral("Account %1").arg(a));
    for (int a = 0; a < kMaxAccounts; ++a) {
        const int cash = m.CreatePosition(a, QStringLiteral("<CASH>"), kCashClass);
        TransactionEntry deposit;
        deposit.kind = kDeposit;
        deposit.date = today.addDays(-900);
        deposit.quantity = 1.0;
        deposit.price = deposit.amount = 1e7;
        m.AddTransaction(cash, deposit);
        for (int k = 1; k < kMaxPositions / kMaxAccounts; ++k) {
            const int h = m.CreatePosition(a, QStringLiteral("T%1").arg(k * 7 % 5000), kStock);
            PositionRecord& p = m.Positions()[h];
            p.SetName(QStringLiteral("Company %1").arg(k * 7 % 5000));
            p.lastPrice = 10 + k % 90, p.change = (k % 5) - 2;
            // Quotes kept as floats, a fifth of them a half at a place the grid shows.
            const float cents = float(k % 20) * 0.05f;
            p.bid = float(p.lastPrice) - cents, p.ask = float(p.lastPrice) + cents;
            p.openPrice = p.highPrice = p.lowPrice = p.closePrice = float(p.lastPrice) + cents / 7.0f;
            p.yearHigh = float(p.lastPrice) * 1.3f, p.yearLow = float(p.lastPrice) * 0.7f;
            p.earningsPerShare = 0.5f + cents, p.peRatio = 8.0f + float(k % 40) * 0.45f;
            p.volatility = 10.0f + cents, p.yield = 0.005f * float(k % 30), p.dividend = 0.0125 * (k % 16);
            if (k % 3 == 0) {
                record(h, kBuy, 800 - k, 100 + k, 8 + k % 90);
                record(h, kBuy, 400 - k, 50, 9 + k % 90);
                record(h, kSell, 100 - k / 2, 60, 11 + k % 90);
            }
        }
    }
    if (m.Transactions().size() != size_t(kMaxTransactions))
        std::fprintf(stderr, "the portfolio holds %zu transactions\n", m.Transactions().size());
    m.SaveFiles(folder);
}

void Settings(const QString& folder)
{
    Profile::SetUserFile(QDir(folder).filePath(QStringLiteral("user.ini")));
    Profile::User().WriteInt(QStringLiteral("Portfolio"), QStringLiteral("ShowSoldSecurites"), 1);
}

// The first open in a process of its own: this program again, with --open.
void OpenInAProcessOfItsOwn(const char* self, const QString& folder)
{
    std::fflush(stdout);
    const QByteArray path = folder.toLocal8Bit();
    QElapsedTimer wall;
    wall.start();
    const pid_t child = fork();
    if (child == 0) {
        execl(self, self, "--open", path.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage u{};
    if (child < 0 || wait4(child, &status, 0, &u) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("the process of its own failed\n");
        return;
    }
    std::printf("  that process from its start to its end: %lld ms, %.1f ms CPU, %ld page faults, peak RSS %ld MB\n",
                wall.elapsed(), double(u.ru_utime.tv_sec * 1000000 + u.ru_utime.tv_usec + u.ru_stime.tv_sec * 1000000 + u.ru_stime.tv_usec) / 1e3,
                u.ru_minflt + u.ru_majflt, u.ru_maxrss / 1024);
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QElapsedTimer started;
    started.start();
    QApplication app(argc, argv);
    prompts::UnattendedPrompts quiet;
    prompts::Install(&quiet);
    if (argc == 3 && std::strcmp(argv[1], "--open") == 0) {
        const QString folder = QString::fromLocal8Bit(argv[2]);
        Settings(folder);
        std::printf("  (the application object ready after %lld ms)\n", started.elapsed());
        Open(folder, "first open in a process of its own");
        prompts::Install(nullptr);
        return 0;
    }
    QTemporaryDir dir;
    Settings(dir.path());
    WritePortfolio(dir.path());
    OpenInAProcessOfItsOwn(argv[0], dir.path());

    Opened opened = Open(dir.path(), "open in this process (warm: it wrote the portfolio)");
    CPortDoc& doc = *opened.doc;
    CPortForm& form = *opened.form;
    CPortView& view = *form.View();
    Save(doc, "save after one comment changed");
    Save(doc, "save again");
    CpuTimer cpu;
    doc.Model().RecalculatePortfolio();
    std::printf("one recalculation: %.1f ms\n", Ms(cpu));
    const int repaints = 20;
    QElapsedTimer t;
    t.start();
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
    // The quote columns, whose floats each show as the decimal they stand for.
    view.scrollTo(view.model()->index(0, kQuoteColumns[0]));
    view.scrollTo(view.model()->index(0, kQuoteColumns[1]));
    t.restart();
    for (int i = 0; i < repaints * 5; ++i)
        view.viewport()->repaint();
    std::printf("repaint of the quote columns: %.2f ms\n", double(t.elapsed()) / (repaints * 5));
    t.restart();
    view.SetGroupBy(PortfolioGrid::ByPosition);
    view.viewport()->repaint();
    std::printf("regroup by position: %lld ms, %d rows\n", t.elapsed(), view.GetRowCount());
    t.restart();
    view.SetGroupBy(PortfolioGrid::ByAccount);
    view.OnHeaderDblClk(0, 1 + kColMarketValue);
    view.viewport()->repaint();
    std::printf("back to accounts, sort by market value: %lld ms\n", t.elapsed());
    // The first accounts folded with a click on their box, then opened again; each click
    // recalculates and repaints.
    const int foldedAccounts = 10;
    const auto clickAccounts = [&](bool open) {
        int clicked = 0;
        for (int row = 1; row <= view.GetRowCount() && clicked < foldedAccounts; ++row) {
            const GridRow& r = view.Grid().Rows()[size_t(row - 1)];
            if (r.type != GridRow::Account || (doc.Model().Accounts()[size_t(r.account)].isExpanded != 0) == open)
                continue;
            view.OnLButtonClickedRowCol(row, 1, Qt::NoModifier, QPoint());
            view.viewport()->repaint();
            ++clicked;
        }
        return clicked;
    };
    t.restart();
    CpuTimer foldCpu;
    ReadSteps foldSteps;
    const int clicks = clickAccounts(false) + clickAccounts(true);
    foldSteps.End();
    std::printf("fold and open an account: %.2f ms per click over %d clicks, %.2f ms CPU per click\n",
                double(t.elapsed()) / std::max(1, clicks), clicks, Ms(foldCpu) / std::max(1, clicks));
    PrintSteps(foldSteps, {ReadSteps::Recalculation, ReadSteps::Other});
    opened.form.reset();
    opened.doc.reset();
    prompts::Install(nullptr);
    return 0;
}

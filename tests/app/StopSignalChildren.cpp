/*
 * Both halves of a stop-signal test, the child process and the test that watches it. In the child,
 * StartWithABuy brings the program up, records a buy through the menu and sets the stop handlers;
 * RunUntilEnded then runs an event loop until the main window is destroyed and prints the exit
 * code. In the parent, StartChild launches this same executable under a test filter and reads its
 * output up to a mark, and ExpectEnded gathers the rest. The halves share no memory: the verdict
 * rests on output text, exit status and the portfolio files.
 */
#include "tests/app/StopSignalChildren.h"

#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "portfolio/core/PortfolioModel.h"
#include "portfolio/ui/CBuy.h"
#include "portfolio/ui/CPortView.h"
#include "tests/common/TestUtil.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>

namespace stopchild {

CPortView* StartWithThePortfolio(const QString& folder, std::unique_ptr<CPryxApp>& app, apptest::Prompts prompts)
{
    apptest::WriteProfileFolders(folder, QDir(folder).filePath("data"));
    app = apptest::NewApp(prompts);
    // `app` keeps the program even when its start failed, so the null result is what tells the
    // caller.
    if (!app->InitInstance({}))
        return nullptr;
    app->MainFrame()->NewPortfolioWindow();
    return apptest::PumpUntilShown<CPortView>();
}

QAction* MenuItem(CPryxApp& app, const char* path)
{
    const auto items = apptest::MenuBarItems(app.MainFrame());
    const auto it = items.find(QString::fromLatin1(path));
    return it == items.end() ? nullptr : it->second;
}

void RecordABuy(CPryxApp& app, CPortView& view, const char* ticker, const char* quantity, const char* price)
{
    view.SelectRow(1);
    QAction* buy = MenuItem(app, "&Portfolio/Record a &Buy...");
    ASSERT_NE(buy, nullptr);
    bool recorded = false;
    // Set up before the trigger, because `recorded` is checked as soon as the trigger returns.
    testutil::DriveDialog<CBuy>("Record a Buy", [&](CBuy* dlg) {
        dlg->m_symbol->setEditText(QString::fromLatin1(ticker));
        for (auto [edit, text] : {std::pair{dlg->m_quantity, quantity}, std::pair{dlg->m_price, price}, std::pair{dlg->m_commission, "0"}}) {
            // Key clicks add to what the field holds, so a preset value has to go first.
            edit->clear();
            QTest::keyClicks(edit, QString::fromLatin1(text));
        }
        dlg->accept();
        recorded = true;
    });
    buy->trigger();
    ASSERT_TRUE(recorded);
}

std::vector<std::string> SavedBuys(const QString& data, const char* ticker)
{
    portfolio::PortfolioModel saved;
    saved.Load(data);
    std::vector<std::string> buys;
    for (const portfolio::TransactionRecord& t : saved.Transactions())
        for (const portfolio::PositionRecord& p : saved.Positions())
            if (p.positionId == t.positionId && p.Ticker().trimmed() == QLatin1String(ticker) && t.kind == portfolio::kBuy)
                buys.push_back(QString::asprintf("%g@%.2f", t.quantity, t.price).toStdString());
    return buys;
}

void StartWithABuy(const QString& folder, std::unique_ptr<CPryxApp>& app)
{
    CPortView* view = StartWithThePortfolio(folder, app);
    ASSERT_NE(view, nullptr);
    // A fatal failure leaves only the function it occurs in; the wrapper ends this one too.
    ASSERT_NO_FATAL_FAILURE(RecordABuy(*app, *view, "CM", "3", "11.11"));
    app->EndOnStopSignals();
}

void RunUntilEnded(CPryxApp& app, const std::function<void()>& first)
{
    QEventLoop loop;
    QObject::connect(app.MainFrame(), &QObject::destroyed, &loop, &QEventLoop::quit);
    if (first)
        QTimer::singleShot(0, &loop, first);
    loop.exec();
    std::printf("ended %d\n", app.ExitInstance());
    // Standard output is buffered when it is a pipe, and the parent looks for this line.
    std::fflush(stdout);
}

bool StartChild(QProcess& program, const QString& filter, const QList<QPair<const char*, QString>>& env,
                std::vector<int> ignored, const char* mark, QByteArray& out)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : env)
        environment.insert(name, value);
    program.setProcessEnvironment(environment);
    testutil::SetChildStopSignals(program, std::move(ignored));
    program.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filter});
    if (!program.waitForStarted(10000))
        return false;
    (void)QTest::qWaitFor([&] {
        // Each read drains the pipe, so the pieces are joined and searched whole: the mark may
        // arrive split.
        out += program.readAllStandardOutput();
        return out.contains(mark) || program.state() == QProcess::NotRunning;
    }, 60000);
    if (out.contains(mark))
        return true;
    // Reached when the child ended early, or still runs unmarked after 60 seconds.
    out += program.readAllStandardError();
    return false;
}

void ExpectEnded(QProcess& program, QByteArray& out, QString& said)
{
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished(10000);
        FAIL() << "the program did not end: " << program.readAllStandardError().left(2000).toStdString();
    }
    out += program.readAllStandardOutput();
    said = QString::fromLocal8Bit(program.readAllStandardError());
}

void ExpectEndedAsExitDoes(QProcess& program, QByteArray& out, const QString& data, QString& said)
{
    ASSERT_NO_FATAL_FAILURE(ExpectEnded(program, out, said));
    // Death by an uncaught signal counts as CrashExit, which tells it from an orderly end.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "killed by the signal: " << said.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << out.toStdString() << said.toStdString();
    EXPECT_TRUE(out.contains("ended 0\n")) << out.toStdString() << said.toStdString();
    EXPECT_EQ(said.count(QLatin1String(": the program ends as File > Exit does.")), 1) << said.toStdString();
    // Comparing the whole list catches a buy saved twice as well as a lost one.
    EXPECT_EQ(SavedBuys(data, "CM"), std::vector<std::string>{"3@11.11"});
}

} // namespace stopchild

#pragma once
// What the tests of a stop signal share: the program started on the window tests' portfolio
// with a buy recorded as a user records it, run as main() runs it in a copy of the test
// program of its own, and what the test expects of it once the signal came.
#include "tests/common/AppTestSupport.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CPortView;
class CPryxApp;
class QAction;
class QProcess;

namespace stopchild {

// Starts the program on the window tests' portfolio in `folder`/data and opens its portfolio
// window; null when it did not come up.
CPortView* StartWithThePortfolio(const QString& folder, std::unique_ptr<CPryxApp>& app,
                                 apptest::Prompts prompts = apptest::Prompts::Test);

// The menu bar's item at `path` ("&File/E&xit"); null when there is none.
QAction* MenuItem(CPryxApp& app, const char* path);

// Record a Buy from the Portfolio menu on the Brokerage: `ticker`, `quantity` @ `price`.
void RecordABuy(CPryxApp& app, CPortView& view, const char* ticker, const char* quantity, const char* price);

// The buys of `ticker` the portfolio files in `data` hold, as "quantity@price".
std::vector<std::string> SavedBuys(const QString& data, const char* ticker);

// The running program of a child test: started on `folder`'s portfolio with the buy of 3 CM at
// 11.11 recorded as a user records it, and its stop handlers in place.
void StartWithABuy(const QString& folder, std::unique_ptr<CPryxApp>& app);

// Runs the child's program as main() runs it, `first` from its event loop, until its main
// window goes; then says its exit code ("ended N").
void RunUntilEnded(CPryxApp& app, const std::function<void()>& first = {});

// A copy of this test program running the child tests `filter` names with `env` added; the
// stop signals set back to their default there but for `ignored`. Waits until the child says
// `mark` (or ends); false, with what it said, when it did not say it.
bool StartChild(QProcess& program, const QString& filter, const QList<QPair<const char*, QString>>& env,
                std::vector<int> ignored, const char* mark, QByteArray& out);

// After the stop signal: the child ended by itself; `out` gets the rest of what it said on
// standard output, `said` what it said on standard error.
void ExpectEnded(QProcess& program, QByteArray& out, QString& said);

// After the stop signal: the child ended by itself as File > Exit ends the program, said so
// once, and its buy is saved. `said` is what it said on standard error.
void ExpectEndedAsExitDoes(QProcess& program, QByteArray& out, const QString& data, QString& said);

} // namespace stopchild

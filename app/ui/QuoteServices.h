#pragma once
// Delayed quotes for the windows that show them: the portfolio's quote cycles and the
// charts' live quotes. Installed once by the main frame; each request runs on a worker
// (http::AsyncRequest) and its answer is applied on the user-interface thread.
#include <QString>
#include <functional>

class CPortView;

namespace quoteservices {

// Installs the portfolio's and the charts' quote requesters.
void Install();

// The quote server's base address now (the named server by UsePrimary, or the test server).
QString QuoteServerBase();

// The news thread unpacked a new intraday.kwd: its news flags go to the open portfolio's
// holdings (by their companies' tickers) and its time to the prices date.
void ReadIntradayNews();

// Called at the end of every portfolio quote cycle, after the grid was refreshed (the
// status bar, alerts and ticker of the portfolio window hook in here).
std::function<void(CPortView&)>& CycleEndHandler();

} // namespace quoteservices

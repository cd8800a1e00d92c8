#pragma once
// One quote cycle of the portfolio: the holdings' tickers go to the quote server in
// batches of at most 50 (the market indexes of the status bar with the first), each
// answer fills the quote fields of the holdings it names, and the cycle ends when a
// batch takes no ticker. No network here: the caller sends each batch and hands back
// what came (or that nothing came); everything runs on the caller's thread.
#include "online/core/QuoteParser.h"
#include "portfolio/core/PortfolioRecords.h"

#include <QDateTime>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace portfolio {

class PortfolioModel;

// Status-bar pane codes 0-3 show a market index.
QString IndexSymbolOfCode(int code);   // "$DJI", "$SPX", "$COMP", "$XAX"; empty otherwise

// Applies the quote section of one holding: the keys are looked for in their order; a
// money-market answer ("AverageMaturity=") reads close price, name, last price, change
// and yield only. The market value follows the last price.
void ApplyPositionQuote(PositionRecord& position, const QByteArray& sectionText, const QDateTime& now);
// The received fields of one holding copied to another holding of the same ticker.
void CopyQuoteFields(const PositionRecord& from, PositionRecord& to);

class QuoteCycle {
public:
    static constexpr int kMaxBatches = 100;

    struct Batch {
        QStringList symbols;   // index symbols first (first batch only), then tickers
        int tickers = 0;       // tickers among them
    };

    explicit QuoteCycle(PortfolioModel& model);

    void SetStatusBarCodes(const std::array<int, 4>& codes) { m_codes = codes; }
    void SetShowSold(bool on) { m_showSold = on; }
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    // Called when the cycle turns to the other named server (after 100 failed batches).
    void SetServerSwitch(std::function<void()> switchServer) { m_switchServer = std::move(switchServer); }

    // The index symbols of the panes that show an index, in pane order, once each.
    QStringList IndexSymbols() const;

    // Starts a cycle; the first batch, or nothing when no holding has a ticker to quote
    // (then no cycle runs).
    std::optional<Batch> Start();
    // The download of the last batch ended; `received` when its answer came whole. The
    // next batch, or nothing when the cycle has ended (quote marks cleared).
    std::optional<Batch> BatchEnded(bool received, const QByteArray& body);

    bool Running() const { return m_running; }
    int Quoted() const { return m_quoted; }
    // Holdings whose quote came in this cycle: none when every answer failed or brought
    // nothing, and then the prices are as old as they were.
    int Priced() const { return m_priced; }
    // Tickers that were requested in this cycle and never answered (their holdings keep
    // their old quote fields).
    const QStringList& Unanswered() const { return m_unanswered; }

    // Market index values and net changes of the four status-bar panes (kept between cycles).
    std::array<double, 4> statusValue{};
    std::array<double, 4> statusChange{};

private:
    std::optional<Batch> Select(bool withIndexes);
    void ApplySection(const quotes::QuoteSection& section);
    void Finish();

    PortfolioModel& m_model;
    std::array<int, 4> m_codes{0, 2, 4, 5};
    bool m_showSold = false;
    std::function<QDateTime()> m_clock;
    std::function<void()> m_switchServer;

    bool m_running = false;
    int m_quoted = 0;
    int m_priced = 0;
    int m_batches = 0;
    int m_sent = 0;
    bool m_serverSwitched = false;
    QStringList m_requested;
    QStringList m_unanswered;
};

} // namespace portfolio

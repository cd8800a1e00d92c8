#include "app/ui/QuoteServices.h"

#include "app/ui/CMainFrame.h"
#include "appservices/core/AppSettings.h"
#include "appservices/core/PryxAppBase.h"
#include "chart/core/CTechDoc.h"
#include "chart/ui/CTechChildFrame.h"
#include "chart/ui/CTechView.h"
#include "companydb/core/IntradayPrices.h"
#include "online/core/AccountRequest.h"
#include "online/core/OnlineFlags.h"
#include "online/core/QuoteParser.h"
#include "online/core/ServerAddressing.h"
#include "online/ui/CProxyAuthDlg.h"
#include "platform/core/HttpAsync.h"
#include "platform/core/Missing.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/ui/MyStatusBar.h"
#include "portfolio/core/PortfolioModel.h"
#include "portfolio/core/QuoteCycle.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/PortfolioAlertDelivery.h"

#include <QApplication>
#include <QPointer>
#include <algorithm>
#include <cstring>

namespace quoteservices {

namespace {

constexpr int kQuoteRequestTimeoutMs = 60000;

void SetFrameStatus(const QString& text)
{
    if (CMainFrame* frame = CMainFrame::Get())
        if (frame->StatusBar())
            frame->StatusBar()->SetMessageText(text);
}

QString FrameStatus()
{
    CMainFrame* frame = CMainFrame::Get();
    return frame && frame->StatusBar() ? frame->StatusBar()->MessageText() : QString();
}

// Ends a progress text of the quotes' own: what another part of the program said meanwhile
// (intraday prices that did not come, say) stays for the user to read.
void EndFrameStatus(const QString& own, const QString& replacement = {})
{
    if (FrameStatus() == own)
        SetFrameStatus(replacement == QLatin1String(quotes::kUpdatingText) ? QString() : replacement);
}

online::AccountCredentials Account()
{
    const AppSettings& s = theApp().Settings();
    return {s.userId, s.password};
}

// The request of one quote download: the account in the Authorization header only.
http::Request QuoteRequest(const QStringList& tickers, bool clientHeader)
{
    const online::ServerConfig config = online::ServerConfig::FromProfile(Profile::User());
    http::Request request = online::AccountDownloadRequest(quotes::QuoteUrl(QuoteServerBase(), tickers), Account(), config.caFile, clientHeader);
    request.timeoutMs = kQuoteRequestTimeoutMs;
    request.maxBodyBytes = quotes::QuoteAnswerLimit(tickers.size());
    return request;
}

void StartRequest(http::AsyncRequest& async, const http::Request& request)
{
    const online::AccountCredentials account = Account();
    async.StartJob([request, account](const std::atomic<bool>& cancel) {
        online::AccountRequestOptions options;
        options.askProxyCredentials = &CProxyAuthDlg::Ask;
        options.credentialsAtOnce = true;
        return online::SendAccountRequest(request, account, options, &cancel).response;
    });
}

// One portfolio window's quote cycles; a child of the view, so it goes with it.
class PortfolioQuotes : public QObject {
public:
    explicit PortfolioQuotes(CPortView& view)
        : QObject(&view), m_view(view), m_cycle(view.Document().Model())
    {
        m_async = new http::AsyncRequest(this);
        connect(m_async, &http::AsyncRequest::Finished, this, [this](const http::Response& r) { OnFinished(r); });
        m_cycle.SetServerSwitch([] {
            AppSettings& s = theApp().Settings();
            s.usePrimary = s.usePrimary ? 0 : 1;
        });
    }

    static PortfolioQuotes& Of(CPortView& view)
    {
        for (QObject* child : view.children())
            if (auto* q = dynamic_cast<PortfolioQuotes*>(child))
                return *q;
        return *new PortfolioQuotes(view);
    }

    void Start()
    {
        if (m_cycle.Running())
            return;
        SetFrameStatus(QLatin1String(quotes::kUpdatingText));
        const Profile& user = Profile::User();
        const QString section = QStringLiteral("Portfolio");
        static const int kDefaults[4] = {0, 2, 4, 5};
        std::array<int, 4> codes{};
        for (int i = 0; i < 4; ++i)
            codes[size_t(i)] = user.GetInt(section, QStringLiteral("StatusBar%1").arg(i + 1), kDefaults[i]);
        m_cycle.SetStatusBarCodes(codes);
        m_codes = codes;
        m_cycle.SetShowSold(m_view.Document().Model().ShowSold());
        const std::optional<portfolio::QuoteCycle::Batch> batch = m_cycle.Start();
        if (!batch)
            return;  // nothing to quote; the status text stays until the next one
        m_view.SetQuoteBusy(true);
        m_failure.clear();
        Send(*batch);
    }

    const portfolio::QuoteCycle& Cycle() const { return m_cycle; }

private:
    void Send(const portfolio::QuoteCycle::Batch& batch)
    {
        SetFrameStatus(QLatin1String(quotes::kUpdatingText));
        StartRequest(*m_async, QuoteRequest(batch.symbols, true));
    }

    void OnFinished(const http::Response& response)
    {
        const bool received = response.ok() && response.status == 200;
        // A batch that brought nothing is said when the cycle ends: the prices stay, and the
        // user learns they are the old ones.
        if (const QString failure = quotes::QuoteFailureText(response.ok(), response.errorText, response.status, response.body);
            !failure.isEmpty() && m_failure.isEmpty())
            m_failure = failure;
        if (const std::optional<portfolio::QuoteCycle::Batch> next = m_cycle.BatchEnded(received, response.body)) {
            Send(*next);
            return;
        }
        End();
    }

    void End()
    {
        portfolio::PortfolioModel& model = m_view.Document().Model();
        // Only a cycle that brought prices stamps them and writes them: after one that failed
        // the files still say how old the prices are. A write that fails (a full disk) is said
        // once, in the status line, until one succeeds again: the updates come on a timer.
        QString notSaved;
        if (m_cycle.Priced() > 0) {
            const Result saved = m_view.Document().SaveQuotes(portfolio::OleFromDateTime(model.Now()));
            if (!saved && !m_saveFailing)
                notSaved = saved.message;
            m_saveFailing = !saved;
        }
        m_view.SetQuoteBusy(false);
        // The market indexes of the status bar's panes.
        const std::array<int, 4> codes = m_codes;
        for (size_t k = 0; k < 4; ++k) {
            const QString symbol = portfolio::IndexSymbolOfCode(codes[k]);
            if (!symbol.isEmpty())
                m_view.SetIndexQuote(symbol, m_cycle.statusValue[k], m_cycle.statusChange[k]);
        }
        m_view.RefreshGrid();
        EndFrameStatus(QLatin1String(quotes::kUpdatingText));
        if (CycleEndHandler())
            CycleEndHandler()(m_view);
        // Last, so that the alerts' own status text does not take its place.
        if (!m_failure.isEmpty())
            SetFrameStatus(m_failure);
        if (!notSaved.isEmpty())
            SetFrameStatus(notSaved);
    }

    CPortView& m_view;
    std::array<int, 4> m_codes{{0, 2, 4, 5}};
    portfolio::QuoteCycle m_cycle;
    http::AsyncRequest* m_async = nullptr;
    QString m_failure;  // why a batch of this cycle brought no prices
    bool m_saveFailing = false;  // the last prices could not be written, and that was said
};

// The latest quote into the chart's last bar: the day's record (so that a change of
// period keeps it) and the last bar of the series the panes are computed from. For a
// longer period the last bar closes at the quote, stretches to its high and low and
// counts its volume instead of the record's.
void ApplyQuoteToLastBar(CTechDoc& doc, const quotes::ChartQuote& q)
{
    const int n = std::min<int>(doc.m_nRecordCount, int(doc.m_pRecords.size()));
    if (n <= 0 || doc.BarCount() <= 0)
        return;
    PriceBarRecord& r = doc.m_pRecords[size_t(n - 1)];
    const PriceBarRecord before = r;
    if (q.high) r.high = float(*q.high);
    if (q.last) r.close = float(*q.last);
    if (q.low) r.low = float(*q.low);
    if (q.open) r.open = float(*q.open);
    if (q.volume) r.volume = int32_t(std::clamp<double>(*q.volume, 0.0, 2147483647.0));
    if (q.lastSaleTime && q.lastSaleTime->isValid())
        r.date = int32_t(q.lastSaleTime->toSecsSinceEpoch());

    const size_t last = size_t(doc.BarCount() - 1);
    auto present = [](double v) { return v != MISSING_DOUBLE; };
    auto set = [&](CTechDoc::Series& series, double v) {
        if (last < series.size())
            series[last] = v;
    };
    if (doc.m_nPeriodicity == PeriodDaily) {
        set(doc.m_pHigh, r.high);
        set(doc.m_pLow, r.low);
        set(doc.m_pOpen, r.open);
        set(doc.m_pClose, r.close);
        set(doc.m_pVolume, r.volume);
    } else {
        if (q.last)
            set(doc.m_pClose, r.close);
        if (q.high && last < doc.m_pHigh.size())
            doc.m_pHigh[last] = present(doc.m_pHigh[last]) ? std::max<double>(doc.m_pHigh[last], r.high) : r.high;
        if (q.low && last < doc.m_pLow.size())
            doc.m_pLow[last] = present(doc.m_pLow[last]) ? std::min<double>(doc.m_pLow[last], r.low) : r.low;
        if (q.volume && last < doc.m_pVolume.size() && present(doc.m_pVolume[last]) && before.volume != MISSING_VALUE)
            doc.m_pVolume[last] += double(r.volume) - double(before.volume);
    }
    if (last < doc.m_pDates.size())
        doc.m_pDates[last] = r.date;
}

// A chart window's live quote download.
class ChartQuotes : public QObject {
public:
    explicit ChartQuotes(CTechView& view) : QObject(&view), m_view(view)
    {
        m_async = new http::AsyncRequest(this);
        connect(m_async, &http::AsyncRequest::Finished, this, [this](const http::Response& r) { OnFinished(r); });
    }

    static ChartQuotes& Of(CTechView& view)
    {
        for (QObject* child : view.children())
            if (auto* q = dynamic_cast<ChartQuotes*>(child))
                return *q;
        return *new ChartQuotes(view);
    }

    void Start()
    {
        if (m_async->IsRunning())
            return;
        SetStatus(QLatin1String(quotes::kUpdatingText));
        QStringList tickers;
        for (const QString& t : m_view.TechDoc().m_quoteTickers) {
            const QString clean = quotes::CleanQuoteTicker(t.toLatin1());
            if (!clean.isEmpty() && !tickers.contains(clean) && tickers.size() < quotes::kMaxTickersPerRequest)
                tickers.append(clean);
        }
        if (tickers.isEmpty()) {
            ClearStatus();
            return;
        }
        // Busy only while the request is being started; the answer comes later, and a second
        // Update Now meanwhile finds this one running and starts none.
        m_view.m_bQuoteBusy = true;
        m_tickerCount = int(tickers.size());
        StartRequest(*m_async, QuoteRequest(tickers, true));
        m_view.m_bQuoteBusy = false;
        ClearStatus();
    }

private:
    CTechChildFrame* Frame() const
    {
        for (QWidget* w = m_view.parentWidget(); w; w = w->parentWidget())
            if (auto* frame = qobject_cast<CTechChildFrame*>(w))
                return frame;
        return nullptr;
    }

    // The request's progress shows on the chart window's own status bar (the one under the
    // chart) and on the program's.
    void SetStatus(const QString& text)
    {
        if (CTechChildFrame* frame = Frame(); frame && frame->StatusBar())
            frame->StatusBar()->SetMessageText(text);
        SetFrameStatus(text);
    }

    void ClearStatus()
    {
        if (CTechChildFrame* frame = Frame(); frame && frame->StatusBar())
            frame->StatusBar()->SetMessageText(QString());
        SetFrameStatus(QString());
    }

    void OnFinished(const http::Response& response)
    {
        const QString failure = quotes::QuoteFailureText(response.ok(), response.errorText, response.status, response.body);
        if (!response.ok() && response.status == 0) {
            // The download could not be opened: no answer came at all. An answer that came,
            // an error page or one cut short, is told in the status lines alone.
            SetStatus(failure);
            prompts::Show(QStringLiteral("Failed to bind to server"));
            return;
        }
        if (!failure.isEmpty()) {
            // Under the chart and in the program's status line: the bars stay as they were.
            SetStatus(failure);
            return;
        }
        CTechDoc& doc = m_view.TechDoc();
        const std::vector<quotes::ChartQuote> list = quotes::ParseChartQuotes(response.body, QDateTime::currentDateTime());
        // The charted security's own section; when none carries its ticker, the only one of
        // an answer to the chart's ticker alone. Another security's quote never moves this
        // chart.
        const QString own = quotes::CleanQuoteTicker(doc.m_pSecurity.ticker.toLatin1());
        const quotes::ChartQuote* quote = nullptr;
        for (const quotes::ChartQuote& q : list)
            if (QString::fromLatin1(q.symbol).compare(own, Qt::CaseInsensitive) == 0) {
                quote = &q;
                break;
            }
        if (!quote && m_tickerCount == 1 && list.size() == 1)
            quote = &list.front();
        if (!quote) {
            // The quote service leaves a ticker it does not know out of its answer: the
            // window says so under the chart, whose bars stay as they were.
            if (CTechChildFrame* frame = Frame(); frame && frame->StatusBar())
                frame->StatusBar()->SetMessageText(quotes::NoQuoteText(own.isEmpty() ? doc.m_pSecurity.ticker.trimmed() : own));
            return;
        }
        if (doc.m_nRecordCount <= 0)
            return;
        ApplyQuoteToLastBar(doc, *quote);
        m_view.RecomputeIndicators(true);
        // The chart's prices are now those of the quote's last sale.
        if (quote->lastSaleTime && quote->lastSaleTime->isValid())
            if (CTechChildFrame* frame = Frame())
                frame->ShowPricesAsOf(quote->lastSaleTime->toSecsSinceEpoch());
    }

    CTechView& m_view;
    http::AsyncRequest* m_async = nullptr;
    int m_tickerCount = 0;  // tickers asked for by the running request
};

} // namespace

QString QuoteServerBase()
{
    const AppSettings& s = theApp().Settings();
    online::ServerChoice choice;
    choice.usePrimary = s.usePrimary != 0;
    choice.useNamedServers = g_bUseNamedServers != 0;
    choice.testServer = g_strTestServer;
    return online::AccountServerUrl(online::ServerConfig::FromProfile(Profile::User()), choice, QString());
}

std::function<void(CPortView&)>& CycleEndHandler()
{
    // The alerts of the new quotes.
    static std::function<void(CPortView&)> handler = [](CPortView& view) {
        const QString checking = QStringLiteral("Checking for Alerts...");
        const QString before = FrameStatus();
        SetFrameStatus(checking);
        PortfolioAlertDelivery::Of(view).CheckAlerts();
        EndFrameStatus(checking, before);
    };
    return handler;
}

void ReadIntradayNews()
{
    AppSettings& settings = theApp().Settings();
    IntradayFile file;
    switch (ReadIntradayFile(settings.DataPath(QLatin1String(kIntradayFileName)), file)) {
    case IntradayReadStatus::Missing:
        prompts::Show(QStringLiteral("Unable to open IntradayNews file in thread"));
        return;
    case IntradayReadStatus::Empty:
        prompts::Show(QStringLiteral("Unable to read IntradayNews.kwd file - Length = 0"));
        return;
    case IntradayReadStatus::Ok:
        break;
    }
    settings.intradayPricesDate = file.stamp;
    theApp().DataDatesChanged();
    CMainFrame* frame = CMainFrame::Get();
    if (!frame)
        return;
    // The news flag of every company the file names goes into the company list; the
    // others keep theirs. The holdings then take it with the rest of their company data.
    for (CompanyListEntry& e : frame->m_companyList.Entries())
        if (const IntradayRecord* r = FindIntradayRecord(file, e.id))
            e.newsFlag = r->newsFlag;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* view = qobject_cast<CPortView*>(w))
            view->RefreshGrid();  // links the holdings to the companies first
}

void Install()
{
    CMainFrame::IntradayNewsHandler() = [] { ReadIntradayNews(); };
    CPortView::SetQuoteRequester([](CPortView& view) { PortfolioQuotes::Of(view).Start(); });
    CPortView::SetNewsWaker([] {
        if (CMainFrame* frame = CMainFrame::Get())
            frame->WakeNewsThread();
    });
    CTechView::QuoteRequester() = [](CTechView& view) { ChartQuotes::Of(view).Start(); };
}

} // namespace quoteservices

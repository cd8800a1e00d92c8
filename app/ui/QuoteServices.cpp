#include "app/ui/QuoteServices.h"

#include "app/core/AppSettings.h"
#include "app/core/PryxAppBase.h"
#include "app/ui/CMainFrame.h"
#include "chart/core/CTechDoc.h"
#include "companydb/core/IntradayPrices.h"
#include "chart/ui/CTechView.h"
#include "online/core/AccountRequest.h"
#include "online/core/OnlineFlags.h"
#include "online/core/QuoteParser.h"
#include "online/core/ServerAddressing.h"
#include "online/ui/CProxyAuthDlg.h"
#include "platform/core/HttpAsync.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/ui/MyStatusBar.h"
#include "portfolio/core/PortfolioModel.h"
#include "portfolio/core/QuoteCycle.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/PortfolioAlertDelivery.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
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
        m_cycle.SetShowSold(m_view.Document().Model().ShowSold());
        const std::optional<portfolio::QuoteCycle::Batch> batch = m_cycle.Start();
        if (!batch)
            return;  // nothing to quote; the status text stays until the next one
        m_view.SetQuoteBusy(true);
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
        if (const std::optional<portfolio::QuoteCycle::Batch> next = m_cycle.BatchEnded(received, response.body)) {
            Send(*next);
            return;
        }
        End();
    }

    void End()
    {
        portfolio::PortfolioModel& model = m_view.Document().Model();
        model.SaveQuoteCache(m_view.Document().DataFolder(), portfolio::OleFromDateTime(model.Now()));
        m_view.SetQuoteBusy(false);
        m_view.RefreshGrid();
        SetFrameStatus(QString());
        if (CycleEndHandler())
            CycleEndHandler()(m_view);
    }

    CPortView& m_view;
    portfolio::QuoteCycle m_cycle;
    http::AsyncRequest* m_async = nullptr;
};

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
        QStringList tickers;
        for (const QString& t : m_view.TechDoc().m_quoteTickers) {
            const QString clean = quotes::CleanQuoteTicker(t.toLatin1());
            if (!clean.isEmpty() && tickers.size() < quotes::kMaxTickersPerRequest)
                tickers.append(clean);
        }
        if (tickers.isEmpty())
            return;
        StartRequest(*m_async, QuoteRequest(tickers, true));
    }

private:
    void OnFinished(const http::Response& response)
    {
        if (!response.ok() || response.status != 200)
            return;
        CTechDoc& doc = m_view.TechDoc();
        const std::vector<quotes::ChartQuote> list = quotes::ParseChartQuotes(response.body, QDateTime::currentDateTime());
        if (list.empty() || doc.m_pRecords.empty())
            return;
        // The last bar takes the latest quote; its trading day stays as it is.
        PriceBarRecord& bar = doc.m_pRecords.back();
        for (const quotes::ChartQuote& q : list) {
            if (q.high) bar.high = float(*q.high);
            if (q.last) bar.close = float(*q.last);
            if (q.low) bar.low = float(*q.low);
            if (q.open) bar.open = float(*q.open);
            if (q.volume) bar.volume = int32_t(*q.volume);
        }
        m_view.RecomputeIndicators(true);
    }

    CTechView& m_view;
    http::AsyncRequest* m_async = nullptr;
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
        SetFrameStatus(QStringLiteral("Checking for Alerts..."));
        PortfolioAlertDelivery::Of(view).CheckAlerts();
        SetFrameStatus(QString());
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
    CMainFrame* frame = CMainFrame::Get();
    if (!frame)
        return;
    // The news flag of each company, by ticker, for the holdings.
    QHash<QString, char> news;
    for (const CompanyListEntry& e : frame->m_companyList.Entries())
        if (const IntradayRecord* r = FindIntradayRecord(file, e.id))
            news.insert(QString::fromLatin1(e.ticker, qsizetype(strnlen(e.ticker, sizeof e.ticker))).trimmed().toUpper(), r->newsFlag);
    for (QWidget* w : QApplication::allWidgets()) {
        auto* view = qobject_cast<CPortView*>(w);
        if (!view)
            continue;
        for (portfolio::PositionRecord& p : view->Document().Model().Positions()) {
            auto it = news.constFind(quotes::CleanQuoteTicker(QByteArray(p.ticker, qsizetype(strnlen(p.ticker, sizeof p.ticker)))));
            if (it != news.constEnd())
                p.newsFlag = *it;
        }
        view->RefreshGrid();
    }
}

void Install()
{
    CMainFrame::IntradayNewsHandler() = [] { ReadIntradayNews(); };
    CPortView::SetQuoteRequester([](CPortView& view) { PortfolioQuotes::Of(view).Start(); });
    CTechView::QuoteRequester() = [](CTechView& view) { ChartQuotes::Of(view).Start(); };
}

} // namespace quoteservices

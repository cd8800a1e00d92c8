/*
 * Gets one ticker's last price without blocking the caller. RequestQuote tidies the ticker,
 * gathers address and account on the calling thread and hands a self-contained job to m_async. Its
 * Finished signal leads to OnFinished, which emits either PriceReceived or Failed. m_symbol
 * carries the ticker from request to answer, which is why a second request is refused while one
 * runs.
 */
#include "portfolio/ui/CGetQuoteMoniker.h"

#include "appservices/core/AppSettings.h"
#include "appservices/core/PryxAppBase.h"
#include "online/core/AccountRequest.h"
#include "online/core/OnlineFlags.h"
#include "online/core/QuoteParser.h"
#include "online/core/ServerAddressing.h"
#include "platform/core/HttpAsync.h"
#include "platform/core/Profile.h"
#include "platform/core/Text1252.h"

namespace {
constexpr int kQuoteTimeoutMs = 60000;
}

CGetQuoteMoniker::CGetQuoteMoniker(QObject* parent)
    : QObject(parent)
{
    m_async = new http::AsyncRequest(this);
    connect(m_async, &http::AsyncRequest::Finished, this, &CGetQuoteMoniker::OnFinished);
    // Both functions read the settings when called, not here, so a changed server or account
    // applies from the next request.
    serverBase = [] {
        const AppSettings& s = theApp().Settings();
        online::ServerChoice choice;
        choice.usePrimary = s.usePrimary != 0;
        choice.useNamedServers = g_bUseNamedServers != 0;
        choice.testServer = g_strTestServer;
        return online::AccountServerUrl(online::ServerConfig::FromProfile(Profile::User()), choice, QString());
    };
    account = [] { return std::make_pair(theApp().Settings().userId, theApp().Settings().password); };
}

bool CGetQuoteMoniker::Busy() const { return m_async->IsRunning(); }

bool CGetQuoteMoniker::RequestQuote(const QString& ticker)
{
    // Only trailing blanks go; the ticker is otherwise sent as typed (percent-encoded).
    QString symbol = text1252::TrimRight(ticker);
    symbol = symbol.toUpper();
    // Tested after upper-casing, so a typed "<cash>" is refused too, as is longer text containing
    // it.
    if (symbol.isEmpty() || symbol.contains(QLatin1String("<CASH>")) || symbol.contains(QLatin1String("<NONE>")) ||
        m_async->IsRunning())
        return false;
    // Set only after the running check: a refused call must not change the ticker that a pending
    // answer will name.
    m_symbol = symbol;
    const std::pair<QString, QString> a = account();
    const online::AccountCredentials credentials{a.first, a.second};
    http::Request request = online::AccountDownloadRequest(quotes::QuoteUrl(serverBase(), {symbol}), credentials,
                                                           online::ServerConfig::FromProfile(Profile::User()).caFile, true);
    request.timeoutMs = kQuoteTimeoutMs;
    request.maxBodyBytes = quotes::QuoteAnswerLimit(1);
    // The job captures copies and touches no member, because it runs on a worker after this method
    // has returned.
    return m_async->StartJob([request, credentials](const std::atomic<bool>& cancel) {
        online::AccountRequestOptions options;
        options.credentialsAtOnce = true;
        return online::SendAccountRequest(request, credentials, options, &cancel).response;
    });
}

void CGetQuoteMoniker::OnFinished(const http::Response& response)
{
    if (!response.ok() || response.status != 200) {
        emit Failed(QString::fromLatin1(kFailedText));
        return;
    }
    // An answer without the ticker's price changes nothing, and says so: the quote service
    // leaves a ticker it does not know out of its answer.
    if (const std::optional<double> price = quotes::ParseSingleQuotePrice(response.body))
        emit PriceReceived(*price);
    else
        emit Failed(quotes::NoQuoteText(m_symbol));
}

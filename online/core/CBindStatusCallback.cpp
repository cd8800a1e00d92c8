/*
 * Carries one form submission through its redirects: each hop takes its verb and body from
 * GetBindInfo, its headers from BeginningTransaction, and goes out as one blocking HTTP request.
 * Bind drives the notification methods itself, so the state they keep in the object decides what
 * the next hop sends. That state is not reset between calls: once a POST has been redirected, a
 * later Bind on the same object is also a GET.
 */
#include "online/core/CBindStatusCallback.h"

#include <QUrl>

std::shared_ptr<CBindStatusCallback> CBindStatusCallback::Create(const QByteArray* formText, bool post)
{
    std::shared_ptr<CBindStatusCallback> object(new CBindStatusCallback);
    object->m_verb = post ? Verb::Post : Verb::Get;
    if (formText) {
        object->m_body = *formText;
        object->m_hasBody = true;
    }
    return object;
}

void CBindStatusCallback::OnStartBinding()
{
    m_binding = true;
}

void CBindStatusCallback::OnProgress(int status, const QString&)
{
    if (status == kStatusRedirecting)
        m_redirected = true;
}

void CBindStatusCallback::OnStopBinding()
{
    m_binding = false;
}

bool CBindStatusCallback::GetBindInfo(BindInfo& info)
{
    // A redirected request is repeated without its form, for good.
    if (m_redirected && m_verb == Verb::Post)
        m_verb = Verb::Get;
    info = BindInfo{};
    info.verb = m_verb;
    switch (m_verb) {
    case Verb::Get:
        return true;
    case Verb::Post:
        if (m_hasBody)
            info.body = m_body;
        return true;
    }
    return false;
}

void CBindStatusCallback::OnDataAvailable(const QByteArray& chunk, bool last)
{
    // The answer is not kept: the request's effect is the submission itself.
    if (!m_reading)
        m_reading = true;
    m_bytesRead += static_cast<quint64>(chunk.size());
    if (last)
        m_reading = false;
}

std::vector<http::Header> CBindStatusCallback::BeginningTransaction() const
{
    if (m_verb == Verb::Post && m_hasBody)
        return {{"Content-Type", "application/x-www-form-urlencoded"}};
    return {};
}

http::Response CBindStatusCallback::Bind(const QString& urlIn, const std::atomic<bool>* cancel, FormPostTimeouts timeouts)
{
    QUrl url(urlIn);
    http::Response response;
    OnStartBinding();
    // Hop 0 is the submission itself, so at most 11 requests go out (1 + kMaxRedirects). If the
    // last one is answered by yet another redirect, that redirect is returned as the result.
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        BindInfo info;
        if (!GetBindInfo(info)) {
            response = {};
            response.error = http::Error::Transfer;
            response.errorText = QStringLiteral("Unsupported request verb.");
            break;
        }
        http::Request request;
        request.url = url.toString();
        request.method = info.verb == Verb::Post ? http::Method::Post : http::Method::Get;
        request.body = info.body;
        // Must follow GetBindInfo: it reads m_verb, which GetBindInfo may just have turned from
        // Post to Get, and a GET must not announce a form's content type.
        request.headers = BeginningTransaction();
        request.cancel = cancel;
        request.connectTimeoutMs = timeouts.connectMs;
        request.timeoutMs = timeouts.requestMs;
        request.maxBodyBytes = qint64(16) << 20;  // a page and what it posts back, never a file
        response = http::Client::Perform(request);
        if (!response.ok())
            break;
        OnDataAvailable(response.body, true);
        const int s = response.status;
        const QByteArray location = response.HeaderValue("Location");
        if (s < 300 || s > 399 || s == 304 || location.isEmpty())
            break;
        const QUrl next = url.resolved(QUrl::fromEncoded(location));
        const QString scheme = next.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            break;
        // Sets m_redirected, which the next GetBindInfo reads to drop the form.
        OnProgress(kStatusRedirecting, next.toString());
        url = next;
    }
    OnStopBinding();
    return response;
}

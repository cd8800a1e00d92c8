/*
 * Runs one log-on as a chain of callbacks. Start arms the run, BeginSession opens an attempt,
 * SendRequest hands the request to a worker, and OnAnswer sorts the result into success, refusal,
 * one resend or a new attempt after a pause. One timer serves both the pause between attempts and
 * the wait after success. m_running guards the chain: Finish clears it, so Finished is emitted
 * once a run and a late answer is dropped.
 */
#include "online/core/LogonProcedure.h"

#include "online/core/OnlineFlags.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"

#include <QUrl>
#include <memory>

namespace online {

namespace {
const QString kSettings = QStringLiteral("Settings");

QString ErrorText(const http::Response& r)
{
    return r.errorText.left(255);
}

// The network library's texts end without a full stop.
QString Sentence(QString text)
{
    // Only a missing end mark is added: "Connection refused " becomes "Connection refused.", while
    // a text ending in "?" keeps it.
    text = text.trimmed();
    if (text.isEmpty())
        return QStringLiteral("No connection could be made.");
    if (!text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('?')) && !text.endsWith(QLatin1Char('!')))
        text += QLatin1Char('.');
    return text;
}
} // namespace

LogonProcedure::LogonProcedure(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
}

LogonProcedure::~LogonProcedure() = default;

Profile& LogonProcedure::UserProfile() const
{
    return m_context.profile ? *m_context.profile : Profile::User();
}

bool LogonProcedure::Start(const LogonContext& context)
{
    if (m_running)
        return false;
    m_context = context;
    m_running = true;
    m_attempt = 1;
    emit AbortArmed();
    emit StatusReset(QString());
    emit StatusLine(QStringLiteral("Connecting to Marrowby..."));
    BeginSession();
    return true;
}

void LogonProcedure::BeginSession()
{
    emit ConnectDisabled();
    // Renewed for each connection attempt, so every attempt may resend once after an unexpected
    // status.
    m_retryOnce = true;
    SendRequest();
}

void LogonProcedure::SendRequest()
{
    m_url = AccountServerUrl(m_context.servers, m_context.choice, QStringLiteral("/UserInfoServlet"));
    emit StatusLine(QStringLiteral("Verifying account..."));

    http::Request request;
    request.url = m_url;
    request.http11 = true;
    request.connectTimeoutMs = m_context.timings.connectTimeoutMs;
    request.timeoutMs = m_context.timings.requestTimeoutMs;
    ApplyConventions(request, m_context.servers, true);

    AccountRequestOptions options;
    options.askProxyCredentials = m_context.askProxyCredentials;
    const AccountCredentials account = m_context.account;
    // Shared by the worker, which fills it, and the handler, which reads it, so it lives until
    // both are done. The worker gets copies of its inputs and does not touch m_context.
    auto result = std::make_shared<AccountRequestResult>();

    delete m_async;
    m_async = new http::AsyncRequest(this);
    connect(m_async, &http::AsyncRequest::Finished, this, [this, result](const http::Response&) {
        // Stored first because OnAnswer reads proxyCancelled from m_last, not from the response.
        m_last = *result;
        OnAnswer(result->response);
    });
    m_async->StartJob([request, account, options, result](const std::atomic<bool>& cancel) {
        *result = SendAccountRequest(request, account, options, &cancel);
        return result->response;
    });
}

void LogonProcedure::OnAnswer(const http::Response& response)
{
    if (!m_running)
        return;
    if (response.error == http::Error::Cancelled)
        return Finish(false);
    // Only these two errors lead to a new attempt after a pause; the other transport errors end
    // the run.
    if (response.error == http::Error::Connect || response.error == http::Error::BadUrl)
        return ConnectionFailed(response);
    if (!response.ok()) {
        // The connection was made but the exchange failed (certificate refused, reset, ...).
        QString text = ErrorText(response);
        if (text.contains(QLatin1String("The system cannot find the file specified")))
            text += QStringLiteral("Check to be sure IE browser is not set to\nwork offline.\n\nPlease open Internet Explorer and un-\ncheck FILE | Work Offline if checked.");
        prompts::Show(text);
        emit StatusLine(QStringLiteral("Unable to connect."));
        ClearWriteControlFile();
        return Finish(false);
    }
    if (m_last.proxyCancelled)
        return Fail();

    const int status = response.status;
    if (status == 401) {
        ClearWriteControlFile();
        emit StatusLine(QStringLiteral("Invalid account or password ..."));
        emit StatusLine(QString::fromLatin1(kHelpLine));
        return Fail();
    }
    if (status != 200 && status != 403) {
        // A 500, say, is answered by one resend at once, with no pause and no new attempt number.
        // A second one is shown with at most 1024 bytes of its headers and falls through to the
        // plain Finish(false) at the end.
        if (m_retryOnce) {
            m_retryOnce = false;
            return SendRequest();
        }
        prompts::Show(QStringLiteral("Status Code not 200: Response header: %1")
                          .arg(QString::fromLatin1(response.rawHeaders.left(1024))),
                      QString(), prompts::Buttons::Ok);
    }
    // The body must be "OK" apart from surrounding white space. Checked before the success branch,
    // so that any other page leaves g_bOnline and the profile untouched.
    if (status == 200 && response.body.trimmed() != kServletAnswer) {
        // Some other page (a captive portal, a proxy's notice): the account was not checked.
        ClearWriteControlFile();
        emit StatusLine(QStringLiteral("The server's answer is not the account check's; the account was not verified."));
        return Fail();
    }
    if (status == 200) {
        Profile& profile = UserProfile();
        profile.WriteInt(kSettings, QStringLiteral("Expeditor"), 10);
        g_bOnline = 1;
        profile.WriteInt(kSettings, QStringLiteral("Connection"), 1);
        profile.Sync();
        emit StatusLine(m_context.choice.usePrimary ? QStringLiteral("Successfully authenticated on Server 5 ...")
                                                    : QStringLiteral("Successfully authenticated on Server 10 ..."));
        m_timer.disconnect();
        // m_running stays true during this wait, so Start is still refused and Abort can still end
        // the run with Finished(false).
        connect(&m_timer, &QTimer::timeout, this, [this] { Finish(true); });
        m_timer.start(m_context.timings.successWaitMs);
        return;
    }
    ClearWriteControlFile();
    if (status == 403) {
        emit StatusLine(QStringLiteral("This version is no longer supported ..."));
        emit StatusLine(QString::fromLatin1(kHelpLine));
        return Fail();
    }
    Finish(false);
}

void LogonProcedure::ConnectionFailed(const http::Response& response)
{
    // No connection could be opened: say why and where, then try again after a pause.
    // Each line reads as a sentence, also where the unattended update writes them to
    // standard error: where and as whom go into one line, not a bare host, account and port.
    const QUrl url(m_url);
    emit StatusLine(Sentence(ErrorText(response)));
    emit StatusLine(QStringLiteral("The server %1 did not answer on port %2 for the account %3.")
                        .arg(url.host())
                        .arg(url.port(url.scheme() == QLatin1String("https") ? 443 : 80))
                        .arg(m_context.account.userId));
    // The run goes on through its retries: its button stays "Abort" until it ends.
    RetryAfterWait();
}

void LogonProcedure::RetryAfterWait()
{
    // Counted before the wait: the first failure makes it 2, shown as "Attempt 2 of 10". The tenth
    // makes it 11, so after one last pause the run ends without another request.
    ++m_attempt;
    // The timer may still carry the handler of an earlier wait; without this, one timeout would
    // run both and start two sessions.
    m_timer.disconnect();
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_attempt > kMaxAttempts)
            return Finish(false);
        emit StatusReset(QStringLiteral("Attempt %1 of %2:...").arg(m_attempt).arg(kMaxAttempts));
        emit StatusLine(QStringLiteral("Connecting to Marrowby ..."));
        BeginSession();
    });
    m_timer.start(m_context.timings.retryWaitMs);
}

void LogonProcedure::Fail()
{
    emit ButtonsRestored();
    Finish(false);
}

void LogonProcedure::Finish(bool ok)
{
    if (!m_running)
        return;
    // Cleared before the signal, so a slot called directly by Finished can Start a new run.
    m_running = false;
    m_timer.stop();
    emit Finished(ok);
}

void LogonProcedure::Abort()
{
    if (!m_running)
        return;
    if (m_async)
        m_async->Cancel();
    // The worker is not waited for: whatever the cancelled request still reports is stopped by the
    // m_running check in OnAnswer.
    Finish(false);
}

void LogonProcedure::ClearWriteControlFile()
{
    g_bWriteControlFileOnExit = 0;
}

} // namespace online

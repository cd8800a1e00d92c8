/*
 * Sends one plain-text message over SMTP with libcurl and reports the outcome as a Result plus an
 * optional numeric code. Send checks the settings, builds the whole message in memory, and lets
 * curl pull it through ReadPayload while Progress watches the cancel flag. Afterwards it maps
 * curl's code to a failure code and a text. Which text table is used depends on how far the send
 * got: opening the session, resolving the recipient or sending the message.
 */
#include "platform/core/Mail.h"

#include "platform/core/HttpClient.h"

#include <QDateTime>
#include <QLocale>
#include <QUrl>
#include <curl/curl.h>
#include <cstring>
#include <sys/socket.h>

namespace mail {

namespace {

// The message and how much of it curl has taken; offset never passes the size of bytes.
struct Upload {
    QByteArray bytes;
    qsizetype offset = 0;
};

// Curl calls this until it returns 0, which ends the message. With 1000 bytes and room for 600,
// the calls return 600, 400 and then 0.
size_t ReadPayload(char* buffer, size_t size, size_t count, void* user)
{
    auto* up = static_cast<Upload*>(user);
    const size_t room = size * count;
    const size_t left = size_t(up->bytes.size() - up->offset);
    const size_t n = std::min(room, left);
    std::memcpy(buffer, up->bytes.constData() + up->offset, n);
    up->offset += qsizetype(n);
    return n;
}

// A nonzero return makes curl stop with CURLE_ABORTED_BY_CALLBACK, which Send reports as
// kUserAbort. A null flag means the send cannot be cancelled.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancel = static_cast<const std::atomic<bool>*>(user);
    return cancel && cancel->load() ? 1 : 0;
}

// Header values carry no line breaks.
QByteArray HeaderValue(const QString& value)
{
    // A line break inside a value would start a new header line. Each character is replaced on its
    // own, so "a\r\nb" becomes "a", two spaces, "b".
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v.toUtf8();
}

} // namespace

// Builds headers, a blank line and the body, with CRLF after each header as mail requires. The To
// and From lines are only what the reader sees; delivery follows the envelope addresses that Send
// gives to curl.
QByteArray MessageBytes(const SmtpSettings& s, const Message& m)
{
    QByteArray out;
    // The C locale keeps day and month names in English whatever the user's language.
    out += "Date: " + QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss t")).toLatin1() + "\r\n";
    out += "To: <" + HeaderValue(m.to) + ">\r\n";
    out += "From: <" + HeaderValue(s.from) + ">\r\n";
    out += "Subject: " + HeaderValue(m.subject) + "\r\n";
    out += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    QByteArray body = m.body.toUtf8();
    // Going through bare LF first keeps existing CRLF pairs from becoming CR CR LF: "a\r\nb\nc"
    // turns into "a\nb\nc", then "a\r\nb\r\nc".
    body.replace("\r\n", "\n");
    body.replace("\n", "\r\n");
    out += body;
    // An empty body adds nothing here, since the blank line after the headers already ends in
    // CRLF.
    if (!out.endsWith("\r\n"))
        out += "\r\n";
    return out;
}

// Texts for a session that could not be opened. The same code reads differently in the three
// tables, so the caller picks the table by stage. kTimedOut is in none of them; Send words that
// one itself.
QString LogonText(int code)
{
    switch (code) {
    case kUserAbort: return QStringLiteral("The user canceled the logon dialog box. No session handle was returned.\r\n");
    case kFailure: return QStringLiteral("One or more unspecified errors occurred during logon. No session handle was returned.\r\n");
    case kLoginFailure:
        return QStringLiteral("There was no default logon, and the user failed to log on successfully when the logon dialog "
                              "box was displayed. No session handle was returned.\r\n");
    case kInsufficientMemory: return QStringLiteral("There was insufficient memory to proceed. No session handle was returned.\r\n");
    case kTooManySessions: return QStringLiteral("The user had too many sessions open simultaneously. No session handle was returned.\r\n");
    default: return QStringLiteral("Unknown error code.\r\n");
    }
}

// Send uses this table only for a recipient it rejects before connecting.
QString ResolveNameText(int code)
{
    switch (code) {
    case kUserAbort: return QStringLiteral("The user canceled one of the dialog boxes. The name was not resolved.\r\n");
    case kFailure: return QStringLiteral("One or more unspecified errors occurred. The name was not resolved.\r\n");
    case kLoginFailure:
        return QStringLiteral("There was no default logon, and the user failed to log on successfully when the logon dialog "
                              "box was displayed. The name was not resolved.\r\n");
    case kInsufficientMemory: return QStringLiteral("There was insufficient memory to proceed. The name was not resolved.\r\n");
    case kUnknownRecipient:
        return QStringLiteral("The recipient could not be resolved to any address. The recipient might not exist or might be unknown.\r\n");
    case kAmbiguousRecipient:
        return QStringLiteral("The recipient requested has not or could not be resolved to a unique address list entry.\r\n");
    case kNotSupported: return QStringLiteral("The operation was not supported by the underlying messaging system.\r\n");
    default: return QStringLiteral("Unknown error code.\r\n");
    }
}

// Reached through SendFailed, which puts a general sentence in front of the text.
QString SendMailText(int code)
{
    switch (code) {
    case kUserAbort: return QStringLiteral("The user canceled one of the dialog boxes. No message was sent.\r\n");
    case kFailure: return QStringLiteral("One or more unspecified errors occurred. No message was sent.\r\n");
    case kLoginFailure:
        return QStringLiteral("There was no default logon, and the user failed to log on successfully when the logon dialog "
                              "box was displayed. No message was sent.\r\n");
    case kInsufficientMemory: return QStringLiteral("There was insufficient memory to proceed. No message was sent.\r\n");
    case kUnknownRecipient: return QStringLiteral("A recipient did not appear in the address list. No message was sent.\r\n");
    case kTextTooLarge: return QStringLiteral("The text in the message was too large. No message was sent.\r\n");
    case kInvalidRecipients: return QStringLiteral("One or more recipients were invalid or did not resolve to any address.\r\n");
    default: return QStringLiteral("Unknown error code.\r\n");
    }
}

namespace {

// Keeps code and text together on every failure path; codeOut may be null when the caller wants
// only the text.
Result Failed(int* codeOut, int code, const QString& text)
{
    if (codeOut)
        *codeOut = code;
    return Result::Fail(text);
}

// A failed transfer after the connection was made: the two texts a failed send shows.
Result SendFailed(int* codeOut, int code)
{
    return Failed(codeOut, code, QStringLiteral("Message did not get sent due to an error\n") + SendMailText(code));
}

} // namespace

Result Send(const SmtpSettings& s, const Message& m, const std::atomic<bool>* cancel, int* codeOut)
{
    // Success is stored first, so a failure path only has to overwrite it.
    if (codeOut)
        *codeOut = kSuccess;
    // No mail server is the counterpart of no default messaging profile.
    if (s.server.trimmed().isEmpty())
        return Failed(codeOut, kLoginFailure, LogonText(kLoginFailure));
    // A recipient with a line break is refused here, not flattened as HeaderValue would do,
    // because the result would be a different address.
    if (m.to.trimmed().isEmpty() || m.to.contains(QLatin1Char('\n')) || m.to.contains(QLatin1Char('\r')))
        return Failed(codeOut, kUnknownRecipient, ResolveNameText(kUnknownRecipient));
    const bool loopback = http::Client::IsLoopbackHost(s.server);
    const bool login = !s.user.isEmpty();
    CURL* c = curl_easy_init();
    if (!c)
        return Failed(codeOut, kInsufficientMemory, LogonText(kInsufficientMemory));
    // smtps encrypts from the first byte, while smtp starts in clear and can upgrade. toAce turns
    // an international host name into its ASCII form.
    const QByteArray url = (s.security == Security::ImplicitTls ? "smtps://" : "smtp://") + QUrl::toAce(s.server)
                         + ':' + QByteArray::number(s.port);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // TLS whenever the server offers it; required when asked for, or whenever the account
    // would otherwise go in clear to another computer.
    const bool requireTls = s.security != Security::StartTlsIfOffered || (login && !loopback);
    // With StartTlsIfOffered, a user name and a remote server, TLS is required and the send fails
    // without it. The same settings with a loopback server, or with no user name, only try it.
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(requireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    // A certificate that fails these checks ends the send as kFailure, even where TLS was only
    // tried.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray ca = s.caFile.toLocal8Bit();
    if (!ca.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    const QByteArray user = s.user.toUtf8();
    const QByteArray password = s.password.toUtf8();
    if (login) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    // The envelope sender and recipient, cleaned like the headers so that each stays within one
    // SMTP command.
    const QByteArray from = '<' + HeaderValue(s.from) + '>';
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    const QByteArray to = '<' + HeaderValue(m.to) + '>';
    curl_slist* rcpt = curl_slist_append(nullptr, to.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    // Curl keeps only a pointer to this, so it must live until the transfer is over; the same
    // holds for the recipient list and the error buffer.
    Upload up{MessageBytes(s, m), 0};
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadPayload);
    curl_easy_setopt(c, CURLOPT_READDATA, &up);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    // Keeps curl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(s.timeoutMs));
    // The whole-transfer bound is not looked at while curl waits for the server's answer to
    // the message it sent; each answer is bounded by the same time, so a server slow to
    // acknowledge is given up on when the bound is reached.
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long((s.timeoutMs + 999) / 1000));
    // Curl calls the progress function only when this is off; without it the cancel flag would go
    // unseen.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    const CURLcode code = curl_easy_perform(c);
    long lastReply = 0;  // the server's last reply code; 0 when it never answered
    // Must be read before curl_easy_cleanup, after which the handle is gone.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &lastReply);
    if (code == CURLE_OPERATION_TIMEDOUT) {
        // A server too slow to answer is not waited for again: closing the session, curl
        // would send it QUIT and wait for the answer as long as for the mail.
        curl_socket_t socket = CURL_SOCKET_BAD;
        // shutdown ends the traffic but leaves the descriptor open, so curl still closes it itself
        // during cleanup.
        if (curl_easy_getinfo(c, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD)
            ::shutdown(socket, SHUT_RDWR);
    }
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(c);
    // The handle is already released here; the decision rests on code, lastReply and the local
    // error text.
    switch (code) {
    case CURLE_OK:
        return Result::Ok();
    case CURLE_OUT_OF_MEMORY:
        return SendFailed(codeOut, kInsufficientMemory);
    case CURLE_ABORTED_BY_CALLBACK:
        return SendFailed(codeOut, kUserAbort);
    case CURLE_OPERATION_TIMEDOUT:
        // A server that answered but is slow is not one that refuses mail.
        if (lastReply > 0)
            return Failed(codeOut, kTimedOut,
                          QStringLiteral("The mail server did not finish within %1 seconds.").arg((s.timeoutMs + 999) / 1000));
        return Failed(codeOut, kFailure, LogonText(kFailure));
    // Not reaching the server, or not being let in: the session could not be opened.
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_USE_SSL_FAILED:
    case CURLE_PEER_FAILED_VERIFICATION:
        return Failed(codeOut, kFailure, LogonText(kFailure));
    case CURLE_LOGIN_DENIED:
        return Failed(codeOut, kLoginFailure, LogonText(kLoginFailure));
    default:
        break;
    }
    // The server refused the recipient.
    if (QByteArray(error).contains("RCPT"))
        return SendFailed(codeOut, kUnknownRecipient);
    return SendFailed(codeOut, kFailure);
}

} // namespace mail

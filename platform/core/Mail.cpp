#include "platform/core/Mail.h"

#include "platform/core/HttpClient.h"

#include <QDateTime>
#include <QLocale>
#include <QUrl>
#include <curl/curl.h>
#include <cstring>

namespace mail {

namespace {

struct Upload {
    QByteArray bytes;
    qsizetype offset = 0;
};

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

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancel = static_cast<const std::atomic<bool>*>(user);
    return cancel && cancel->load() ? 1 : 0;
}

// Header values carry no line breaks.
QByteArray HeaderValue(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v.toUtf8();
}

} // namespace

QByteArray MessageBytes(const SmtpSettings& s, const Message& m)
{
    QByteArray out;
    out += "Date: " + QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss t")).toLatin1() + "\r\n";
    out += "To: <" + HeaderValue(m.to) + ">\r\n";
    out += "From: <" + HeaderValue(s.from) + ">\r\n";
    out += "Subject: " + HeaderValue(m.subject) + "\r\n";
    out += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    QByteArray body = m.body.toUtf8();
    body.replace("\r\n", "\n");
    body.replace("\n", "\r\n");
    out += body;
    if (!out.endsWith("\r\n"))
        out += "\r\n";
    return out;
}

Result Send(const SmtpSettings& s, const Message& m, const std::atomic<bool>* cancel)
{
    const QString fail = QStringLiteral("The mail could not be sent: ");
    if (s.server.trimmed().isEmpty())
        return Result::Fail(fail + QStringLiteral("no mail server is set."));
    if (m.to.trimmed().isEmpty() || m.to.contains(QLatin1Char('\n')) || m.to.contains(QLatin1Char('\r')))
        return Result::Fail(fail + QStringLiteral("no valid recipient."));
    const bool loopback = http::Client::IsLoopbackHost(s.server);
    const bool login = !s.user.isEmpty();
    CURL* c = curl_easy_init();
    if (!c)
        return Result::Fail(fail + QStringLiteral("out of memory."));
    const QByteArray url = (s.security == Security::ImplicitTls ? "smtps://" : "smtp://") + QUrl::toAce(s.server)
                         + ':' + QByteArray::number(s.port);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // TLS whenever the server offers it; required when asked for, or whenever the account
    // would otherwise go in clear to another computer.
    const bool requireTls = s.security != Security::StartTlsIfOffered || (login && !loopback);
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(requireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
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
    const QByteArray from = '<' + HeaderValue(s.from) + '>';
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    const QByteArray to = '<' + HeaderValue(m.to) + '>';
    curl_slist* rcpt = curl_slist_append(nullptr, to.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    Upload up{MessageBytes(s, m), 0};
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadPayload);
    curl_easy_setopt(c, CURLOPT_READDATA, &up);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(s.timeoutMs));
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
    const CURLcode code = curl_easy_perform(c);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(c);
    if (code != CURLE_OK)
        return Result::Fail(fail + QString::fromUtf8(curl_easy_strerror(code)));
    return Result::Ok();
}

} // namespace mail

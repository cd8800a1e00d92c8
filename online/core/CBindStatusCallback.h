#pragma once
// Submits a web form to an outside service (a carrier's paging gateway) and reads and
// discards the answer. The object supplies the verb, the form body and its content type
// to the transfer and follows its progress; a redirected POST is repeated as a GET
// without the form. Outside services get neither the account's credentials nor the
// client-identification header.
//
// Bind() runs the whole exchange synchronously; from the user-interface thread run it
// through http::AsyncRequest::StartJob.
#include "platform/core/HttpClient.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

struct FormPostTimeouts {
    int connectMs = 15000;
    int requestMs = 60000;
};

class CBindStatusCallback {
public:
    enum class Verb { Get = 0, Post = 1 };
    static constexpr int kStatusRedirecting = 3;
    static constexpr int kMaxRedirects = 10;

    // With a form text the object posts it; the caller passes a form only with post = true.
    static std::shared_ptr<CBindStatusCallback> Create(const QByteArray* formText, bool post);

    struct BindInfo {
        Verb verb = Verb::Get;
        QByteArray body;       // the form body for a POST; empty otherwise
    };

    // Transfer notifications.
    void OnStartBinding();
    void OnProgress(int status, const QString& text);
    void OnStopBinding();
    // The verb and body of the next request; false for a verb this object cannot send.
    bool GetBindInfo(BindInfo& info);
    void OnDataAvailable(const QByteArray& chunk, bool last);
    // Extra request headers for the next request ("Name", "Value").
    std::vector<http::Header> BeginningTransaction() const;

    Verb CurrentVerb() const { return m_verb; }
    bool Redirected() const { return m_redirected; }
    bool Binding() const { return m_binding; }
    quint64 BytesRead() const { return m_bytesRead; }

    // Sends the form to `url`, following redirects; the last answer (its body is read
    // and discarded). A non-http(s) redirect target ends the exchange with that answer.
    http::Response Bind(const QString& url, const std::atomic<bool>* cancel = nullptr, FormPostTimeouts timeouts = FormPostTimeouts());

private:
    CBindStatusCallback() = default;

    QByteArray m_body;
    bool m_hasBody = false;
    Verb m_verb = Verb::Get;
    bool m_redirected = false;
    bool m_binding = false;
    bool m_reading = false;
    quint64 m_bytesRead = 0;
};

#pragma once
// A small SMTP receiver on 127.0.0.1 for the tests and the demo: it takes every message
// and keeps it (sender, recipients, the bytes after DATA). No STARTTLS and no log-in.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace pryxserver {

struct ReceivedMail {
    QString from;
    QStringList to;
    QByteArray data;   // headers and body as sent, without the final "."

    QString Subject() const;
};

class SmtpSink {
public:
    SmtpSink();
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    bool Start(int port = 0);
    void Stop();
    int Port() const;
    std::vector<ReceivedMail> Mails() const;
    // A slow server: the next `messages` messages are acknowledged only `ms` after their
    // end. A client that hangs up meanwhile leaves its message untaken.
    void DelayReplies(int ms, int messages);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace pryxserver

#pragma once
// A small SMTP receiver on 127.0.0.1 for the tests and the demo: it takes every message
// and keeps the latest (sender, recipients, the bytes after DATA). No STARTTLS and no log-in.
// Clients are served side by side; one whose next line is not whole within kLineMs is closed,
// however it trickles the line. With kMaxClients connected, a newcomer takes the place of the
// client that has sent no whole line for longest, so that clients that hold a connection
// without sending keep no mail out. A message over kMaxMailBytes is refused (552), and the
// sink keeps its latest kKeptMails messages (kKeptBytes of them at most).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace pryxserver {

struct ReceivedMail {
    QString from;
    QStringList to;
    QByteArray data;   // headers and body as sent, without the final "."
    quint64 number = 0;  // 1 for the first mail the sink took, and on

    QString Subject() const;
};

class SmtpSink {
public:
    static constexpr int kLineMs = 10000;
    static constexpr int kMaxClients = 16;
    static constexpr qsizetype kMaxMailBytes = 10 * 1024 * 1024;
    static constexpr size_t kKeptMails = 1000;
    static constexpr qsizetype kKeptBytes = 64 * 1024 * 1024;

    SmtpSink();
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    bool Start(int port = 0);
    void Stop();
    int Port() const;
    // The latest mails, oldest first.
    std::vector<ReceivedMail> Mails() const;
    // A slow server: the next `messages` messages are acknowledged only `ms` after their
    // end. A client that hangs up meanwhile leaves its message untaken.
    void DelayReplies(int ms, int messages);
    // Called on the sink's threads for every mail it takes, once the mail is kept.
    using MailHandler = std::function<void(const ReceivedMail&)>;
    void SetMailHandler(MailHandler handler);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace pryxserver

#pragma once
// A small SMTP receiver on 127.0.0.1 for the tests and the demo: it takes every message
// and keeps the latest (sender, recipients, the bytes after DATA). No STARTTLS and no log-in.
// Clients are served side by side on one thread, none of them able to hold it up:
// - a client whose next line is not whole within lineMs is closed, however it trickles it;
//   a mail must be whole within mailMs of its MAIL FROM, and a session end within sessionMs;
// - every reply is sent without waiting: a client that has not taken its replies within
//   sendMs is closed, and one that sends commands without reading the replies is not read
//   from until it has (a few KiB of replies wait for it at most);
// - every newcomer is greeted at once (kMaxConnections at most; beyond, the one silent longest
//   since its last line goes once that is graceMs, never one whose mail is under way). One that
//   says nothing, or only EHLO or HELO (answered at once), holds no place, only its connection,
//   until its next line's time is up. maxClients of those that said more are served; the others
//   wait their turn in the order they spoke, and a client keeps its place while it moves bytes
//   towards a mail: who makes room for the first in line is the MailShares policy's to say. One that has waited
//   waitMs for a place is told to try again later. So connections that say nothing, however
//   many, keep no mail waiting;
// - every client closed is told why (a 421 reply), and Stop returns at once whatever the
//   clients do.
// A message over kMaxMailBytes is refused (552), and the sink keeps its latest kKeptMails
// messages (kKeptBytes of them at most).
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

// The sink's bounds; tests shorten the times.
struct SmtpLimits {
    int lineMs = 10000;
    int sendMs = 10000;
    int mailMs = 120000;
    int sessionMs = 600000;
    int graceMs = 1500;
    int shareMs = 10000;
    int waitMs = 15000;
    int maxClients = 16;
};

class SmtpSink {
public:
    static constexpr int kLineMs = 10000;
    static constexpr int kMaxClients = 16;
    // Connections held at once, greeted ones that said nothing included.
    static constexpr size_t kMaxConnections = 1024;
    static constexpr qsizetype kMaxMailBytes = 10 * 1024 * 1024;
    static constexpr int kMaxRecipients = 100;
    static constexpr size_t kKeptMails = 1000;
    static constexpr qsizetype kKeptBytes = 64 * 1024 * 1024;

    SmtpSink();
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    bool Start(int port = 0);
    bool Start(int port, const SmtpLimits& limits);
    void Stop();
    int Port() const;
    // The latest mails, oldest first.
    std::vector<ReceivedMail> Mails() const;
    // A slow server: the next `messages` messages are acknowledged only `ms` after their
    // end. A client that hangs up meanwhile leaves its message untaken.
    void DelayReplies(int ms, int messages);
    // Called on the sink's thread for every mail it takes, once the mail is kept.
    using MailHandler = std::function<void(const ReceivedMail&)>;
    void SetMailHandler(MailHandler handler);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace pryxserver

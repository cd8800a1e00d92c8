#pragma once
// A small SMTP receiver on 127.0.0.1 for the tests and the demo: it takes every message
// and keeps the latest (sender, recipients, the bytes after DATA). No STARTTLS and no log-in.
// Clients are served side by side on one thread, none of them able to hold it up:
// - a client whose next line is not whole within lineMs is closed, however it trickles it;
//   a mail must be whole within mailMs of its MAIL FROM, and a session end within sessionMs;
// - every reply is sent without waiting: a client that has not taken its replies within
//   sendMs is closed, and one that sends commands without reading the replies is not read
//   from until it has (a few KiB of replies wait for it at most);
// - with maxClients connected, newcomers wait their turn, first come first served (up to
//   4 × maxClients of them; more wait in the kernel's queue), and are greeted once a place is
//   free. A client keeps its place while it moves bytes towards a mail (its session, its
//   envelope, its message): the first in line takes the place of a client that only chatters
//   (NOOP, RSET, a second EHLO, a refused command), does not take its replies or sent its
//   message before being asked for it; else of the client that has gone longest without a step
//   towards a mail, once that is graceMs; else, when every place is held by a mail under way,
//   of the client whose mail has run longest, once that is shareMs. So a mail is sure of its
//   place for shareMs (a slow but honest sender beside clients that connect and chatter keeps
//   it to the end), and clients that trickle mails can hold the sink no longer than that, for
//   the newcomers they make room for are served in turn. One that has waited waitMs for a place
//   is told to try again later;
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

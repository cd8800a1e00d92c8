#pragma once
// Mail sending over SMTP through libcurl. The connection uses TLS when the server offers
// it (STARTTLS) or whenever the settings ask for it; an account (user name and password)
// is sent only over TLS, or to this computer. Nothing of the account is ever logged.
// Synchronous: call it off the user-interface thread or with a short time limit.
#include "platform/core/Result.h"

#include <QString>
#include <atomic>

namespace mail {

enum class Security {
    StartTlsIfOffered = 0,  // plain, upgraded when the server offers STARTTLS
    StartTlsRequired = 1,   // refused when the server does not offer it
    ImplicitTls = 2,        // smtps
};

struct SmtpSettings {
    QString server;          // host name
    int port = 587;
    Security security = Security::StartTlsIfOffered;
    QString user;            // empty: no log-in
    QString password;        // from the keyring, never from the profile
    QString from;            // sender address
    QString caFile;          // PEM of trusted authorities; empty: the system's
    int timeoutMs = 30000;
};

struct Message {
    QString to;
    QString subject;
    QString body;            // plain text; lines end in CR LF on the wire
};

// The bytes sent after DATA: headers, a blank line and the body (dot-stuffing is done by
// libcurl).
QByteArray MessageBytes(const SmtpSettings& settings, const Message& message);

// Result codes of a send, with the messaging system's usual numbers.
enum SendCode {
    kSuccess = 0,
    kUserAbort = 1,
    kFailure = 2,
    kLoginFailure = 3,
    kInsufficientMemory = 5,
    kTooManySessions = 8,
    kUnknownRecipient = 14,
    kTextTooLarge = 18,
    kInvalidSession = 19,
    kAmbiguousRecipient = 21,
    kInvalidRecipients = 25,
    kNotSupported = 26,
    kTimedOut = 1000,  // ours: the server was reached but did not finish within the time limit
};
// The texts of a failed log-on (no server, not reached or not let in), a recipient that
// cannot be resolved, and a failed send; an unlisted code reads "Unknown error code.".
QString LogonText(int code);
QString ResolveNameText(int code);
QString SendMailText(int code);

// Sends one message. A failure's message is the text of its step and code (a failed
// transfer first says "Message did not get sent due to an error"); `code` receives the
// code (kSuccess when sent; kTimedOut when a reached server took longer than
// settings.timeoutMs).
Result Send(const SmtpSettings& settings, const Message& message, const std::atomic<bool>* cancel = nullptr,
            int* code = nullptr);

} // namespace mail

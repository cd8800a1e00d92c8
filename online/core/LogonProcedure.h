#pragma once
// The account check behind the log-on dialog's Connect: asks the account server for
// "/UserInfoServlet", judges its answer and tells the dialog, line by line, what happens.
// The requests run on a worker thread and the waits are timers, so the dialog stays
// responsive and Abort works at any moment.
//
// Side effects, as the rest of the program expects them: success sets g_bOnline and
// writes Settings "Connection" = 1 and "Expeditor" = 10; a refused account, an
// unsupported version, an unexpected answer or a failed send clears
// g_bWriteControlFileOnExit. The password never appears in a status line.
#include "online/core/AccountRequest.h"
#include "online/core/ServerAddressing.h"
#include "platform/core/HttpAsync.h"

#include <QObject>
#include <QTimer>

class Profile;

namespace online {

struct LogonTimings {
    int retryWaitMs = 5000;       // between connection attempts
    int successWaitMs = 1000;     // lets the user read the success line
    int connectTimeoutMs = 15000;
    int requestTimeoutMs = 60000;
};

struct LogonContext {
    ServerConfig servers;
    ServerChoice choice;
    AccountCredentials account;
    LogonTimings timings;
    Profile* profile = nullptr;   // where "Connection" and "Expeditor" go; null: Profile::User()
    ProxyQuestion askProxyCredentials;
};

class LogonProcedure : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxAttempts = 10;
    static constexpr const char* kHelpLine = "Need help?  Call 1-800-555-0142";
    // The account servlet's whole answer to an account it knows.
    static constexpr const char* kServletAnswer = "OK";

    explicit LogonProcedure(QObject* parent = nullptr);
    ~LogonProcedure() override;

    // Starts a verification; false when one is running.
    bool Start(const LogonContext& context);
    // The user pressed Abort: the running request or wait stops and Finished(false) follows.
    void Abort();
    bool IsRunning() const { return m_running; }
    // Attempts made in the last run (1 for the first connection).
    int Attempts() const { return m_attempt; }

signals:
    void StatusReset(const QString& text);  // the status box's whole text
    void StatusLine(const QString& line);   // a line appended to the status box
    void AbortArmed();       // animation runs, Work Offline reads "Abort"
    void ConnectDisabled();  // Connect is disabled while a session is open
    void ButtonsRestored();  // Connect "Try Again" (enabled), "Work Offline", animation stopped
    void Finished(bool loggedOn);

private:
    void BeginSession();
    void SendRequest();
    void OnAnswer(const http::Response& response);
    void ConnectionFailed(const http::Response& response);
    void RetryAfterWait();
    void Fail();
    void Finish(bool ok);
    void ClearWriteControlFile();
    Profile& UserProfile() const;

    LogonContext m_context;
    http::AsyncRequest* m_async = nullptr;
    QTimer m_timer;
    bool m_running = false;
    bool m_retryOnce = false;
    int m_attempt = 0;
    AccountRequestResult m_last;
    QString m_url;
};

} // namespace online

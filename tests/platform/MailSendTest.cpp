// Sending mail: each way of failing gives its code and the text of the step that failed.
#include "platform/core/Mail.h"
#include "tools/server/SmtpSink.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace mail_send_test {

TEST(MailSend, FailuresGiveTheirStepsTextAndCode)
{
    pryxserver::SmtpSink sink;
    ASSERT_TRUE(sink.Start());
    // A port nothing listens on: the sink's own, once it has stopped.
    pryxserver::SmtpSink gone;
    ASSERT_TRUE(gone.Start());
    const int deadPort = gone.Port();
    gone.Stop();

    struct Case {
        const char* what;
        QString server;
        int port;
        QString to;
        int code;
        QString text;
    };
    const Case cases[] = {
        {"no mail server", "", 25, "me@example.com", mail::kLoginFailure,
         "There was no default logon, and the user failed to log on successfully when the logon dialog box was "
         "displayed. No session handle was returned.\r\n"},
        {"no recipient", "127.0.0.1", sink.Port(), "  ", mail::kUnknownRecipient,
         "The recipient could not be resolved to any address. The recipient might not exist or might be unknown.\r\n"},
        {"server not reached", "127.0.0.1", deadPort, "me@example.com", mail::kFailure,
         "One or more unspecified errors occurred during logon. No session handle was returned.\r\n"},
        {"sent", "127.0.0.1", sink.Port(), "me@example.com", mail::kSuccess, ""},
    };
    for (const Case& c : cases) {
        mail::SmtpSettings s;
        s.server = c.server;
        s.port = c.port;
        s.from = "alerts@example.com";
        s.timeoutMs = 5000;
        int code = -1;
        const Result sent = mail::Send(s, {c.to, "Subject", "Body"}, nullptr, &code);
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(bool(sent), c.code == mail::kSuccess) << c.what;
        EXPECT_EQ(sent.message, c.text) << c.what;
    }
    EXPECT_EQ(sink.Mails().size(), 1u);

    // Codes without a text of their own.
    EXPECT_EQ(mail::LogonText(14), "Unknown error code.\r\n");
    EXPECT_EQ(mail::SendMailText(26), "Unknown error code.\r\n");
    EXPECT_EQ(mail::SendMailText(mail::kUnknownRecipient), "A recipient did not appear in the address list. No message was sent.\r\n");
}

// A server that takes a mail and is slow to acknowledge it: the send gives up once its time
// limit is reached, not when the server at last answers, and does not wait for the server
// as long again to say goodbye (the alerts queued behind the mail waited twice the limit).
TEST(MailSend, ASlowServerIsGivenUpOnAtTheTimeLimit)
{
    pryxserver::SmtpSink sink;
    ASSERT_TRUE(sink.Start());
    sink.DelayReplies(10 * 60 * 1000, 1);  // answered when the sink stops
    mail::SmtpSettings s;
    s.server = "127.0.0.1";
    s.port = sink.Port();
    s.from = "alerts@example.com";
    s.timeoutMs = 2000;
    int code = -1;
    QElapsedTimer took;
    took.start();
    const Result sent = mail::Send(s, {"me@example.com", "Subject", "Body"}, nullptr, &code);
    EXPECT_EQ(code, mail::kTimedOut);
    EXPECT_EQ(sent.message, "The mail server did not finish within 2 seconds.");
    EXPECT_LT(took.elapsed(), 2 * s.timeoutMs) << "the send waited for the slow server again after giving up";
    EXPECT_TRUE(sink.Mails().empty()) << "the send ended only when the server acknowledged the mail";
}

} // namespace mail_send_test

// The portfolio's alerts: conditions, waiting times, texts, mail bodies and paging forms,
// a mail through the local SMTP sink, and the cascade of alert windows.
#include "platform/core/Mail.h"
#include "platform/core/Profile.h"
#include "portfolio/core/PortfolioAlerts.h"
#include "reports/ui/CAlertDlg.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/PortfolioAlertDelivery.h"
#include "tests/portfolio/AlertMailTestSupport.h"
#include "tests/portfolio/PortfolioFixture.h"
#include "tests/common/TestUtil.h"
#include "tools/server/SmtpSink.h"
#include "tests/common/ScriptedPrompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <cstring>

namespace portfolio_alerts_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

PositionRecord Holding(const char* name)
{
    PositionRecord p = NewPositionRecord(0, OleFromDateTime(kNow));
    p.SetName(QString::fromLatin1(name));
    p.lastSaleTime = MakeOle(OleFromDateTime(QDateTime(QDate(2024, 6, 14), QTime(15, 30))));
    return p;
}

} // namespace

TEST(PortfolioAlertsTest, ATargetAlertIsIssuedOncePerWaitingTime)
{
    PositionRecord p = Holding("Acme");
    p.alertFlags[kAlertLimits] = 1;
    p.highLimit = 50.0;
    p.lowLimit = 60.0;  // also holds: the target takes the slot first
    p.lastPrice = 50.00;
    const QStringList first = IssueAlerts(p, kNow);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0], QString("Acme has reached it's target price of $50.000 on Jun 14,2024 at 15:30.\n\n"));
    EXPECT_TRUE(IssueAlerts(p, kNow.addSecs(14 * 60)).isEmpty());
    EXPECT_EQ(IssueAlerts(p, kNow.addSecs(15 * 60)).size(), 1);

    // Each waiting time: nothing a second before it ends, the alert again when it has.
    const std::pair<int, int> waits[] = {{0, 15 * 60}, {1, 30 * 60}, {2, 3600}, {3, 86400}, {9, 86400}};
    for (const auto& [code, seconds] : waits) {
        PositionRecord w = Holding("Wait");
        w.alertFlags[kAlertNews] = 1;
        w.newsFlag = '1';
        w.alertWait = code;
        ASSERT_EQ(IssueAlerts(w, kNow), QStringList{"Wait has recent news.\n\n"});
        EXPECT_TRUE(IssueAlerts(w, kNow.addSecs(seconds - 60)).isEmpty()) << code;
        EXPECT_EQ(IssueAlerts(w, kNow.addSecs(seconds)).size(), 1) << code;
    }
}

TEST(PortfolioAlertsTest, MovesVolumeAndRankChanges)
{
    PositionRecord p = Holding("Zeta");
    p.alertFlags[kAlertMoveDollars] = p.alertFlags[kAlertMovePercent] = p.alertFlags[kAlertVolume] = p.alertFlags[kAlertRank] = 1;
    p.moveDollars = 1.5f;
    p.change = -1.5;
    p.movePercent = 2.0f;
    p.changePercent = 2.5;
    p.volumeLimit = 0;
    p.volume = 1000000;
    p.rankChangeCode = 20;
    EXPECT_EQ(IssueAlerts(p, kNow), (QStringList{"Zeta has moved down more than $1.500 on Jun 14,2024 at 15:30.\n\n",
                                                 "Zeta has moved up more than 2.00% on Jun 14,2024 at 15:30.\n\n",
                                                 "Zeta's Marrowby rank has been raised.\n\n"}));
    PositionRecord q = Holding("Quiet");
    q.alertFlags[kAlertMoveDollars] = q.alertFlags[kAlertRank] = 1;
    q.moveDollars = 1.5f;
    q.change = 1.49;
    q.rankChangeCode = 12;
    EXPECT_TRUE(IssueAlerts(q, kNow).isEmpty());
    EXPECT_DOUBLE_EQ(q.alertLastIssued[kAlertRank].date, OleFromDateTime(kNow)) << "an unknown code still uses its slot";
}

// A move is kept as a float: it is the decimal the user typed, reached by a change of just
// that much and said as that decimal rounded (the floats of 0.1 and 0.15 are a hair above
// them, those of 1.0005 and 1.005 a hair below).
TEST(PortfolioAlertsTest, AMoveIsTheDecimalItsFloatStandsFor)
{
    const struct {
        int alert;
        float move;
        double change;  // of the price, or in percent
        const char* said;
    } cases[] = {
        {kAlertMoveDollars, 0.1f, 0.10, "Acme has moved up more than $0.100 on Jun 14,2024 at 15:30.\n\n"},
        {kAlertMoveDollars, 1.0005f, -2.0, "Acme has moved down more than $1.001 on Jun 14,2024 at 15:30.\n\n"},
        {kAlertMovePercent, 0.15f, -0.15, "Acme has moved down more than 0.15% on Jun 14,2024 at 15:30.\n\n"},
        {kAlertMovePercent, 1.005f, 3.0, "Acme has moved up more than 1.01% on Jun 14,2024 at 15:30.\n\n"},
    };
    for (const auto& c : cases) {
        PositionRecord p = Holding("Acme");
        p.alertFlags[c.alert] = 1;
        if (c.alert == kAlertMoveDollars) {
            p.moveDollars = c.move;
            p.change = c.change;
        } else {
            p.movePercent = c.move;
            p.changePercent = c.change;
        }
        EXPECT_EQ(IssueAlerts(p, kNow), QStringList{c.said}) << c.move;
    }
}

TEST(PortfolioAlertsTest, MailBodiesAndPagingForms)
{
    EXPECT_EQ(AlertMailBody("<Enter up to a 50 character greeting>", "A.\n\n"),
              QString("\n\nThe following alert(s) have been issued for your portfolio:\n\nA.\n\n"));
    const QString cut = AlertMailBody("Hi", QString(20000, 'x'));
    EXPECT_LT(cut.size(), kMailBodyLimit);
    EXPECT_TRUE(cut.endsWith("\n...\n"));

    const QString text40 = QString(36, 'a') + " & b";  // 40 characters, the "&" sent as "-"
    const QByteArray verizon = PagerFormBody(kVerizonWireless, "5551234567", "Jo", "55", text40, PagerCarrierAddress(kVerizonWireless, "5551234567"));
    EXPECT_TRUE(verizon.contains("&count=101&Send.x=45&Send.y=13")) << verizon.constData();
    EXPECT_TRUE(verizon.contains("+-+b")) << "blanks become + and & becomes -";
    const QByteArray att = PagerFormBody(kAttWireless, "5551234567", "Jo Smith", "", "Up & away\n", QString());
    EXPECT_TRUE(att.startsWith("pin=555-123-4567&from=Jo+Smith&subject=Portfolio+Alert&message=Up+-+away%0A&sizebox=10"))
        << att.constData();
    // Pins are checked before anything is sent: digits only, ten for AT&T Wireless.
    EXPECT_FALSE(CheckPagerPin(kAttWireless, "555123456").isEmpty());
    EXPECT_FALSE(CheckPagerPin(kSkyTel, "12ab").isEmpty());
    EXPECT_FALSE(CheckPagerPin(kNextel, "").isEmpty());
    EXPECT_TRUE(CheckPagerPin(kNextel, "1234567").isEmpty());
    EXPECT_TRUE(PagerFormBody(-1, "1", "", "", "x", QString()).isEmpty());
}

// Every carrier's form carries the PIN, the sender and the message (the "&" of the text
// as "-" except at SkyTel, which takes the text as it is), with its address where it needs one.
TEST(PortfolioAlertsTest, EveryCarriersFormCarriesItsPinAndMessage)
{
    const QString pin = "5551234567";
    const QString text = "IBM has recent news & more.";
    const struct {
        int carrier;
        const char* pinField;
        const char* messageField;
        const char* message;
        const char* addressField;  // null: the form names no address
        const char* address;
        const char* lengthField;   // the message's length; null: the form's own count rule
    } cases[] = {
        {kAttWireless, "pin", "message", "IBM has recent news - more.", nullptr, nullptr, "sizebox"},
        {kCingular, "pin", "message", "IBM has recent news - more.", "email", "5551234567@mobile.cingular.example", "count"},
        {kNextel, "oneWayPTNs", "message", "IBM has recent news - more.", nullptr, nullptr, "count"},
        {kSkyTel, "to", "message", "IBM has recent news & more.", nullptr, nullptr, "count"},
        {kVerizonWireless, "min", "text", "IBM has recent news - more.", "DOMAIN_NAME", "@vtext.example", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PagerCarrierName(c.carrier).toStdString());
        QByteArray body = PagerFormBody(c.carrier, pin, "Jo", "jo@example.com", text, PagerCarrierAddress(c.carrier, pin));
        if (body.startsWith('&'))
            body.remove(0, 1);
        body.replace('+', "%20");
        const QUrlQuery form(QString::fromLatin1(body));
        const QString sentPin = form.queryItemValue(c.pinField, QUrl::FullyDecoded);
        EXPECT_EQ(QString(sentPin).remove('-'), pin) << body.constData();
        EXPECT_EQ(form.queryItemValue(c.messageField, QUrl::FullyDecoded), QString(c.message)) << body.constData();
        if (c.addressField) {
            EXPECT_EQ(form.queryItemValue(c.addressField, QUrl::FullyDecoded), QString(c.address)) << body.constData();
        }
        if (c.lengthField) {
            EXPECT_EQ(form.queryItemValue(c.lengthField).toInt(), QString(c.message).size()) << body.constData();
        }
    }
}

TEST(PortfolioAlertsTest, AnAlertMailReachesTheLocalSmtpSink)
{
    pryxserver::SmtpSink sink;
    ASSERT_TRUE(sink.Start());
    mail::SmtpSettings s;
    s.server = "127.0.0.1";
    s.port = sink.Port();
    s.from = "alerts@example.com";
    const Result sent = mail::Send(s, {"me@example.com", kAlertMailSubject, AlertMailBody("Hello", "Acme has recent news.\n\n")});
    ASSERT_TRUE(sent) << sent.message.toStdString();
    const auto mails = sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].Subject(), QString("Marrowby Portfolio Alert"));
    EXPECT_EQ(mails[0].to, QStringList{"<me@example.com>"});
    EXPECT_TRUE(mails[0].data.contains("Acme has recent news.\r\n"));
    // An account for a server that is not this computer never goes without TLS.
    s.server = "mail.invalid";
    s.user = "me";
    s.password = "pw";
    s.timeoutMs = 2000;
    EXPECT_FALSE(mail::Send(s, {"me@example.com", "x", "y"}));
    sink.Stop();
    s.server = "127.0.0.1";
    EXPECT_FALSE(mail::Send(s, {"me@example.com", "x", "y"})) << "a failure is reported";
}

TEST(PortfolioAlertsTest, AlertWindowsCascadeAndAFloodIsCapped)
{
    QTemporaryDir dir;
    QTemporaryDir profileDir;
    Profile::SetUserFile(profileDir.filePath("user.ini"));
    CPortDoc doc(dir.path());
    ASSERT_TRUE(doc.OnNewDocument());
    PortfolioModel& model = doc.Model();
    model.SetClock([] { return kNow; });
    model.AddAccount(QStringLiteral("Brokerage"));
    for (int i = 0; i < 2; ++i) {
        const int h = model.CreatePosition(model.Accounts()[0].id, QStringLiteral("T%1").arg(i), kStock);
        PositionRecord& p = model.Positions()[size_t(h)];
        p.SetName(QStringLiteral("Holding %1").arg(i));
        p.alertFlags[kAlertLimits] = 1;
        p.highLimit = 50.0;
        p.lastPrice = 50.0;
    }
    CPortView view(doc);
    PortfolioAlertDelivery& delivery = PortfolioAlertDelivery::Of(view);
    delivery.screenArea = [] { return QRect(0, 0, 800, 600); };
    delivery.CheckAlerts();
    ASSERT_EQ(delivery.Windows().size(), 2u);
    EXPECT_EQ(delivery.Windows()[0]->pos(), QPoint(0, 0));
    EXPECT_EQ(delivery.Windows()[1]->pos(), QPoint(10, 10));
    EXPECT_EQ(delivery.Windows()[0]->windowTitle(), QString("Alert Notification"));
    EXPECT_TRUE(delivery.Windows()[0]->Text().startsWith("Holding 0 has reached it's target price of $50.000"));
    delivery.CheckAlerts();
    EXPECT_EQ(delivery.Windows().size(), 2u) << "nothing again within the waiting time";

    // Twenty alerts at once: the windows the screen is given, then one saying how many more.
    for (int i = 0; i < 20; ++i) {
        const int h = model.CreatePosition(model.Accounts()[0].id, QStringLiteral("F%1").arg(i), kStock);
        PositionRecord& p = model.Positions()[size_t(h)];
        p.alertFlags[kAlertNews] = 1;
        p.newsFlag = '1';
    }
    delivery.CheckAlerts();
    ASSERT_EQ(delivery.Windows().size(), 2u + PortfolioAlertDelivery::kMaxAlertWindows + 1);
    EXPECT_EQ(delivery.Windows().back()->Text(), QString("8 more alert(s) were issued; they are not shown."));
    for (const auto& w : delivery.Windows())
        EXPECT_TRUE(QRect(0, 0, 800, 600).contains(w->pos()));
    // Near the bottom the cascade starts again at the top.
    delivery.screenArea = [] { return QRect(0, 0, 800, 300); };
    delivery.CheckAlerts();
    for (PositionRecord& p : model.Positions())
        p.alertLastIssued[kAlertNews] = MakeOle(0.0);
    delivery.CheckAlerts();
    EXPECT_LE(delivery.Origin().y(), 300);
    for (const auto& w : delivery.Windows())
        if (w)
            w->close();
}

namespace {

// One account, "Brokerage", mailing its alerts to `address`, with a holding per name
// whose target is 50 and whose last price is `lastPrice`.
void MailingAccount(PortfolioModel& model, const char* address, const std::vector<const char*>& names, double lastPrice)
{
    model.Clear();
    model.SetClock([] { return kNow; });
    model.AddAccount(QStringLiteral("Brokerage"));
    AccountRecord& account = model.Accounts()[0];
    account.emailAlerts = 1;
    std::strcpy(account.emailAddress, address);
    for (const char* name : names) {
        const int h = model.CreatePosition(account.id, QString::fromLatin1(name).toUpper(), kStock);
        PositionRecord& p = model.Positions()[size_t(h)];
        p.SetName(QString::fromLatin1(name));
        p.alertFlags[kAlertLimits] = 1;
        p.highLimit = 50.0;
        p.lastPrice = lastPrice;
    }
}

} // namespace

TEST(PortfolioAlertsTest, AlertMailThatCannotGoOutIsSaidOnceForTheAccount)
{
    QTemporaryDir dir, profileDir;
    Profile::SetUserFile(profileDir.filePath("user.ini"));
    Profile::User().WriteInt("Portfolio", "OnScreenAlerts", 0);
    prompts::ScriptedPrompts prompts;
    // A port nothing listens on: the sink is started and stopped again.
    pryxserver::SmtpSink closed;
    ASSERT_TRUE(closed.Start());
    const int deadPort = closed.Port();
    closed.Stop();
    const QString local = QStringLiteral("127.0.0.1");
    const QString noAddress = QString::fromLatin1(kNoMailAddress).arg("Brokerage");
    const struct {
        const char* what;
        QString server;
        const char* address;
        QString said;
        int emailAlertsAfter;  // a mail system that fails switches them off; a missing address does not
    } cases[] = {
        {"no mail server set", QString(), "me@example.com", QString::fromLatin1(kNoMailSystem), 0},
        {"the server takes no mail", local, "me@example.com", QString::fromLatin1(kNoMailSession), 0},
        {"no address", local, "", noAddress, 1},
        {"blank address", local, "   ", noAddress, 1},
        {"the placeholder of a new account", local, "<Enter email address>", noAddress, 1},
        {"the placeholder of the defaults", local, "<Enter Email address here>", noAddress, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPortDoc doc(dir.path());
        ASSERT_TRUE(doc.OnNewDocument());
        PortfolioModel& model = doc.Model();
        MailingAccount(model, c.address, {"Acme", "Birch"}, 50.0);
        CPortView view(doc);
        PortfolioAlertDelivery& delivery = PortfolioAlertDelivery::Of(view);
        MailThrough(delivery, c.server, deadPort);
        prompts.asked.clear();
        delivery.CheckAlerts();
        WaitUntilSent(delivery);
        EXPECT_EQ(prompts.Texts(), QStringList{c.said});
        EXPECT_EQ(model.Accounts()[0].emailAlerts, c.emailAlertsAfter);
    }
}

namespace {

TEST(PortfolioAlertsTest, AlertsIssuedWhileTheLastChecksMailIsGoingOutAreMailedAfterIt)
{
    QTemporaryDir dir, profileDir;
    Profile::SetUserFile(profileDir.filePath("user.ini"));
    Profile::User().WriteInt("Portfolio", "OnScreenAlerts", 0);
    prompts::ScriptedPrompts prompts;
    pryxserver::SmtpSink sink;
    ASSERT_TRUE(sink.Start());
    CPortDoc doc(dir.path());
    ASSERT_TRUE(doc.OnNewDocument());
    PortfolioModel& model = doc.Model();
    const char* const names[] = {"Acme", "Birch", "Cobalt"};
    MailingAccount(model, "me@example.com", {std::begin(names), std::end(names)}, 40.0);
    CPortView view(doc);
    PortfolioAlertDelivery& delivery = PortfolioAlertDelivery::Of(view);
    MailThrough(delivery, QStringLiteral("127.0.0.1"), sink.Port());
    // Three quote cycles end in turn, each with one holding at its target; the worker has
    // not reported the first mail sent when the later checks run.
    for (size_t i = 0; i < std::size(names); ++i) {
        model.Positions()[i].lastPrice = 50.0;
        delivery.CheckAlerts();
        EXPECT_TRUE(delivery.Sending());
    }
    WaitUntilSent(delivery);
    EXPECT_FALSE(delivery.Sending());
    const auto mails = sink.Mails();
    ASSERT_EQ(mails.size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_TRUE(mails[i].data.contains(QByteArray(names[i]) + " has reached it's target price")) << mails[i].data.constData();
    EXPECT_TRUE(prompts.asked.empty());
}

// A slow mail server: the sink takes the mail but holds its answer longer than any test
// waits (until the sink stops), so the program has given up on it first, however slowly the
// machine runs; a mail after it is answered at once.
constexpr int kAnsweredAtTheEnd = 10 * 60 * 1000;

// A mail server slower than the mail's time limit is said for what it is; the account
// keeps its e-mail alerts, and the alert issued meanwhile is mailed after it.
TEST(PortfolioAlertsTest, ASlowMailServerIsSaidAndTheAlertWaitingBehindItStillGoesOut)
{
    QTemporaryDir dir, profileDir;
    Profile::SetUserFile(profileDir.filePath("user.ini"));
    Profile::User().WriteInt("Portfolio", "OnScreenAlerts", 0);
    prompts::ScriptedPrompts prompts;
    pryxserver::SmtpSink sink;
    ASSERT_TRUE(sink.Start());
    sink.DelayReplies(kAnsweredAtTheEnd, 1);  // the first mail
    CPortDoc doc(dir.path());
    ASSERT_TRUE(doc.OnNewDocument());
    PortfolioModel& model = doc.Model();
    MailingAccount(model, "me@example.com", {"Acme", "Birch"}, 40.0);
    CPortView view(doc);
    PortfolioAlertDelivery& delivery = PortfolioAlertDelivery::Of(view);
    MailThrough(delivery, QStringLiteral("127.0.0.1"), sink.Port(), 2000);
    for (size_t i = 0; i < 2; ++i) {
        model.Positions()[i].lastPrice = 50.0;
        delivery.CheckAlerts();
        EXPECT_TRUE(delivery.Sending());
    }
    WaitUntilSent(delivery);
    EXPECT_FALSE(delivery.Sending());
    EXPECT_EQ(prompts.Texts(), QStringList{QString::fromLatin1(kMailTimedOut).arg("Brokerage").arg(2)});
    EXPECT_EQ(model.Accounts()[0].emailAlerts, 1);
    // Only the mail behind it was answered.
    const auto mails = sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(mails[0].data.contains("Birch has reached it's target price")) << mails[0].data.constData();
}

// The slow server is said when the mail's time runs out, not once everything queued behind
// it (here a page to a gateway that does not answer) has gone out.
TEST(PortfolioAlertsTest, ASlowMailServerIsSaidWhenTheMailRunsOutOfTime)
{
    QTemporaryDir dir, profileDir;
    Profile::SetUserFile(profileDir.filePath("user.ini"));
    Profile::User().WriteInt("Portfolio", "OnScreenAlerts", 0);
    prompts::ScriptedPrompts prompts;
    pryxserver::SmtpSink sink;
    ASSERT_TRUE(sink.Start());
    sink.DelayReplies(kAnsweredAtTheEnd, 1);
    CPortDoc doc(dir.path());
    ASSERT_TRUE(doc.OnNewDocument());
    PortfolioModel& model = doc.Model();
    MailingAccount(model, "me@example.com", {"Acme"}, 50.0);
    AccountRecord& account = model.Accounts()[0];
    account.pagerAlerts = 1;
    account.pagerCarrier = 1;
    std::strcpy(account.pagerPin, "8005550000");
    CPortView view(doc);
    PortfolioAlertDelivery& delivery = PortfolioAlertDelivery::Of(view);
    MailThrough(delivery, QStringLiteral("127.0.0.1"), sink.Port(), 1000);
    {
        testutil::SilentServer gateway;
        ASSERT_TRUE(gateway.IsListening());
        delivery.pagerServer = [&](int) { return gateway.Url(QString()); };
        delivery.CheckAlerts();
        const QStringList said{QString::fromLatin1(kMailTimedOut).arg("Brokerage").arg(1)};
        EXPECT_TRUE(QTest::qWaitFor([&] { return prompts.Texts() == said; }, 10000)) << prompts.Texts().join('\n').toStdString();
        EXPECT_TRUE(gateway.WaitForRequest(10000));
        EXPECT_TRUE(delivery.Sending()) << "the page is still going out";
    }
    WaitUntilSent(delivery);
    EXPECT_FALSE(delivery.Sending());
    EXPECT_EQ(prompts.Texts().size(), 1);
    EXPECT_EQ(model.Accounts()[0].emailAlerts, 1);
}

} // namespace

} // namespace portfolio_alerts_test

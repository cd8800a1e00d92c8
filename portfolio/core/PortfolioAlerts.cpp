/*
 * Decides which alerts a holding is due, words them, and prepares them for mail or a pager's web
 * form; nothing here sends anything. Issuing compares the record's figures with its limits and
 * stamps the time into the record, which holds back the same kind of alert until its wait has
 * passed. The stop checks say why a mail or page cannot go out, an empty text or None meaning it
 * can. The preview runs a sample holding's text through these same checks, so it agrees with them.
 */
#include "portfolio/core/PortfolioAlerts.h"

#include "platform/core/Missing.h"
#include "portfolio/core/MoneyText.h"

#include <QLocale>
#include <QUrl>
#include <cmath>
#include <cstring>

namespace portfolio {

namespace {

// The name may fill its array without a terminating zero, so the length is bounded by the array.
QString Name(const PositionRecord& p)
{
    return QString::fromLatin1(p.name, qsizetype(strnlen(p.name, sizeof p.name)));
}

// The whole part of the stored date is the day and the fraction is the time: .75 is 64800 seconds,
// shown as 18:00. A date that does not convert gives an empty text.
QString SaleTime(const PositionRecord& p)
{
    // "%b %d,%Y at %H:%M"
    const QDate day = DateFromOle(p.lastSaleTime.date);
    if (!day.isValid())
        return QString();
    const QDateTime t(day, QTime(0, 0).addSecs(int(std::round((p.lastSaleTime.date - std::floor(p.lastSaleTime.date)) * 86400.0)) % 86400));
    return QLocale::c().toString(t, QStringLiteral("MMM dd,yyyy 'at' HH:mm"));
}

QString Money(double v) { return rounding::Fixed(v, 3); }

// Form values: percent-encoded, a blank as "+".
QByteArray Field(const QString& value)
{
    // Blanks are kept out of the encoding and changed afterwards. A plus sign in the value is by
    // then "%2B", so the two cannot be confused: "a b+c" becomes "a+b%2Bc".
    QByteArray encoded = QUrl::toPercentEncoding(value, " ");
    encoded.replace(' ', '+');
    return encoded;
}

} // namespace

// Codes 0, 1 and 2 are a quarter, a half and a whole hour; every other code, negative ones
// included, is a day.
int AlertWaitSeconds(int32_t alertWait)
{
    switch (alertWait) {
    case 0: return 15 * 60;
    case 1: return 30 * 60;
    case 2: return 60 * 60;
    default: return 24 * 60 * 60;
    }
}

// The codes are of two sorts: the characters '1' and '3', and plain numbers such as 10 or 21, so
// '1' is not the number 1. The "%s" is left for the caller to replace with the name. An unknown
// code gives an empty text.
QString RankChangeText(char code)
{
    switch (static_cast<unsigned char>(code)) {
    case '1': return QStringLiteral("%s has new Marrowby analyst's commentary available.\n\n");
    case '3': return QStringLiteral("%s has a new Marrowby supplemental report available.\n\n");
    case 10: return QStringLiteral("%s's Marrowby rank has been lowered.\n\n");
    case 20: return QStringLiteral("%s's Marrowby rank has been raised.\n\n");
    case 30: return QStringLiteral("%s's Marrowby rank has been suspended.\n\n");
    case 11: return QStringLiteral("%s's Marrowby rank has been lowered w/ new commentary or supplemental report.\n\n");
    case 21: return QStringLiteral("%s's Marrowby rank has been raised w/ new commentary or supplemental report.\n\n");
    case 31: return QStringLiteral("%s's Marrowby rank has been suspended w/ new commentary or supplemental report.\n\n");
    default: return QString();
    }
}

// Changes the record: each alert issued stamps its slot with `now`, so the caller must keep the
// record for the wait to hold. One call can return several texts, at most one for each slot.
QStringList IssueAlerts(PositionRecord& p, const QDateTime& now)
{
    QStringList texts;
    const double nowOle = OleFromDateTime(now);
    // A slot is due when it was last issued at or before this time. With a wait of 15 minutes at
    // 10:20 the limit is 10:05, so an alert of 10:00 may be issued again and one of 10:10 may not.
    const double limit = OleFromDateTime(now.addSecs(-AlertWaitSeconds(p.alertWait)));
    const QString name = Name(p);
    const QString when = SaleTime(p);
    auto due = [&](int slot) { return p.alertLastIssued[slot].date <= limit; };
    // The slot is stamped even when the text is empty, so a rank code without a text starts the
    // wait but adds nothing to the list.
    auto issue = [&](int slot, const QString& text) {
        p.alertLastIssued[slot] = MakeOle(nowOle);
        if (!text.isEmpty())
            texts << text;
    };
    // The texts are the program's own: the holding's name and time go in as they are.
    auto fill = [&](QString format, const QString& value) {
        // The value goes in first, while the format holds only the program's own words. Name and
        // time then go in together in one pass, so a name that happens to contain "%2" or "%value"
        // is left as it is.
        format.replace(QLatin1String("%value"), value);
        return format.arg(name, when);
    };
    // A missing limit or move (none set) is no figure to reach, as 0 is not.
    const auto set = [](auto v) { return v != 0 && !IsMissing(v); };
    if (p.alertFlags[kAlertLimits] && due(kAlertLimits) && !IsMissing(p.lastPrice)) {
        if (set(p.highLimit) && p.lastPrice >= p.highLimit)
            issue(kAlertLimits, fill(QStringLiteral("%1 has reached it's target price of $%value on %2.\n\n"), Money(p.highLimit)));
        // Due is asked again because both limits share one slot: when the high limit has just been
        // issued the slot bears the present time, and the stop loss text is not added as well.
        if (due(kAlertLimits) && set(p.lowLimit) && p.lastPrice <= p.lowLimit)
            issue(kAlertLimits, fill(QStringLiteral("%1 has reached it's stop loss price of $%value on %2.\n\n"), Money(p.lowLimit)));
    }
    // A move is kept as a float: it is the decimal typed (0.1, not 0.100000001), reached by a
    // change of 0.10 and said as that decimal rounded.
    if (p.alertFlags[kAlertMoveDollars] && due(kAlertMoveDollars) && set(p.moveDollars) && !IsMissing(p.change)) {
        const double move = rounding::FloatFigure(p.moveDollars);
        // One figure serves both directions: a move of 0.50 is reached by a change of 0.50 or
        // more, or of -0.50 or less.
        if (p.change >= move)
            issue(kAlertMoveDollars, fill(QStringLiteral("%1 has moved up more than $%value on %2.\n\n"), Money(move)));
        else if (p.change <= -move)
            issue(kAlertMoveDollars, fill(QStringLiteral("%1 has moved down more than $%value on %2.\n\n"), Money(move)));
    }
    if (p.alertFlags[kAlertMovePercent] && due(kAlertMovePercent) && set(p.movePercent) && !IsMissing(p.changePercent)) {
        const double move = rounding::FloatFigure(p.movePercent);
        const QString v = rounding::Fixed(move, 2);
        if (p.changePercent >= move)
            issue(kAlertMovePercent, fill(QStringLiteral("%1 has moved up more than %value% on %2.\n\n"), v));
        else if (p.changePercent <= -move)
            issue(kAlertMovePercent, fill(QStringLiteral("%1 has moved down more than %value% on %2.\n\n"), v));
    }
    // A volume limit of zero or less means none is set; a volume equal to the limit already
    // counts.
    if (p.alertFlags[kAlertVolume] && due(kAlertVolume) && p.volumeLimit > 0 && p.volume >= p.volumeLimit)
        issue(kAlertVolume, fill(QStringLiteral("%1 volume has exceeded more than %value shares on %2.\n\n"), QString::number(p.volumeLimit)));
    // The character '0' stands for no rank change, and every other code takes the slot.
    if (p.alertFlags[kAlertRank] && due(kAlertRank) && p.rankChangeCode != '0') {
        QString text = RankChangeText(p.rankChangeCode);
        text.replace(QLatin1String("%s"), name);
        issue(kAlertRank, text);
    }
    if (p.alertFlags[kAlertNews] && due(kAlertNews) && p.newsFlag == '1')
        issue(kAlertNews, name + QStringLiteral(" has recent news.\n\n"));
    return texts;
}

// The result is always shorter than `limit`, which must leave room for the five characters of the
// cut mark: with a limit of 100, a longer body keeps 94 characters and ends at 99.
QString AlertMailBody(const QString& greeting, const QString& alerts, int limit)
{
    // A greeting that still holds the prompt of its entry box was never typed by the user and is
    // dropped.
    QString body = greeting.contains(QLatin1String("<Enter up to a 50")) ? QString() : greeting;
    body += QStringLiteral("\n\nThe following alert(s) have been issued for your portfolio:\n\n");
    body += alerts;
    if (body.size() < limit)
        return body;
    const QString cut = QStringLiteral("\n...\n");
    return body.left(limit - 1 - cut.size()) + cut;
}

bool UsableMailAddress(const QString& address)
{
    return address.contains(QLatin1Char('@')) && !address.contains(QLatin1Char('<'));
}

// The server is looked at first, so when both are wanting the answer is NoMailServer.
MailStop MailStopFor(const QString& mailServer, const QString& address)
{
    if (mailServer.trimmed().isEmpty())
        return MailStop::NoMailServer;
    return UsableMailAddress(address.trimmed()) ? MailStop::None : MailStop::NoAddress;
}

// The carrier is checked first, as the PIN rules and the name in the last message depend on it. An
// empty result means that a page can go out.
QString PageStopFor(int carrier, const QString& pin, const QString& pagerServer)
{
    if (PagerFormPath(carrier).isEmpty())
        return QStringLiteral("No service provider is chosen.");
    const QString pinProblem = CheckPagerPin(carrier, pin);
    if (!pinProblem.isEmpty())
        return pinProblem;
    if (pagerServer.trimmed().isEmpty())
        return QStringLiteral("No paging server is set for %1 (Server%2 in the Pager section of the settings).")
            .arg(PagerCarrierName(carrier))
            .arg(carrier);
    return QString();
}

// The price is set equal to the high limit, which is enough to reach it, and the text comes from
// IssueAlerts itself, so the sample reads as a real alert does. The record is a local one, so no
// holding is stamped.
QString SampleAlert(const QDateTime& now)
{
    const double nowOle = OleFromDateTime(now);
    PositionRecord p = NewPositionRecord(0, nowOle);
    p.SetName(QStringLiteral("Sample Company"));
    p.lastPrice = p.highLimit = 25.0;
    p.lastSaleTime = MakeOle(nowOle);
    p.alertFlags[kAlertLimits] = 1;
    const QStringList texts = IssueAlerts(p, now);
    return texts.isEmpty() ? QString() : texts.front();
}

// Each way of delivery adds one part: that it is off, why nothing would be sent, or what would be
// sent and to whom. The parts are joined by blank lines.
QString AlertPreviewText(const PortfolioPreferences& v, const QString& alert, const QString& mailServer,
                         const QString& pagerServer)
{
    const QString text = alert.trimmed();
    QStringList parts{QStringLiteral("An alert such as\n\n%1\n\nreaches you with these settings:").arg(text)};
    parts << (v.onScreenAlerts ? QStringLiteral("On screen: in an \"Alert Notification\" window.")
                               : QStringLiteral("On screen: off."));
    const QString address = v.address.trimmed();
    if (!v.email)
        parts << QStringLiteral("By e-mail: off.");
    else
        switch (MailStopFor(mailServer, address)) {
        case MailStop::NoMailServer:
            parts << QStringLiteral("By e-mail: nothing is sent; no mail server is set up (File > Preferences..., Mail page).");
            break;
        case MailStop::NoAddress:
            parts << (address.isEmpty() ? QStringLiteral("By e-mail: nothing is sent; there is no e-mail address to send to.")
                                        : QStringLiteral("By e-mail: nothing is sent; \"%1\" is not a usable e-mail address.").arg(address));
            break;
        case MailStop::None:
            // The three values go in with one call, so percent signs in an address or a greeting
            // are not taken for places to fill.
            parts << QStringLiteral("By e-mail to %1, subject \"%2\":\n%3")
                         .arg(address, QString::fromLatin1(kAlertMailSubject), AlertMailBody(v.greeting, alert).trimmed());
            break;
        }
    const QString pin = v.pin.trimmed();
    const QString pageStop = PageStopFor(v.service, pin, pagerServer);
    if (!v.pager)
        parts << QStringLiteral("By pager or phone: off.");
    else if (!pageStop.isEmpty())
        parts << QStringLiteral("By pager or phone: nothing is sent. %1").arg(pageStop);
    else
        parts << QStringLiteral("By pager or phone to %1 through %2, from %3:\n%4").arg(pin, PagerCarrierName(v.service), v.from.trimmed(), text);
    return parts.join(QStringLiteral("\n\n"));
}

QString PagerCarrierName(int carrier)
{
    static const char* const kNames[] = {"AT&T Wireless", "Cingular", "Nextel", "SkyTel", "Verizon Wireless"};
    // The carrier number is the index into the names, so their order matters; a number outside 0
    // to 4 gives an empty name.
    return carrier >= 0 && carrier < 5 ? QString::fromLatin1(kNames[carrier]) : QString();
}

// An empty path means that no carrier is chosen, and PageStopFor relies on that.
QString PagerFormPath(int carrier)
{
    switch (carrier) {
    case kAttWireless: return QStringLiteral("/messagecenter/pagersend.cgi");
    case kCingular: return QStringLiteral("/cgi-bin/page.pl");
    case kNextel: return QStringLiteral("/cgi/iPageExt.dll?");
    case kSkyTel: return QStringLiteral("/cgi-bin/page.pl");
    case kVerizonWireless: return QStringLiteral("/customer_site/jsp/messaging_lo.jsp");
    default: return QString();
    }
}

// Returns the problem as a sentence, or an empty text when the PIN will do. The carrier's own rule
// comes before the general one, so an empty AT&T Wireless PIN is told of ten digits, not of 1 to
// 20.
QString CheckPagerPin(int carrier, const QString& pin)
{
    for (QChar c : pin)
        if (!c.isDigit())
            return QStringLiteral("The pager PIN may hold digits only.");
    if (carrier == kAttWireless && pin.size() != 10)
        return QStringLiteral("An AT&T Wireless PIN has ten digits.");
    if (pin.isEmpty() || pin.size() > 20)
        return QStringLiteral("The pager PIN must have 1 to 20 digits.");
    return QString();
}

QString PagerCarrierAddress(int carrier, const QString& pin)
{
    switch (carrier) {
    case kCingular: return pin + QStringLiteral("@mobile.cingular.example");
    // Only the domain, since the form body sends it as DOMAIN_NAME and the PIN separately.
    case kVerizonWireless: return QStringLiteral("@vtext.example");
    default: return QString();
    }
}

// The field names and their order are those of each carrier's form, and values from the caller
// pass through Field so that they cannot break up the body. An unknown carrier gives an empty
// body.
QByteArray PagerFormBody(int carrier, const QString& pin, const QString& from, const QString& confirmation,
                         const QString& text, const QString& carrierAddress)
{
    QString textPrime = text;
    textPrime.replace(QLatin1Char('&'), QLatin1Char('-'));
    // Counts the characters before encoding, so a blank or an accented letter counts once however
    // many bytes it takes in the body.
    const QByteArray n = QByteArray::number(textPrime.size());
    switch (carrier) {
    case kAttWireless:
        // The PIN is sent in groups of three, three and four, 5551234567 as 555-123-4567, which is
        // why CheckPagerPin insists on ten digits.
        return "pin=" + Field(pin.mid(0, 3)) + '-' + Field(pin.mid(3, 3)) + '-' + Field(pin.mid(6, 4)) + "&from=" + Field(from)
             + "&subject=Portfolio+Alert&message=" + Field(textPrime) + "&sizebox=" + n + "&submit.x=82&submit.y=21";
    case kCingular:
        // The page goes to the pager's own address with its PIN, sender and message.
        return "pin=" + Field(pin) + "&from=" + Field(from) + "&subject=Portfolio+Alert&message=" + Field(textPrime)
             + "&count=" + n + "&email=" + Field(carrierAddress);
    case kNextel:
        return "cmd=sendPage&oneWayPTNs=" + Field(pin) + "&twoWayPTNs=&from=" + Field(from) + "&subject=Portfolio+Alert&message="
             + Field(textPrime) + "&count=" + n + "&rep1=&rep2=&rep3=&rep4=&rep5=&rep6=&replynumber=&replymail=" + "&confaddr="
             + Field(confirmation) + "&schedule=&x=81&y=17";
    case kSkyTel:
        // This form gets the text with its ampersands, which Field encodes, and the count is taken
        // from that same text.
        return "success_url=&pager=1&to=" + Field(pin) + "&from=" + Field(from) + "&message=" + Field(text) + "&count="
             + QByteArray::number(text.size());
    case kVerizonWireless: {
        // The form takes no line feeds; its blanks are "+".
        auto flat = [](QString s) { return Field(s.remove(QLatin1Char('\n'))); };
        // The room left of 145 characters that confirmation, sender and text share: 10, 5 and 100
        // characters leave 30.
        const int count = 145 - int(confirmation.size()) - int(from.size()) - int(textPrime.size());
        return "trackResponses=No&Send.x=Yes&showgroup=n&DOMAIN_NAME=" + Field(carrierAddress) + "&min="
             + flat(pin) + "&subject=Portfolio+Alert&text=" + flat(textPrime) + "&sender=" + flat(from) + "&callback="
             + flat(confirmation) + "&type=0" + "&count=" + QByteArray::number(count) + "&Send.x=45&Send.y=13";
    }
    default:
        return {};
    }
}

} // namespace portfolio

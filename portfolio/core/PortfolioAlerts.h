#pragma once
// The portfolio's alerts: after each quote cycle every holding's switched-on conditions
// (target and stop prices, moves in dollars and percent, volume, rank changes, news) are
// tested against its new quote; a condition that holds and was not issued within the
// holding's waiting time is issued again. Also the texts of the alert mail and the bodies
// of the carriers' paging forms. No widgets and no network here.
#include "portfolio/core/PortfolioPreferences.h"
#include "portfolio/core/PortfolioRecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace portfolio {

// Slots of alertFlags / alertLastIssued.
enum AlertSlot { kAlertLimits = 0, kAlertMoveDollars = 1, kAlertMovePercent = 2, kAlertVolume = 3, kAlertRank = 4, kAlertNews = 5 };

// The waiting time of `alertWait`, in seconds: 0 15 minutes, 1 30 minutes, 2 an hour,
// anything else a day.
int AlertWaitSeconds(int32_t alertWait);

// The text of a rank-change code ('1', '3', 10, 11, 20, 21, 30, 31), empty for any other.
QString RankChangeText(char code);

// Tests the holding's conditions in their order; each one issued sets its slot's time to
// `now` and adds its text. Returns the texts issued (in order).
QStringList IssueAlerts(PositionRecord& position, const QDateTime& now);

// The body of an alert mail: the greeting (none while it is still the page's prompt),
// the fixed line and the alerts, cut with a last "..." line when it would reach `limit`.
inline constexpr int kMailBodyLimit = 8192;
inline constexpr char kAlertMailSubject[] = "Marrowby Portfolio Alert";
QString AlertMailBody(const QString& greeting, const QString& alerts, int limit = kMailBodyLimit);

// An address mail can go to: not empty, not a placeholder such as "<Enter Email address here>".
bool UsableMailAddress(const QString& address);

// What keeps an alert mail from going out, in the order delivery meets it. Delivery acts on
// it and the Alert Setup page's preview names it, so the two never disagree.
enum class MailStop { None, NoMailServer, NoAddress };
MailStop MailStopFor(const QString& mailServer, const QString& address);
// Why a page would not go out (no carrier, a bad PIN, no paging server for the carrier);
// empty when it would. Delivery and the preview both ask it.
QString PageStopFor(int carrier, const QString& pin, const QString& pagerServer);

// A target-price alert of a made-up holding at `now`, as IssueAlerts words it.
QString SampleAlert(const QDateTime& now);
// What the Alert Setup page's "Preview" shows for its values: `alert` as each channel that
// is on would deliver it (the alert window, the mail with its greeting, the page), and why
// a channel that is on would deliver nothing. The servers are the ones delivery would use
// (the mail server, the paging server of the chosen carrier).
QString AlertPreviewText(const PortfolioPreferences& values, const QString& alert, const QString& mailServer,
                         const QString& pagerServer);

// Paging carriers, in the order of the Alert Setup page's list.
enum PagerCarrier { kAttWireless = 0, kCingular = 1, kNextel = 2, kSkyTel = 3, kVerizonWireless = 4 };
QString PagerCarrierName(int carrier);
// The path of a carrier's paging form (empty for no carrier).
QString PagerFormPath(int carrier);
// Checks a PIN before anything is sent: digits only, ten for AT&T Wireless, 1 to 20 for
// the others. Empty when fine, else why not.
QString CheckPagerPin(int carrier, const QString& pin);
// The address a carrier's form names besides the PIN: the pager's e-mail address at
// Cingular (PIN@ its paging domain), the messaging domain at Verizon Wireless ("@" and
// the domain); empty for the others, whose forms need none.
QString PagerCarrierAddress(int carrier, const QString& pin);
// The form body of a page; every field value is percent-encoded. `carrierAddress` is
// PagerCarrierAddress of the carrier and PIN.
QByteArray PagerFormBody(int carrier, const QString& pin, const QString& from, const QString& confirmation,
                         const QString& text, const QString& carrierAddress);

} // namespace portfolio

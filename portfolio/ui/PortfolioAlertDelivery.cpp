#include "portfolio/ui/PortfolioAlertDelivery.h"

#include "online/core/CBindStatusCallback.h"
#include "platform/core/HttpAsync.h"
#include "platform/core/PostToThread.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/core/Secrets.h"
#include "portfolio/core/PortfolioAlerts.h"
#include "portfolio/core/PortfolioModel.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"
#include "reports/ui/CAlertDlg.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>
#include <algorithm>
#include <cstring>
#include <memory>

namespace {

const QString kPortfolio = QStringLiteral("Portfolio");

QString FieldText(const char* field, size_t size) { return QString::fromLatin1(field, qsizetype(strnlen(field, size))); }

} // namespace

struct PortfolioAlertDelivery::Outgoing {
    mail::SmtpSettings smtp;
    std::vector<std::pair<int32_t, mail::Message>> mails;  // the account's id, its mail
    std::vector<std::pair<QString, QByteArray>> pages;  // form URL, body
    // Written by the worker: accounts whose mail the server did not take, and accounts
    // whose mail the server did not finish in time.
    std::vector<int32_t> failed;
    std::vector<int32_t> timedOut;
};

PortfolioAlertDelivery& PortfolioAlertDelivery::Of(CPortView& view)
{
    for (QObject* child : view.children())
        if (auto* d = dynamic_cast<PortfolioAlertDelivery*>(child))
            return *d;
    return *new PortfolioAlertDelivery(view);
}

PortfolioAlertDelivery::PortfolioAlertDelivery(CPortView& view)
    : QObject(&view), m_view(view)
{
    screenArea = [this] {
        QScreen* screen = m_view.screen() ? m_view.screen() : QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        // Over the main window's document area (below its menu bar and toolbars, beside its
        // task pane, above its status bar), where the windows cover no control; the whole
        // screen when the portfolio stands in no such area or it has no room for them.
        for (QWidget* w = m_view.parentWidget(); w; w = w->parentWidget()) {
            auto* area = qobject_cast<QMdiArea*>(w);
            if (!area)
                continue;
            if (!area->isVisible())
                break;
            const QWidget* inside = area->viewport();
            const QRect documents = QRect(inside->mapToGlobal(QPoint(0, 0)), inside->size()) & available;
            if (documents.width() >= 200 && documents.height() >= 100)
                return documents;
            break;
        }
        return available;
    };
    smtpSettings = &PortfolioAlertDelivery::ConfiguredSmtp;
    pagerServer = &PortfolioAlertDelivery::ConfiguredPagerServer;
    auto* async = new http::AsyncRequest(this);
    m_async = async;
    connect(async, &http::AsyncRequest::Finished, this, &PortfolioAlertDelivery::OnSent);
}

mail::SmtpSettings PortfolioAlertDelivery::ConfiguredSmtp()
{
    const Profile& user = Profile::User();
    const QString section = QStringLiteral("Mail");
    mail::SmtpSettings s;
    s.server = ConfiguredMailServer();
    s.port = user.GetInt(section, QStringLiteral("Port"), 587);
    s.security = static_cast<mail::Security>(std::clamp(user.GetInt(section, QStringLiteral("Security"), 0), 0, 2));
    s.user = user.GetString(section, QStringLiteral("User"), QString());
    s.from = user.GetString(section, QStringLiteral("From"), QString());
    if (!s.user.isEmpty())
        s.password = secrets::Store().Read(QStringLiteral("MailPassword")).value_or(QString());
    return s;
}

QString PortfolioAlertDelivery::ConfiguredMailServer()
{
    return Profile::User().GetString(QStringLiteral("Mail"), QStringLiteral("Server"), QString());
}

QString PortfolioAlertDelivery::ConfiguredPagerServer(int carrier)
{
    return Profile::User().GetString(QStringLiteral("Pager"), QStringLiteral("Server%1").arg(carrier), QString());
}

bool PortfolioAlertDelivery::Sending() const
{
    return static_cast<http::AsyncRequest*>(m_async)->IsRunning() || m_waiting != nullptr;
}

void PortfolioAlertDelivery::ShowAlertDialog(const QString& text)
{
    const QRect area = screenArea();
    if (m_shownThisCheck >= kMaxAlertWindows) {
        ++m_hiddenThisCheck;
        return;
    }
    if (m_origin.x() + 200 > area.width())
        return;
    auto* dlg = new CAlertDlg(&m_view);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->m_strMessage = text.trimmed();
    // Placed before it is shown, so that the window manager puts the frame (title bar
    // included) at the point; a move after showing would place the inside there.
    dlg->move(area.topLeft() + m_origin);
    dlg->Create();
    m_windows.push_back(dlg);
    ++m_shownThisCheck;
    m_origin += QPoint(10, 10);
    if (m_origin.y() + dlg->frameGeometry().height() > area.height())
        m_origin = QPoint(10, 0);
}

void PortfolioAlertDelivery::CheckAlerts()
{
    portfolio::PortfolioModel& model = m_view.Document().Model();
    const bool onScreen = Profile::User().GetInt(kPortfolio, QStringLiteral("OnScreenAlerts"), 1) != 0;
    const QDateTime now = model.Now();
    m_shownThisCheck = 0;
    m_hiddenThisCheck = 0;
    auto outgoing = std::make_shared<Outgoing>();
    outgoing->smtp = smtpSettings();
    const mail::SmtpSettings& smtp = outgoing->smtp;
    std::vector<int32_t> noAddress;  // accounts mailing alerts without an address
    QStringList unmailed;
    for (portfolio::AccountRecord& account : model.Accounts()) {
        for (portfolio::PositionRecord& p : model.Positions()) {
            if (p.accountId != account.id)
                continue;
            const QStringList texts = portfolio::IssueAlerts(p, now);
            if (texts.isEmpty())
                continue;
            if (onScreen)
                for (const QString& t : texts)
                    ShowAlertDialog(t);
            const QString text = texts.join(QString());
            const QString address = FieldText(account.emailAddress, sizeof account.emailAddress).trimmed();
            const portfolio::MailStop mailStop =
                account.emailAlerts == 1 ? portfolio::MailStopFor(smtp.server, address) : portfolio::MailStop::None;
            if (mailStop == portfolio::MailStop::NoMailServer) {
                // No way to send mail: said once for the account, whose e-mail alerts go off.
                prompts::Show(QString::fromLatin1(kNoMailSystem));
                account.emailAlerts = 0;
            } else if (mailStop == portfolio::MailStop::NoAddress) {
                // E-mail is on but there is nowhere to send it: said, not dropped in silence.
                if (std::find(noAddress.begin(), noAddress.end(), account.id) == noAddress.end()) {
                    noAddress.push_back(account.id);
                    unmailed << QString::fromLatin1(kNoMailAddress).arg(account.Name());
                }
            } else if (account.emailAlerts == 1)
                outgoing->mails.emplace_back(account.id, mail::Message{address, QString::fromLatin1(portfolio::kAlertMailSubject),
                                                                       portfolio::AlertMailBody(FieldText(account.emailGreeting, sizeof account.emailGreeting), text)});
            const QString pin = FieldText(account.pagerPin, sizeof account.pagerPin).trimmed();
            if (account.pagerAlerts == 1 && !pin.isEmpty()) {
                // No carrier or no server makes no address to post to: no page, and nothing said.
                const QString server = pagerServer(account.pagerCarrier);
                if (portfolio::PageStopFor(account.pagerCarrier, pin, server).isEmpty())
                    outgoing->pages.emplace_back(server + portfolio::PagerFormPath(account.pagerCarrier), portfolio::PagerFormBody(account.pagerCarrier, pin,
                        FieldText(account.pagerFrom, sizeof account.pagerFrom), FieldText(account.pagerConfirmation, sizeof account.pagerConfirmation), text,
                        portfolio::PagerCarrierAddress(account.pagerCarrier, pin)));
            }
        }
    }
    if (!unmailed.isEmpty())
        prompts::Show(unmailed.join(QLatin1Char('\n')));
    if (m_hiddenThisCheck > 0) {
        // One last window says how many did not get one of their own.
        const int hidden = m_hiddenThisCheck;
        m_shownThisCheck = 0;
        ShowAlertDialog(QStringLiteral("%1 more alert(s) were issued; they are not shown.").arg(hidden));
        m_shownThisCheck = kMaxAlertWindows;
    }
    if (outgoing->mails.empty() && outgoing->pages.empty())
        return;
    Send(std::move(outgoing));
}

void PortfolioAlertDelivery::Send(std::shared_ptr<Outgoing> outgoing)
{
    auto* async = static_cast<http::AsyncRequest*>(m_async);
    if (async->IsRunning()) {
        // The last check's mail is still going out: these alerts are issued already, so they
        // wait for it rather than being dropped (or cutting it short).
        if (!m_waiting) {
            m_waiting = std::move(outgoing);
        } else {
            for (auto& m : outgoing->mails)
                m_waiting->mails.push_back(std::move(m));
            for (auto& p : outgoing->pages)
                m_waiting->pages.push_back(std::move(p));
            m_waiting->smtp = outgoing->smtp;
        }
        return;
    }
    m_sending = outgoing;
    // A slow server is said as soon as the account's mail runs out of time, not when the
    // rest of the queue (later accounts, pages) has gone out. Posted through the worker's
    // own object, which outlives the job.
    const auto sayTimedOut = [this, async, smtp = outgoing->smtp](int32_t account) {
        threads::PostTo(async, [this, smtp, account] { SayTimedOut(smtp, account); });
    };
    async->StartJob([outgoing, sayTimedOut](const std::atomic<bool>& cancel) {
        std::vector<int32_t>& failed = outgoing->failed;
        std::vector<int32_t>& timedOut = outgoing->timedOut;
        for (const auto& [account, m] : outgoing->mails) {
            if (std::find(failed.begin(), failed.end(), account) != failed.end())
                continue;
            int code = mail::kSuccess;
            if (mail::Send(outgoing->smtp, m, &cancel, &code))
                continue;
            if (code != mail::kTimedOut)
                failed.push_back(account);
            else if (std::find(timedOut.begin(), timedOut.end(), account) == timedOut.end()) {
                timedOut.push_back(account);
                sayTimedOut(account);
            }
        }
        // A gateway that redirects the form gets the request again as a GET, without the form.
        for (const auto& [url, body] : outgoing->pages)
            CBindStatusCallback::Create(&body, true)->Bind(url, &cancel, FormPostTimeouts{15000, 30000});
        return http::Response{};
    });
}

void PortfolioAlertDelivery::SayTimedOut(const mail::SmtpSettings& smtp, int32_t account)
{
    // A slow server is said for what it is; the alerts waiting behind it still go out.
    for (const portfolio::AccountRecord& a : m_view.Document().Model().Accounts())
        if (a.id == account)
            prompts::Show(QString::fromLatin1(kMailTimedOut).arg(a.Name()).arg((smtp.timeoutMs + 999) / 1000));
}

void PortfolioAlertDelivery::OnSent()
{
    const std::shared_ptr<Outgoing> sent = std::move(m_sending);
    if (sent && !sent->failed.empty()) {
        // The mail server could not be used: said once, and those accounts' e-mail alerts go off
        // (kept with the portfolio) until the user switches them on again.
        const std::vector<int32_t>& failed = sent->failed;
        const auto isFailed = [&](int32_t id) { return std::find(failed.begin(), failed.end(), id) != failed.end(); };
        for (portfolio::AccountRecord& a : m_view.Document().Model().Accounts())
            if (isFailed(a.id))
                a.emailAlerts = 0;
        if (m_waiting)
            std::erase_if(m_waiting->mails, [&](const auto& m) { return isFailed(m.first); });
        prompts::Show(QString::fromLatin1(kNoMailSession));
    }
    if (m_waiting)
        Send(std::exchange(m_waiting, nullptr));
}

#include "portfolio/core/PortfolioPreferences.h"

#include "platform/core/Profile.h"
#include "portfolio/core/QuoteCycle.h"

namespace portfolio {

namespace {
const QString S = QStringLiteral("Portfolio");
}

PortfolioPreferences PortfolioPreferences::Read(const Profile& p)
{
    PortfolioPreferences d;
    PortfolioPreferences r;
    auto i = [&p](const char* key, int def) { return p.GetInt(S, QString::fromLatin1(key), def); };
    auto t = [&p](const char* key, const QString& def) { return p.GetString(S, QString::fromLatin1(key), def); };
    r.red = i("Red", d.red);
    r.grandTotal = i("GrandTotal", d.grandTotal);
    r.subTotals = i("SubTotals", d.subTotals);
    r.showSold = i("ShowSoldSecurites", d.showSold);
    r.updateInterval = i("UpdateInterval", d.updateInterval);
    r.interval = i("Interval", d.interval);
    r.showStatusBar = i("ShowStatusBar", d.showStatusBar);
    for (int k = 0; k < 4; ++k)
        r.statusBar[size_t(k)] = p.GetInt(S, QStringLiteral("StatusBar%1").arg(k + 1), d.statusBar[size_t(k)]);
    r.showTicker = i("ShowTicker", d.showTicker);
    r.useAsDefault = i("Default", d.useAsDefault);
    r.service = i("Service", d.service);
    r.email = i("Email", d.email);
    r.pager = i("Pager", d.pager);
    r.pin = t("Pin", d.pin);
    r.address = t("Address", d.address);
    r.confirmation = t("Confirmation", d.confirmation);
    r.from = t("From", d.from);
    r.greeting = t("Greeting", d.greeting);
    r.onScreenAlerts = i("OnScreenAlerts", d.onScreenAlerts);
    return r;
}

void PortfolioPreferences::Write(Profile& p) const
{
    auto i = [&p](const char* key, int v) { p.WriteInt(S, QString::fromLatin1(key), v); };
    auto t = [&p](const char* key, const QString& v) { p.WriteString(S, QString::fromLatin1(key), v); };
    i("Red", red);
    i("SubTotals", subTotals);
    i("GrandTotal", grandTotal);
    i("ShowSoldSecurites", showSold);
    i("Interval", interval);
    i("UpdateInterval", updateInterval);
    i("ShowStatusBar", showStatusBar);
    for (int k = 0; k < 4; ++k)
        p.WriteInt(S, QStringLiteral("StatusBar%1").arg(k + 1), statusBar[size_t(k)]);
    i("ShowTicker", showTicker);
    i("Default", useAsDefault);
    i("Service", service);
    i("Email", email);
    i("Pager", pager);
    t("Pin", pin);
    t("Address", address);
    t("Confirmation", confirmation);
    t("From", from);
    t("Greeting", greeting);
    i("OnScreenAlerts", onScreenAlerts);
}

const QStringList& StatusBarChoices()
{
    static const QStringList choices{QStringLiteral("Dow Jones Industrials"), QStringLiteral("S & P 500 Index"),
                                     QStringLiteral("NASDAQ Composite"), QStringLiteral("AMEX Market Value"),
                                     QStringLiteral("Today's Gain"), QStringLiteral("Today's % Gain")};
    return choices;
}

QString StatusBarCaption(int code)
{
    static const char* const captions[] = {"Dow: ", "S&P 500: ", "NASDAQ: ", "AMEX: ", "Today's Gain: ", "Today's % Gain: ",
                                           "Total Return (%): ", "YTD Return (%): ", "Ann'd Return: ", ""};
    return code >= 0 && code <= 9 ? QString::fromLatin1(captions[code]) : QString();
}

QStringList StatusBarIndexSymbols(const std::array<int, 4>& codes)
{
    QStringList symbols;
    for (int code : codes) {
        const QString s = IndexSymbolOfCode(code);
        if (!s.isEmpty())
            symbols << s;
    }
    return symbols;
}

} // namespace portfolio

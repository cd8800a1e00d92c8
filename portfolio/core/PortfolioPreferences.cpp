/*
 * Moves the portfolio preferences between a Profile section and the members of
 * PortfolioPreferences. Two tables pair each stored key with a member, and Read and Write walk the
 * same tables, so a setting cannot be read under one key and written under another. The status bar
 * fields are an array and get numbered keys instead.
 */
#include "portfolio/core/PortfolioPreferences.h"

#include "platform/core/Profile.h"
#include "portfolio/core/QuoteCycle.h"

namespace portfolio {

namespace {

const QString S = QStringLiteral("Portfolio");

// The section's keys and the members they hold; the defaults are the members' own.
template <class T> struct Key {
    // Passed through QString::fromLatin1, so a key has to stay within Latin-1.
    const char* key;
    T PortfolioPreferences::*member;
};
// A new int setting needs just a row here to be both read and written. The strings are the stored
// names, spelling included: after a rename, values saved under the old name are no longer found.
const Key<int> kIntKeys[] = {
    {"Red", &PortfolioPreferences::red},
    {"GrandTotal", &PortfolioPreferences::grandTotal},
    {"SubTotals", &PortfolioPreferences::subTotals},
    {"ShowSoldSecurites", &PortfolioPreferences::showSold},
    {"UpdateInterval", &PortfolioPreferences::updateInterval},
    {"Interval", &PortfolioPreferences::interval},
    {"ShowStatusBar", &PortfolioPreferences::showStatusBar},
    {"ShowTicker", &PortfolioPreferences::showTicker},
    {"Default", &PortfolioPreferences::useAsDefault},
    {"Service", &PortfolioPreferences::service},
    {"Email", &PortfolioPreferences::email},
    {"Pager", &PortfolioPreferences::pager},
    {"OnScreenAlerts", &PortfolioPreferences::onScreenAlerts},
};
const Key<QString> kTextKeys[] = {
    {"Pin", &PortfolioPreferences::pin},
    {"Address", &PortfolioPreferences::address},
    {"Confirmation", &PortfolioPreferences::confirmation},
    {"From", &PortfolioPreferences::from},
    {"Greeting", &PortfolioPreferences::greeting},
};

// "StatusBar1" to "StatusBar4".
QString StatusBarKey(size_t k) { return QStringLiteral("StatusBar%1").arg(k + 1); }

} // namespace

PortfolioPreferences PortfolioPreferences::Read(const Profile& p)
{
    // A default-constructed object supplies the fallback for each key, so defaults are changed in
    // the class and not here.
    const PortfolioPreferences d;
    PortfolioPreferences r;
    for (const Key<int>& k : kIntKeys)
        r.*k.member = p.GetInt(S, QString::fromLatin1(k.key), d.*k.member);
    for (const Key<QString>& k : kTextKeys)
        r.*k.member = p.GetString(S, QString::fromLatin1(k.key), d.*k.member);
    // The array's size sets how many keys are used; index 0 goes with "StatusBar1".
    for (size_t k = 0; k < r.statusBar.size(); ++k)
        r.statusBar[k] = p.GetInt(S, StatusBarKey(k), d.statusBar[k]);
    return r;
}

void PortfolioPreferences::Write(Profile& p) const
{
    for (const Key<int>& k : kIntKeys)
        p.WriteInt(S, QString::fromLatin1(k.key), this->*k.member);
    for (const Key<QString>& k : kTextKeys)
        p.WriteString(S, QString::fromLatin1(k.key), this->*k.member);
    for (size_t k = 0; k < statusBar.size(); ++k)
        p.WriteInt(S, StatusBarKey(k), statusBar[k]);
}

const QStringList& StatusBarChoices()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList choices{QStringLiteral("Dow Jones Industrials"), QStringLiteral("S & P 500 Index"),
                                     QStringLiteral("NASDAQ Composite"), QStringLiteral("AMEX Market Value"),
                                     QStringLiteral("Today's Gain"), QStringLiteral("Today's % Gain")};
    return choices;
}

} // namespace portfolio

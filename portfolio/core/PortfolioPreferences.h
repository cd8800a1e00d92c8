#pragma once
// The portfolio's preferences in the profile's "Portfolio" section: display options, the
// four status-bar figures, the ticker switch, and the alert delivery defaults. One place
// for the names and their defaults.
#include <QString>
#include <QStringList>
#include <array>

class Profile;

namespace portfolio {

struct PortfolioPreferences {
    // Display Options.
    int red = 1;
    int grandTotal = 1;
    int subTotals = 1;
    int showSold = 0;
    int updateInterval = 0;
    int interval = 5;
    // Status Bar.
    int showStatusBar = 1;
    std::array<int, 4> statusBar{0, 2, 4, 5};
    // Ticker.
    int showTicker = 1;
    // Alert Setup defaults.
    int useAsDefault = 0;
    int service = -1;
    int email = 0;
    int pager = 0;
    QString pin = QStringLiteral("<Enter PIN Here>");
    QString address = QStringLiteral("<Enter Email address here>");
    QString confirmation = QStringLiteral("<Enter Email address here>");
    QString from = QStringLiteral("<Enter Email address here>");
    QString greeting = QStringLiteral("<Enter up to a 50 character greeting here>");
    int onScreenAlerts = 1;

    static PortfolioPreferences Read(const Profile& profile);
    void Write(Profile& profile) const;
};

// The status-bar figures offered by the Status Bar page (codes 0 to 5).
const QStringList& StatusBarChoices();

} // namespace portfolio

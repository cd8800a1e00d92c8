#pragma once
// Where requests to the publisher's servers go and what every such request carries:
// the first or second named server (by UsePrimary) or, in test mode, the test server
// named in iptest.ini; the client-identification header; the agent name; the
// authorities trusted for https.
//
// The server addresses are configuration (Settings "PrimaryServer", "SecondaryServer",
// "ServerCAFile", in the user's or the machine-wide profile) with https defaults. The test server is accepted only when it is on
// this computer or reached over https, so the account never travels in clear.
#include "platform/core/HttpClient.h"

#include <QString>

class Profile;

namespace online {

inline constexpr char kClientHeaderName[] = "KWAC";
inline constexpr char kClientToken[] = "PX30W";
inline constexpr char kAgentName[] = "Marrowby";

struct ServerConfig {
    QString primary;    // base URL of the first named server
    QString secondary;  // base URL of the second named server
    QString caFile;     // PEM file of trusted authorities; empty: the system's store

    static constexpr const char* kDefaultPrimary = "https://www5.marrowby.example";
    static constexpr const char* kDefaultSecondary = "https://www10.marrowby.example";

    // Reads the Settings values of the user's profile, then of the machine-wide one,
    // falling back to the defaults.
    static ServerConfig FromProfile(const Profile& profile);
    static ServerConfig FromProfiles(const Profile& user, const Profile& machine);
};

// The request's view of the test mode (g_bUseNamedServers, g_strTestServer).
struct ServerChoice {
    bool usePrimary = true;
    bool useNamedServers = true;
    QString testServer;   // base URL accepted by TestServerBase
};

// The named server chosen by UsePrimary, then the path.
QString NamedServerUrl(const ServerConfig& config, bool usePrimary, const QString& path);
// As NamedServerUrl, or on the test server in test mode.
QString AccountServerUrl(const ServerConfig& config, const ServerChoice& choice, const QString& path);

// The base URL for the first word of iptest.ini, or empty when the word is not
// acceptable: a bare host on this computer becomes http://host[:port]; any other bare
// host is reached over https; an explicit "https://..." is kept; "http://" is accepted
// only for this computer.
QString TestServerBase(const QString& word);

struct TestMode {
    bool useNamedServers = true;
    QString testServer;  // as read (the base URL when accepted)
};

// Reads <installFolder>/iptest.ini. When it opens and names an acceptable server, asks
// "You are in a testing mode. Continue?" (naming the host the account will go to);
// Yes switches to test mode. Missing file, refused word or any other answer: named servers.
TestMode ReadTestMode(const QString& installFolder);

// Fills in what every request to the publisher's servers carries: the agent name,
// the trusted authorities and, when asked, the client-identification header.
// Also gives the request the stall bound of the profile (StallSeconds).
void ApplyConventions(http::Request& request, const ServerConfig& config, bool clientHeader);

// How long a transfer may bring (almost) nothing before it is given up: Settings,
// StallSeconds of the user's profile; 30 when unset, between 2 and 600. Read on the
// interface thread (also by ServerConfig::FromProfiles); another thread gets the figure
// read there last.
int StallSeconds();

} // namespace online

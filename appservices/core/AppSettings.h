#pragma once
// The program's one settings record, owned by the application object. Every subsystem
// takes its folders, addresses and the account's user id from here and builds file
// names as folder + separator + file name (AppSettings::DataPath and friends).
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

class Profile;

struct AppSettings {
    // 1-8: time stamps, seconds since 1970 (32-bit on disk, widened here).
    int64_t programUpdateTime = 0;   // 1  control file
    int64_t weeklyDataDate = 0;      // 2  head of static.kwx
    int64_t lastWeeklyUpdate = 0;    // 3  control file
    int64_t lastMonthlyUpdate = 0;   // 4  control file
    int64_t dailyDataDate = 0;       // 5  head of staticD.kwx
    int64_t lastDailyUpdate = 0;     // 6  control file
    int64_t intradayPricesDate = 0;  // 7  head of intraday.kwd ("Prices as of")
    int64_t reserved8 = 0;           // 8  kept for other subsystems

    // 9-37: folders, account, addresses and download prefixes.
    QString installFolder;           // 9  InstallDrive
    QString chartFolder;             // 10 ChartDrive
    QString cyFolder;                // 11 CYDrive
    QString qlFolder;                // 12 QLDrive
    QString qlExportFolder;          // 13 QLExpDrive
    QString dataFolder;              // 14 DataDrive
    QString pdfFolder;               // 15 PDFDrive
    QString multimediaFolder;        // 16 AVIDrive
    QString pdfBaseUrl;              // 17 PDFurl
    QString documentsFolder;         // 18 DocDrive
    QString tempFolder;              // 19 TempDrive
    QString homePage;                // 20 HomePage
    QString userId;                  // 21 UserID
    QString password;                // 22 never in the profile: see AccountPassword
    QString timeSeriesFolder;        // 23 TimeSeriesDrive
    QString filterFolder;            // 24 FilterDrive
    QString viewFolder;              // 25 ViewDrive
    QString listFolder;              // 26 ListDrive
    QString messageBoardUrl;         // 27 MessageBoardURL
    QString onlineBrokerUrl;         // 28 OnlineBrokerURL
    QString quotesUrl;               // 29 QuotesURL
    QString newsUrl;                 // 30 NewsURL
    QString conferenceCallsUrl;      // 31 ConferenceCallsURL
    QString edgarUrl;                // 32 EdgarURL
    QString optionChainUrl;          // 33 OptionChainURL
    QString zipPrepend;              // 34 ZipPrepend
    QString pdfPrepend;              // 35 PdfPrepend
    QString kwdPrepend;              // 36 KwdPrepend
    QString quoteServerPrepend;      // 37 QuoteServerPrepend

    // 38-45: switches.
    int usePrimary = 0;              // 38 UsePrimary (inverted at every start)
    int useIntraday = 0;             // 39 UseIntraday
    int useFtpNew = 0;               // 40 UseFtpNew
    int useMultimedia = -1;          // 41 UseMultimediaWhenPossible
    int minutes = 5;                 // 42 Minutes, always within kMinMinutes..kMaxMinutes
    std::array<int, 3> reserved43{}; // 43 kept for other subsystems
    int reserved44 = 0;              // 44 cleared by LoadSettings
    int currentCompanyIndex = 0;     // 45 set by the company list

    static constexpr int kMinMinutes = 5;
    static constexpr int kMaxMinutes = 480;

    // folder + "/" + name, for the folders above.
    static QString Join(const QString& folder, const QString& name);
    QString DataPath(const QString& name) const { return Join(dataFolder, name); }
    QString InstallPath(const QString& name) const { return Join(installFolder, name); }
};

// Profile sections and keys used by the shell.
namespace settingskeys {
inline constexpr const char* kSettings = "Settings";
inline constexpr const char* kSampleTip = "SampleTip";
inline constexpr const char* kAutoUpdate = "AutoUpdate";
inline constexpr const char* kPortfolio = "Portfolio";
inline constexpr const char* kChartAnalysis = "Chart Analysis";
} // namespace settingskeys

// Defaults of the web addresses and download prefixes. Host names are configuration;
// these point at placeholder hosts until the user or the machine store names real ones.
namespace settingsdefaults {
inline constexpr const char* kHomePage = "www.marrowby.example";
inline constexpr const char* kMessageBoardUrl = "http://messages.example.com/search/bbs?p=";
inline constexpr const char* kOnlineBrokerUrl = "http://www.broker.example.com/";
inline constexpr const char* kQuotesUrl = "http://quotes.example.com/marrowby/quote.asp?Symbol=";
inline constexpr const char* kNewsUrl = kQuotesUrl;
inline constexpr const char* kConferenceCallsUrl = "http://www.conferencecalls.example.com/";
inline constexpr const char* kEdgarUrl = "https://www.sec.gov/cgi-bin/srch-edgar?";
inline constexpr const char* kOptionChainUrl = "http://options.example.com/QuoteTable.asp?TICKER=";
inline constexpr const char* kZipPrepend = "https://download.marrowby.example/7/219/2433/";
inline constexpr const char* kPdfPrepend = "https://download.marrowby.example/f/221/2433/15m/";
inline constexpr const char* kKwdPrepend = "https://download.marrowby.example/f/222/2433/15m/";
inline constexpr const char* kQuoteServerPrepend = "https://quotes.marrowby.example/quotes/quoteserver.dll?GetQuote?ticker=";
// Host fragment of the quote service that was retired; stored addresses naming it are repaired.
inline constexpr const char* kFormerQuoteHost = "quotes.retired-service.example";
inline constexpr const char* kUserId = "<Enter Account #>";
inline constexpr const char* kRegisteredOwner = "Preferred Subscriber";
} // namespace settingsdefaults

// A Settings value the machine store hands to a new user's profile, and the field of the
// record it fills (null: copied into the profile only, as RegisteredOwner).
struct SettingsCopyKey {
    const char* key;
    QString AppSettings::*field;
};
// The values copied from the machine store, in copy order.
const std::vector<SettingsCopyKey>& MachineCopyKeys();

// A time stamp of 0 (or below) is data that has not come yet (an installed copy, an empty
// profile): it is shown as no date at all, never as the first of January 1970.
inline bool HasDataDate(int64_t time) { return time > 0; }

// A data date as every window shows it, "12/15/26", and with its time, "12/15/26 08:45 PM":
// local time in the C locale, whatever the user's (a de_DE or ja_JP one would drop or
// respell the AM/PM); empty for no date.
QString DataDateText(int64_t time);
QString DataTimeText(int64_t time);

// What the start-up reads besides the record itself.
struct StartupValues {
    int showMaximized = 1;
    int firstExecution = 1;
};

// Fills the user id and the folders, copying the machine-wide Settings into the user's
// profile on the first run (no install folder yet). The password never goes to the
// user's profile: a machine-wide one moves to the keyring. Empty folders then take
// their XDG defaults (see ApplyFolderDefaults).
void LoadSettings(AppSettings& settings, Profile& user, Profile& machine);

// The reads that follow the splash screen: addresses, prefixes and switches, with the
// repairs of retired addresses, the UsePrimary alternation and the Minutes range.
StartupValues ReadStartupSettings(AppSettings& settings, Profile& user);

// Empty folders take defaults below the XDG locations; the install folder defaults to
// the program's shared files (tips, help pages, tutorial).
void ApplyFolderDefaults(AppSettings& settings);

// Clamps an intraday interval read from anywhere to kMinMinutes..kMaxMinutes.
int ClampMinutes(int minutes);

// The folder of the program's shared files (tips file, help pages, tutorial).
QString DefaultInstallFolder();

/*
 * Loads daily price records for a charted security and turns them into parallel per-bar series,
 * one value per bar, at daily, weekly, monthly, quarterly or annual spacing. Records come from the
 * price cache or a downloader, and each bar build starts again from those daily records, never
 * from coarser bars. A second security is first lined up with the charted records by date, so that
 * both share one index when the bars are built. The record count is held apart from the record
 * vector, and the builds take the smaller of the two. The rest sets up new and opened documents,
 * picks a chart template, and forms window titles and date labels.
 */
#include "chart/core/CTechDoc.h"
#include "platform/core/Text1252.h"

#include "appservices/core/PryxAppBase.h"
#include "chart/core/ChartFile.h"
#include "chart/core/DailyPriceDownloader.h"
#include "chart/core/PriceCache.h"
#include "companydb/core/TradingCalendar.h"
#include "platform/core/Missing.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kChartSection = QStringLiteral("Chart Analysis");

// The stored float is compared with the float marker before it is widened, because the series use
// their own marker, MISSING_DOUBLE, and a plain cast would turn a missing price into an ordinary
// number.
double PriceValue(float v)
{
    return v == MISSING_VALUE ? MISSING_DOUBLE : double(v);
}

double VolumeValue(int32_t v)
{
    return v == MISSING_INT32 ? MISSING_DOUBLE : double(v);
}

// Goes through the trading calendar where it has a day number, so that labels and month, quarter
// and year keys agree with the day count of the weekly build. Times without a day number of at
// least 1 fall back to Qt's local-time conversion.
QDate LocalDate(int64_t time)
{
    const DayNumber day = TradingCalendar::FromTime(time);
    if (day >= 1) {
        const TradingCalendar::Date date = TradingCalendar::ToDate(day);
        return QDate(date.year, date.month, date.day);
    }
    return QDateTime::fromSecsSinceEpoch(time).date();  // before the day count
}

} // namespace

CTechDoc::CTechDoc()
    : m_settings(ChartSettings::FromProfile())
{
}

CTechDoc::~CTechDoc()
{
    // Both pointers refer to displays they do not own, so they are dropped before the graph's
    // components are cleared and never point at something already gone.
    m_pCompound = nullptr;
    m_pPricePane = nullptr;
    m_graph.ClearComponents();
}

QString& CTechDoc::TemplatePath()
{
    // One path is shared by all documents of the process, so a template chosen for one chart also
    // applies to the charts opened after it.
    static QString path;
    return path;
}

bool CTechDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return false;
    const CPryxAppBase& app = theApp();
    ChartSecurity security;
    security.name = app.m_strNextTitle;
    security.ticker = app.m_strNextTicker;
    security.id = app.m_nNextCompanyId;
    m_graph.ClearComponents();
    m_graph.ClearData();
    m_settings = ChartSettings::FromProfile();
    // Cache paths are built from this folder, so it has to be set before the first price load.
    SetTimeSeriesFolder(app.Settings().timeSeriesFolder);
    // A template gives the new chart its panes, indicators and layout; a template that
    // cannot be read leaves the chart plain.
    const QString templateFile = PrepareNewDocument(security, TemplatePath(), app.Settings().chartFolder);
    if (!templateFile.isEmpty()) {
        // The flag is up only while the template is being read, and it is lowered whether or not
        // the read succeeds.
        m_bLoadingTemplate = true;
        if (!chartfile::Load(templateFile, *this))
            m_bUseTemplate = false;
        m_bLoadingTemplate = false;
        // The template's zoom was in its own bars: the new security shows all of its own.
        m_nZoomFirst = 0;
        m_nZoomLast = -1;
    }
    SetTitle(app.m_strNextTitle);
    return true;
}

bool CTechDoc::OnOpenDocument(const QString& path)
{
    // A file that cannot be read opens no window.
    if (const Result r = chartfile::Load(path, *this); !r) {
        prompts::Show(r.message, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
        return false;
    }
    CDocument::OnOpenDocument(path);
    // Calls the base class directly, because this class's own SetTitle ignores its argument and
    // would show the application's next-window title instead of the file name.
    CDocument::SetTitle(QFileInfo(path).fileName());
    return true;
}

void CTechDoc::SetTitle(const QString& title)
{
    (void)title;  // the title is always the application's next-window title
    CDocument::SetTitle(TitleText(theApp().m_strNextTitle));
}

QString CTechDoc::CachePath(int32_t companyId) const
{
    return pricecache::FilePath(m_timeSeriesFolder, companyId);
}

bool CTechDoc::UseCacheFirst() const
{
    // A profile without the entry reads as 0, so the cache is preferred until the user turns the
    // internet setting on. Being offline prefers the cache whatever the setting says.
    const int useInternet = Profile::User().GetInt(kChartSection, QStringLiteral("UseInternet"), 0);
    return !m_bOnline || useInternet == 0;
}

void CTechDoc::AppendQuoteTicker()
{
    m_quoteTickers.append(text1252::TrimRight(m_pSecurity.ticker));
}

void CTechDoc::SetRecords(const std::vector<PriceBarRecord>& records)
{
    m_pRecords = records;
    m_nRecordCount = int(records.size());
}

int CTechDoc::LoadPrices()
{
    // The flag works once: the first load after a chart file leaves the file's records alone, and
    // the next one goes to the cache or the downloader as usual.
    if (m_bLoadedFromFile) {
        m_bLoadedFromFile = false;
        return 0;
    }
    // An unmatched selection carries the missing id: there is nothing to chart.
    if (m_pSecurity.id == MISSING_INT32 || m_pSecurity.id <= 0) {
        m_nRecordCount = 0;
        return 0;
    }
    // Without a downloader the cache is the only source, online or not.
    if ((UseCacheFirst() || !m_pDownloader) && ReadCache())
        return 1;

    // A cache that cannot be read leads to a download, also offline.
    m_nRecordCount = 0;
    if (!m_pDownloader)
        return 0;
    DailyPriceDownloader::Download download =
        m_pDownloader->Fetch(m_pSecurity.id, DailyPriceDownloader::Purpose::ChartedSecurity);
    switch (download.outcome) {
    case DailyPriceDownloader::Outcome::NotConnected:
        // No connection or a refused account: nothing loaded, the view says "no data".
        return 0;
    case DailyPriceDownloader::Outcome::TransferFailed:
        prompts::Show(QStringLiteral("Unable to Open URL: \n") + download.url + QStringLiteral("\n\nCause: \n") + download.message);
        m_bDataOk = false;
        return 1;
    case DailyPriceDownloader::Outcome::Loaded:
        break;
    }
    m_pRecords = std::move(download.records);
    m_nRecordCount = int(m_pRecords.size());
    AppendQuoteTicker();
    if (m_nRecordCount >= kMinDownloadRecords) {
        BuildDailyBars();
        WriteCache();
    }
    return 1;
}

bool CTechDoc::ReadCache()
{
    // Reads into a local vector, so a failed read leaves the current records and their count
    // untouched.
    std::vector<PriceBarRecord> records;
    if (!pricecache::Read(CachePath(m_pSecurity.id), records))
        return false;
    m_pRecords = std::move(records);
    m_nRecordCount = int(m_pRecords.size());
    AppendQuoteTicker();
    BuildDailyBars();
    return true;
}

Result CTechDoc::WriteCache()
{
    // The count is a separate member that can differ from the vector's size; taking the smaller
    // keeps the write inside the vector.
    const int count = std::min<int>(m_nRecordCount, int(m_pRecords.size()));
    Result written = pricecache::Write(CachePath(m_pSecurity.id), m_pRecords.data(), count);
    if (!written)
        prompts::Show(written.message);
    return written;
}

CTechDoc::LoadStepRunner& CTechDoc::SecondLoadRunner()
{
    static LoadStepRunner runner = [](const std::function<void()>& work, bool) { work(); };
    return runner;
}

bool CTechDoc::AddData(int32_t companyId)
{
    if ((UseCacheFirst() || !m_pDownloader) && ReadSecondCache(companyId))
        return true;
    if (!m_pDownloader)
        return false;
    AppendQuoteTicker();
    // Declared outside the step because the lambda fills it by reference. This relies on the
    // runner returning only after the work has ended.
    DailyPriceDownloader::Download download;
    // The downloader keeps the window painting itself: this step stays on this thread.
    SecondLoadRunner()(
        [&] { download = m_pDownloader->Fetch(companyId, DailyPriceDownloader::Purpose::SecondSecurity); }, false);
    if (download.outcome != DailyPriceDownloader::Outcome::Loaded) {
        // The second security stays as it was.
        prompts::Show(QStringLiteral("Unable to connect to server (Add Data): ") + download.message);
        return false;
    }
    SetSecondRecords(download.records);
    return true;
}

bool CTechDoc::ReadSecondCache(int32_t companyId)
{
    const QString path = CachePath(companyId);
    std::vector<PriceBarRecord> records;
    bool read = false;
    // The step touches only these three locals and no member, which is what allows it to run on a
    // worker thread. The path is worked out beforehand for the same reason.
    SecondLoadRunner()([&path, &records, &read] { read = pricecache::Read(path, records); }, true);
    if (!read)
        return false;
    AppendQuoteTicker();
    SetSecondRecords(records);
    return true;
}

void CTechDoc::SetSecondRecords(const std::vector<PriceBarRecord>& second)
{
    m_secondSource = second;
    // The daily build comes first because it can set the record count to 0 when no record has a
    // close, and the alignment sizes itself by that count. The final build is still needed, since
    // only then are the newly aligned closes in place.
    BuildDailyBars();
    AlignSecondRecords(m_secondSource);
    BuildBars(m_nPeriodicity);
}

// Merge of the two date-ordered histories: each charted record gets the second
// security's close of the same date, or a missing close.
void CTechDoc::AlignSecondRecords(const std::vector<PriceBarRecord>& second)
{
    const int count = std::min<int>(m_nRecordCount, int(m_pRecords.size()));
    std::vector<PriceBarRecord> aligned(static_cast<size_t>(count), PriceBarRecord{});
    // This index only moves forward, so both histories must be in ascending date order. With
    // charted dates 10, 20, 30 and second dates 10, 15, 30, the first pair matches, 15 is skipped,
    // 20 keeps a missing close and 30 matches again. Dates match on the exact stored value.
    size_t s = 0;
    for (int c = 0; c < count; ++c) {
        const int32_t date = m_pRecords[size_t(c)].date;
        aligned[size_t(c)].date = date;
        aligned[size_t(c)].close = MISSING_VALUE;
        while (s < second.size() && second[s].date < date)
            ++s;
        if (s < second.size() && second[s].date == date) {
            aligned[size_t(c)] = second[s];
            ++s;
        }
    }
    m_pSecondRecords = std::move(aligned);
}

void CTechDoc::BuildBars(int periodicity)
{
    switch (periodicity) {
    case PeriodWeekly: BuildWeeklyBars(); break;
    case PeriodMonthly: BuildMonthlyBars(); break;
    case PeriodQuarterly: BuildQuarterlyBars(); break;
    case PeriodAnnually: BuildAnnualBars(); break;
    default: BuildDailyBars(); break;
    }
}

void CTechDoc::BuildDailyBars()
{
    // The lower bound matters as much as the upper: a negative count converted to size_t would
    // become a huge length.
    const size_t count = size_t(std::clamp<int>(m_nRecordCount, 0, int(m_pRecords.size())));
    m_pDates.resize(count);
    m_pHigh.resize(count);
    m_pLow.resize(count);
    m_pOpen.resize(count);
    m_pClose.resize(count);
    m_pVolume.resize(count);
    m_pSplit.resize(count);
    m_pSecondClose.resize(count);
    m_pFlags.resize(count);
    bool anyClose = false;
    for (size_t i = 0; i < count; ++i) {
        const PriceBarRecord& r = m_pRecords[i];
        m_pDates[i] = r.date;
        m_pHigh[i] = PriceValue(r.high);
        m_pLow[i] = PriceValue(r.low);
        m_pOpen[i] = PriceValue(r.open);
        m_pClose[i] = PriceValue(r.close);
        m_pVolume[i] = VolumeValue(r.volume);
        m_pSplit[i] = PriceValue(r.split);
        const bool closePresent = r.close != MISSING_VALUE;
        anyClose = anyClose || closePresent;
        // The second close appears only on days when the charted security has a close too. The
        // size check covers the case where no second security is loaded or its aligned list is
        // shorter.
        m_pSecondClose[i] = closePresent && i < m_pSecondRecords.size() ? PriceValue(m_pSecondRecords[i].close) : MISSING_DOUBLE;
        m_pFlags[i] = r.flag;
    }
    // Without a single close there is nothing to chart, so the count drops to 0 and later period
    // builds come out empty. The series built here keep their length, so BarCount can still be
    // above 0.
    if (!anyClose)
        m_nRecordCount = 0;
}

void CTechDoc::BuildWeeklyBars() { BuildPeriodBars(PeriodKind::Week); }
void CTechDoc::BuildMonthlyBars() { BuildPeriodBars(PeriodKind::Month); }
void CTechDoc::BuildQuarterlyBars() { BuildPeriodBars(PeriodKind::Quarter); }
void CTechDoc::BuildAnnualBars() { BuildPeriodBars(PeriodKind::Year); }

int CTechDoc::DayNumber(int64_t time)
{
    return TradingCalendar::FromTime(time);
}

// One bar per period: the first present open, the last present close, the extremes of
// high and low, the summed volume, the last non-zero flag, and the date and split factor
// of the period's last record. The newest period gets its bar even while it is still open.
void CTechDoc::BuildPeriodBars(PeriodKind kind)
{
    // Bars are appended one at a time, so the old ones have to go first. All nine series are
    // cleared and grown together, which keeps one index valid across them.
    m_pDates.clear();
    m_pHigh.clear();
    m_pLow.clear();
    m_pOpen.clear();
    m_pClose.clear();
    m_pVolume.clear();
    m_pSplit.clear();
    m_pSecondClose.clear();
    m_pFlags.clear();

    auto startBar = [this] {
        m_pDates.push_back(0);
        m_pHigh.push_back(MISSING_DOUBLE);
        m_pLow.push_back(MISSING_DOUBLE);
        m_pOpen.push_back(MISSING_DOUBLE);
        m_pClose.push_back(MISSING_DOUBLE);
        // Volume starts at zero because it is summed; a period whose volumes are all missing
        // therefore shows 0, where a daily bar would show a missing value.
        m_pVolume.push_back(0.0);
        m_pSplit.push_back(MISSING_DOUBLE);
        m_pSecondClose.push_back(MISSING_DOUBLE);
        m_pFlags.push_back(0);
    };
    auto closeBar = [this](const PriceBarRecord& last) {
        m_pDates.back() = last.date;
        m_pSplit.back() = PriceValue(last.split);
    };

    const size_t count = size_t(std::clamp<int>(m_nRecordCount, 0, int(m_pRecords.size())));
    if (count == 0)
        return;

    // The first bar is opened before the loop, so the loop always has a last bar to write to.
    startBar();
    int previousWeekday = -1;
    int previousDay = -1;
    int currentKey = 0;
    for (size_t t = 0; t < count; ++t) {
        const PriceBarRecord& r = m_pRecords[t];
        bool newPeriod = false;
        if (kind == PeriodKind::Week) {
            const int day = DayNumber(r.date);
            const int weekday = (day - 1) % 7;  // 0 Saturday .. 6 Friday; -2 before 1994
            // Weeks run from Saturday to Friday, and a position that does not rise means a new
            // week: Friday 6 followed by Monday 2 starts a bar. An equal position counts as well,
            // since the same weekday comes round a week later.
            newPeriod = weekday <= previousWeekday;
            // Weekday positions alone would merge two weeks of a gapped history.
            if (day > 0 && previousDay > 0 && day - previousDay >= 7)
                newPeriod = true;
            previousWeekday = weekday;
            previousDay = day;
        } else {
            const QDate date = LocalDate(r.date);
            int key = 0;
            switch (kind) {
            // The year is part of the key, so the same month of two years never merges. December
            // 2023 gives 24287 and January 2024 gives 24288.
            case PeriodKind::Month: key = date.year() * 12 + (date.month() - 1); break;
            // Integer division groups the months in threes: May 2024 gives 8096 + 1 = 8097 and
            // July 2024 gives 8096 + 2 = 8098.
            case PeriodKind::Quarter: key = date.year() * 4 + (date.month() - 1) / 3; break;
            default: key = date.year(); break;
            }
            // The first record has no earlier key to compare with; without the index test it would
            // differ from the initial 0 and leave an empty bar in front.
            newPeriod = t > 0 && key != currentKey;
            currentKey = key;
        }
        if (newPeriod) {
            // The finished bar takes its date and split from the record before this one. It must
            // be closed before the next is started, because closing writes to the last element.
            closeBar(m_pRecords[t > 0 ? t - 1 : 0]);
            startBar();
        }

        const size_t i = m_pClose.size() - 1;
        if (r.close != MISSING_VALUE)
            m_pClose[i] = r.close;
        if (t < m_pSecondRecords.size() && m_pSecondRecords[t].close != MISSING_VALUE)
            m_pSecondClose[i] = m_pSecondRecords[t].close;
        if (r.volume != MISSING_INT32)
            m_pVolume[i] += double(r.volume);
        if (r.open != MISSING_VALUE && m_pOpen[i] == MISSING_DOUBLE)
            m_pOpen[i] = r.open;
        // The high has no test for a bar that is still empty, so it relies on MISSING_DOUBLE
        // comparing below real prices. The low needs the explicit test, as no price would be lower
        // than that marker.
        if (r.high != MISSING_VALUE && m_pHigh[i] < r.high)
            m_pHigh[i] = r.high;
        if (r.low != MISSING_VALUE && (m_pLow[i] > r.low || m_pLow[i] == MISSING_DOUBLE))
            m_pLow[i] = r.low;
        if (r.flag != 0)
            m_pFlags[i] = r.flag;
    }
    // No later record follows to close the newest bar, so it is closed here. The early return for
    // an empty history guarantees that this record exists.
    closeBar(m_pRecords[count - 1]);
}

QString CTechDoc::PrepareNewDocument(const ChartSecurity& security, QString& templatePath, const QString& chartFolder)
{
    m_pSecurity = security;
    m_bUseTemplate = Profile::User().GetInt(kChartSection, QStringLiteral("Template"), 0) != 0;
    if (!m_bUseTemplate)
        return {};
    // The path is a reference to the caller's string, so the default chosen here outlives this
    // call. A path already set skips the existence check.
    if (templatePath.isEmpty()) {
        templatePath = chartFolder + QStringLiteral("/default.tpl");
        if (!QFileInfo::exists(templatePath)) {
            m_bUseTemplate = false;
            // Switching the setting off in the profile spares later charts the same failed lookup.
            Profile::User().WriteInt(kChartSection, QStringLiteral("Template"), 0);
            return {};
        }
    }
    return templatePath;
}

QString CTechDoc::TitleText(const QString& title)
{
    QString text = text1252::TrimRight(title);
    // A single "&" would be taken as a mnemonic mark: "A & B" becomes "A && B" and is displayed as
    // "A & B".
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return text;
}

void CTechDoc::SetCompany(const ChartSecurity& security)
{
    // The old name has to be saved before it is overwritten, as the legends are searched for it
    // below.
    const QString oldName = text1252::TrimRight(m_pSecurity.name);
    m_pSecurity.name = text1252::TrimRight(security.name);
    m_pSecurity.ticker = text1252::TrimRight(security.ticker);
    m_pSecurity.id = security.id;
    for (PaneSlot& slot : m_pPaneSlots) {
        for (QString& legend : slot.legends) {
            // Every string contains the empty string, so without the first test an unnamed
            // security would cause all legends to be replaced. A match replaces the whole legend,
            // including any text around the old name.
            if (!oldName.isEmpty() && legend.contains(oldName))
                legend = m_pSecurity.name;
        }
    }
}

QString CTechDoc::DateLabel(int64_t time)
{
    // In Qt formats "MM" is the month, while "mm" would be minutes. 5 March 2024 gives "03/05/24".
    return LocalDate(time).toString(QStringLiteral("MM/dd/yy"));
}

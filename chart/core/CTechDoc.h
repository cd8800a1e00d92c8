#pragma once
// The data of a technical chart: the charted security, its daily price records, a second
// security aligned with it, the per-bar series of the current periodicity that the chart
// draws and the indicators compute on, and the pane layout. No widget lives here; the
// chart window's document wraps it.
#include "chart/core/ChartSettings.h"
#include "chart/core/PriceBarRecord.h"
#include "platform/core/CDocument.h"
#include "platform/core/ChartGraph.h"
#include "platform/core/Result.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class DailyPriceDownloader;
class CMyCompoundDisplay;
class SyncDisplay;

// Bar period of a chart ("Chart Analysis"/"Periodicity").
enum Periodicity : int {
    PeriodDaily = 0,
    PeriodWeekly = 1,
    PeriodMonthly = 2,
    PeriodQuarterly = 3,
    PeriodAnnually = 4,
};

struct ChartSecurity {
    int32_t id = 0;
    QString name;
    QString ticker;
};

// Layout of one of the chart's ten pane positions; the view gives the four layout words
// their meaning.
struct PaneSlot {
    float minHeight = 0.0f;
    uint8_t spare[4] = {0, 0, 0, 0};
    float fraction = 0.0f;
    float height = -1.0f;
    int32_t paneNumber = -1;  // -1: slot not in use
    QStringList legends;
};

class CTechDoc : public CDocument {
public:
    using Series = std::vector<double>;

    static constexpr int kMaxPanes = 10;
    // Fewer records than this from a download are kept but build no bars and are not cached.
    static constexpr int kMinDownloadRecords = 15;
    // A chart needs this many daily records; with fewer the view shows its no-data title.
    static constexpr int kMinChartRecords = 14;

    CTechDoc();
    ~CTechDoc() override;
    CTechDoc(const CTechDoc&) = delete;
    CTechDoc& operator=(const CTechDoc&) = delete;

    // --- where prices come from (set by the window that owns the document) ---
    void SetTimeSeriesFolder(const QString& folder) { m_timeSeriesFolder = folder; }
    QString TimeSeriesFolder() const { return m_timeSeriesFolder; }
    void SetOnline(bool online) { m_bOnline = online; }
    // Not owned; null: no download is possible and every load reads the cache.
    void SetDownloader(DailyPriceDownloader* downloader) { m_pDownloader = downloader; }

    // --- prices ---
    // Loads the charted security: 1 when records came from the cache or a download was
    // attempted and ended, 0 when nothing was loaded.
    int LoadPrices();
    bool ReadCache();
    // Writes the first m_nRecordCount records to the charted security's cache; a failure
    // is shown to the user and returned.
    Result WriteCache();
    // Loads a second security: its cache when working offline or with "UseInternet" off
    // (or without a downloader), else (or when the cache cannot be read) a download. Its
    // records are then lined up with the charted ones (SetSecondRecords). A failed download
    // is shown and the second security stays as it was. True when records came.
    bool AddData(int32_t companyId);
    // The cache variant of AddData: false when the cache cannot be read.
    bool ReadSecondCache(int32_t companyId);
    // Takes a second security's records as loaded, gives each charted record the close of
    // the same date (missing where there is none) and rebuilds the bars of the window's
    // periodicity, m_nPeriodicity.
    void SetSecondRecords(const std::vector<PriceBarRecord>& second);
    // The records SetSecondRecords took last, as loaded.
    const std::vector<PriceBarRecord>& SecondSource() const { return m_secondSource; }
    // Runs `work`, one step of a second security's load, and returns when it has ended.
    // `anyThread`: the step only reads a price cache into its own data and may run on a
    // worker thread. The windows install one that keeps the window painting meanwhile;
    // the default runs the step on the calling thread.
    using LoadStepRunner = std::function<void(const std::function<void()>& work, bool anyThread)>;
    static LoadStepRunner& SecondLoadRunner();
    QString CachePath(int32_t companyId) const;

    // Replaces the charted records (as a load does) without touching a file; builds no bars.
    void SetRecords(const std::vector<PriceBarRecord>& records);

    // --- bars ---
    void BuildDailyBars();
    void BuildWeeklyBars();
    void BuildMonthlyBars();
    void BuildQuarterlyBars();
    void BuildAnnualBars();
    // 1 weekly, 2 monthly, 3 quarterly, 4 annual, anything else daily.
    void BuildBars(int periodicity);
    int BarCount() const { return int(m_pClose.size()); }
    // The shared day count of a time value's local date (-1 before 1994).
    static int DayNumber(int64_t time);

    // --- a new chart window ---
    // Takes the security the application holds for the next chart (next title, ticker
    // and company id) and the chart settings of the profile; empties the graph.
    bool OnNewDocument() override;
    // Chart files are not read yet: the window opens on the file and says so.
    bool OnOpenDocument(const QString& path) override;
    // The title is the application's next-window title, right-trimmed, "&" doubled.
    void SetTitle(const QString& title) override;
    // The main frame's chart-template path (set by Apply Chart Template).
    static QString& TemplatePath();

    // --- a new chart ---
    // Takes the security to chart and decides about the chart template: returns the
    // template file the window is to read into the new chart, or an empty path. An empty
    // `templatePath` (the main frame's chart-template path) becomes the chart folder's
    // "default.tpl" and stays set for later charts; when that file does not exist the
    // template setting is switched off. A path that was already set is not checked.
    QString PrepareNewDocument(const ChartSecurity& security, QString& templatePath, const QString& chartFolder);
    // The window title of a chart: the title right-trimmed with every "&" doubled, so that
    // the window list does not take it for a mnemonic.
    static QString TitleText(const QString& title);

    // --- the security ---
    // Takes name, ticker and id (right-trimmed) as the charted security and puts the new
    // name in place of every pane legend that mentioned the old one.
    void SetCompany(const ChartSecurity& security);

    // Date label of a bar as the chart's groups show it: "%m/%d/%y".
    static QString DateLabel(int64_t time);

    // --- data (names kept from the chart's design) ---
    bool m_bDataOk = true;
    int m_nRecordCount = 0;
    ChartSecurity m_pSecurity;
    std::vector<PriceBarRecord> m_pRecords;
    std::vector<PriceBarRecord> m_pSecondRecords;  // aligned by index with m_pRecords

    Series m_pOpen;
    Series m_pHigh;
    Series m_pLow;
    Series m_pClose;   // its length is the bar count
    Series m_pVolume;
    Series m_pSplit;
    Series m_pSecondClose;
    std::vector<uint8_t> m_pFlags;
    std::vector<int64_t> m_pDates;

    int m_nMaxPanes = kMaxPanes;
    int m_nPaneCount = 0;
    bool m_bUseTemplate = false;
    bool m_bBaseShown = false;
    bool m_bLoadingTemplate = false;
    int m_nBasePane = -1;
    int m_nPeriodicity = PeriodDaily;
    QStringList m_quoteTickers;
    std::array<PaneSlot, kMaxPanes> m_pPaneSlots;
    std::array<PaneSlot, kMaxPanes> m_pSavedPaneSlots;
    std::vector<int> m_pPaneOrder;  // pane numbers, newest first
    int m_nZoomFirst = 0;
    int m_nZoomLast = 0;
    bool m_bLoadedFromFile = false;

    // The chart graph (panes, series, line studies) and the window's own chart settings.
    chart::Graph m_graph;
    ChartSettings m_settings;
    CMyCompoundDisplay* m_pCompound = nullptr;  // not owned: a component of m_graph
    SyncDisplay* m_pPricePane = nullptr;        // not owned: the view's current main display

private:
    void AppendQuoteTicker();
    void AlignSecondRecords(const std::vector<PriceBarRecord>& second);
    bool UseCacheFirst() const;

    // Period key of a record for the period builds.
    enum class PeriodKind { Week, Month, Quarter, Year };
    void BuildPeriodBars(PeriodKind kind);

    QString m_timeSeriesFolder;
    bool m_bOnline = false;
    DailyPriceDownloader* m_pDownloader = nullptr;
    std::vector<PriceBarRecord> m_secondSource;
};

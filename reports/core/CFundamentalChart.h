#pragma once
// The one renderer of business charts. A builder fills the graph for a chart command;
// the chart is then shown in a window (DoModal, through the window runner the ui
// installs) or rendered off screen into a JPEG picture of the temporary folder.
#include "companydb/core/HistoryRecords.h"
#include "reports/core/PortfolioPieData.h"
#include "reports/core/FundamentalGraph.h"

#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class QPainter;
class CompanyTable;
struct CompanyRecord;

class CFundamentalChart {
public:
    CFundamentalChart();
    virtual ~CFundamentalChart() = default;

    // Shows the chart on screen through the installed window runner; returns its end code
    // (0 when no runner is installed).
    int DoModal();
    using ModalRunner = std::function<int(CFundamentalChart& chart)>;
    static void SetModalRunner(ModalRunner runner);

    // Clears and builds the graph for a chart command and chart-style command.
    void DrawChartByCommand(int command, int style);
    static int GetValueFormat(int command);
    void DrawNoData();

    // Page charts of the Historical and Income Statement pages: one bar series of the
    // eleven shown years, written as chart.jpg. `kind` is "vbar", "hbar", "pie", "area",
    // "lineonly" (anything else: a line with markers), optionally after "LEGEND_" and "TITLE_".
    struct PageData {
        const IncomeRecord* income = nullptr;
        const LabelRecord* labels = nullptr;
    };
    void DrawHistoricalPageChart(const PageData& page, int width, int height, const QString& kind, const QString& title, int series);
    void DrawIncomePageChart(const PageData& page, int width, int height, const QString& kind, const QString& title, int row);
    // The series of the income record each page row charts; -1 outside the table.
    static int HistoricalSeries(int index);
    static int IncomeSeries(int row);

    // The business charts (each clears the graph first).
    void DrawFundamentalHistory(int command, GraphType graphType, int format);
    void DrawTotalReturnComparison(int command, GraphType graphType, int format);
    void DrawStocksAtAGlance(int command, int format);
    void DrawTimeSeriesChart(int command, GraphType graphType, int format);
    // One account's pie by kind (0 asset classes, 1 Tevrant, 2 Kolvane, 3 Technical,
    // 4 Safety rank); with `save` the picture of the kind is written at 200 x 200.
    void DrawPortfolioPies(const std::vector<PieHolding>& holdings, const PieAccount& account, int kind, bool save);
    // Growth of $10,000 by Tevrant rank group from rankperf.kwd, written as rank.jpg.
    void DrawRankPerformance();

    // Writes the graph as a width x height JPEG picture into the temporary folder; shows
    // "Can't create jpeg image." when the picture cannot be encoded.
    bool SaveJpeg(int width, int height, const QString& fileName);
    // Draws the graph into an image of its size (the graph's own layout is unchanged).
    void RenderToImage(QImage& image) const;
    void Paint(QPainter& painter, const QRectF& target, std::vector<ChartHit>* hits = nullptr) const;

    // The monthly data window of the time-series charts from the time stamp at the head
    // of ts.kwx: m_timeLast is that stamp, m_timeFirst the same day ten years before.
    // False when the index cannot be read.
    bool SetMonthlyWindowFromIndex(const QString& dataFolder);

    // True when some series of the graph holds a value to draw.
    bool HasData() const;

    FundamentalGraph& Graph() { return m_graph; }
    const FundamentalGraph& Graph() const { return m_graph; }

    // Members set by the caller.
    int m_nChartCommand = 0;
    int m_nChartStyle = 0;
    bool m_bLogScale = false;
    int64_t m_timeTo = 0;
    int64_t m_timeFrom = 0;
    int64_t m_timeFirst = 0;
    int64_t m_timeLast = 0;
    // Double, so that every amount the dialog takes is charted and named exactly as typed.
    double m_fInvestment = 10000.0;
    int m_nCompanies = 0;
    std::array<int, 10> m_nCompanyIds;
    bool m_bOffScreen = false;
    int m_nToYear = 0, m_nFromYear = 0, m_nToMonth = 0, m_nFromMonth = 0;
    int m_nCommonStart = 0;
    QString m_strTempFolder;   // where pictures go (the settings' temporary folder)
    QString m_strDataFolder;   // where the data tables are read (the settings' data folder)
    // The active company list: names, coverage and the fields the charts read. Null
    // means no list: company names stay empty and the glance charts have no points.
    const CompanyTable* m_pCompanyTable = nullptr;
    // Records looked up by id when there is no company list (the Report Generator's copies).
    std::vector<const CompanyRecord*> m_companyRecords;
    std::recursive_mutex* m_pTableLock = nullptr; // held while a builder reads the table
    // Records the Sector Watch charts scan (the main frame's company count); never more
    // than the table holds.
    int m_nListCompanyCount = -1;
    int64_t m_timeIntraday = 0; // the intraday prices stamp (the intraday glance title)
    int m_nCurrentYear = 0;     // 0: this year (the annual-performance labels)
    // The portfolio pies (commands 165-169) of the account that issued them.
    std::vector<PieHolding> m_pieHoldings;
    PieAccount m_pieAccount;
    GraphType m_graphType = GraphType::VerticalBar; // of the last DrawChartByCommand

    // Caption of a chart command (the items' names of the chart menus).
    static QString CommandCaption(int command);
    // The industry composite charted beside one company's investment growth; id -1 when none.
    struct Composite {
        int32_t id = -1;
        QString name;
    };
    static Composite IndustryComposite(const CompanyRecord& company);

private:
    const CompanyRecord* FindCompany(int32_t id) const;
    QString CompanyName(int32_t id) const;
    void AddTitle(const QString& text, int bottom);
    // The bars of up to ten companies side by side: the display, the legend of two or more
    // companies, and the title (one company's name over `caption`, or a comparison).
    void LayOutCompanies(int companies, const QString& caption, GraphType graphType, int format);
    void DrawPageChart(const PageData& page, int width, int height, const QString& kind, const QString& title, int series);

    FundamentalGraph m_graph;
};

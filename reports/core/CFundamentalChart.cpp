/*
 * Turns a chart command into a filled graph and paints it through a given painter or into a JPEG
 * in the temporary folder. DrawChartByCommand takes the graph type, value format and builder from
 * the chartcmd functions, and the chosen builder fills m_graph. The page charts go through
 * DrawPageChart instead, which fills the same m_graph and saves chart.jpg itself. Paint,
 * RenderToImage and SaveJpeg read m_graph, so a builder has to run first and one object holds one
 * chart at a time. The modal runner is shared by all chart objects and must be installed before
 * DoModal can show a window.
 */
#include "reports/core/CFundamentalChart.h"

#include "appservices/core/PryxAppBase.h"
#include "platform/core/Jpeg.h"
#include "platform/core/Prompts.h"
#include "platform/core/Text1252.h"
#include "reports/core/ChartCommands.h"
#include "reports/core/ChartPainter.h"
#include "reports/core/PageFiles.h"

#include <QDateTime>
#include <QFile>
#include <QPainter>
#include <cmath>
#include <cstring>

namespace {
// The static lives inside the function, so it is constructed on first use and can be set from
// another file's static initialisation. Until SetModalRunner fills it the function object is
// empty, which DoModal tests before calling.
CFundamentalChart::ModalRunner& Runner()
{
    static CFundamentalChart::ModalRunner runner;
    return runner;
}

// The position in each table is the page row and the entry is the series index in the income
// record, so reordering entries changes what a row charts. HistoricalSeries(2) gives 23, for
// example, and IncomeSeries(1) gives 22.
constexpr int kHistoricalSeries[] = {13, 10, 23, 11, 12, 30, 33, 14, 15, 16, 17, 18, 19, 20, 26, 27, 28, 29, 31, 32, 34, 35, 36};
constexpr int kIncomeSeries[] = {1, 22, 2, 3, 24, 4, 5, 6, 7, 8, 9};
} // namespace

CFundamentalChart::CFundamentalChart()
{
    // The array has no initialiser in the class, so without this fill the ids would start
    // indeterminate.
    m_nCompanyIds.fill(-9999);
    m_strTempFolder = theApp().Settings().tempFolder;
    m_strDataFolder = theApp().Settings().dataFolder;
}

int CFundamentalChart::DoModal()
{
    return Runner() ? Runner()(*this) : 0;
}

void CFundamentalChart::SetModalRunner(ModalRunner runner) { Runner() = std::move(runner); }

int CFundamentalChart::GetValueFormat(int command) { return chartcmd::GetValueFormat(command); }

void CFundamentalChart::DrawNoData()
{
    m_graph.Clear();
    GraphDisplay display;
    display.type = GraphType::VerticalBar;
    // Paint skips a vertical bar display without axes, so the title is all that appears.
    display.axes = false;
    m_graph.displays.push_back(display);
    m_graph.title.present = true;
    m_graph.title.text = QStringLiteral("No Data Available");
    m_graph.title.textColour = Qt::black;
    m_graph.title.fontStyle = 1;
    m_graph.title.secondColour = Qt::white;
}

void CFundamentalChart::DrawChartByCommand(int command, int style)
{
    m_graphType = chartcmd::GraphTypeFor(command, style);
    const int format = GetValueFormat(command);
    // Starts without a mutex and takes one only when the caller supplied it. Declared outside the
    // if, it keeps the table locked until the builder has returned.
    std::unique_lock<std::recursive_mutex> lock;
    if (m_pTableLock)
        lock = std::unique_lock<std::recursive_mutex>(*m_pTableLock);
    switch (chartcmd::BuilderFor(command)) {
    // Commands 165 to 169 become the pie kinds 0 to 4; the picture is not saved here.
    case chartcmd::Builder::PortfolioPies: DrawPortfolioPies(m_pieHoldings, m_pieAccount, command - 165, false); break;
    case chartcmd::Builder::FundamentalHistory: DrawFundamentalHistory(command, m_graphType, format); break;
    case chartcmd::Builder::TotalReturnComparison: DrawTotalReturnComparison(command, m_graphType, format); break;
    case chartcmd::Builder::TimeSeries: DrawTimeSeriesChart(command, m_graphType, format); break;
    case chartcmd::Builder::StocksAtAGlance: DrawStocksAtAGlance(command, format); break;
    case chartcmd::Builder::NoData: DrawNoData(); break;
    }
}

int CFundamentalChart::HistoricalSeries(int index)
{
    return index >= 0 && index < int(std::size(kHistoricalSeries)) ? kHistoricalSeries[index] : -1;
}

int CFundamentalChart::IncomeSeries(int row)
{
    return row >= 0 && row < int(std::size(kIncomeSeries)) ? kIncomeSeries[row] : -1;
}

void CFundamentalChart::DrawHistoricalPageChart(const PageData& page, int width, int height, const QString& kind,
                                                const QString& title, int series)
{
    DrawPageChart(page, width, height, kind, title, HistoricalSeries(series));
}

void CFundamentalChart::DrawIncomePageChart(const PageData& page, int width, int height, const QString& kind,
                                            const QString& title, int row)
{
    DrawPageChart(page, width, height, kind, title, IncomeSeries(row));
}

void CFundamentalChart::DrawPageChart(const PageData& page, int width, int height, const QString& kindText,
                                      const QString& title, int series)
{
    m_graph.Clear();
    QString kind = kindText;
    bool legend = false;
    // The prefixes are matched in upper case, before the text is lowered. LEGEND_ is tested on
    // both sides of TITLE_, so "LEGEND_TITLE_VBAR" and "TITLE_LEGEND_VBAR" both end as "vbar" with
    // a legend. TITLE_ is merely removed, because the title is set in either case.
    if (kind.startsWith(QLatin1String("LEGEND_"))) {
        legend = true;
        kind.remove(0, 7);
    }
    if (kind.startsWith(QLatin1String("TITLE_")))
        kind.remove(0, 6);
    if (kind.startsWith(QLatin1String("LEGEND_"))) {
        legend = true;
        kind.remove(0, 7);
    }
    kind = kind.toLower();

    m_graph.title.present = true;
    m_graph.title.text = title;
    m_graph.title.place = {-1, -1, -1, 20};
    m_graph.title.fontPoints = 12;

    GraphDisplay display;
    if (kind == QLatin1String("vbar"))
        display.type = GraphType::VerticalBar;
    else if (kind == QLatin1String("hbar"))
        display.type = GraphType::HorizontalBar;
    else if (kind == QLatin1String("pie"))
        display.type = GraphType::Pie;
    else if (kind == QLatin1String("area"))
        display.type = GraphType::Area;
    else if (kind == QLatin1String("lineonly"))
        display.type = GraphType::Line;
    else
        display.type = GraphType::LineMarkers;
    // The places share their edges: the title ends at 20, where display and legend begin, and the
    // display ends at 60, where the legend begins. Change them together.
    display.place = {-1, 20, legend ? 60 : -1, -1};
    display.fontPoints = 10;
    m_graph.displays.push_back(display);
    if (legend) {
        m_graph.legend.present = true;
        m_graph.legend.place = {60, 20, -1, -1};
        m_graph.legend.fontPoints = 10;
    }
    m_graph.Group(0).name = title;
    for (int i = 0; i <= 10; ++i) {
        // A row outside the tables arrives as series -1 and fails this test, as does a page
        // without an income record; the chart then has year labels but no values.
        if (series >= 0 && series < kAnnualSeriesCount && page.income) {
            float value = page.income->series[series][i];
            if (series == kAnnualEmployeesSeries)
                value = float(page.income->Employees(i));
            // A year whose integer part is -9999 is missing: it keeps its label and has no bar.
            if (std::isfinite(value) && std::trunc(double(value)) != -9999.0)
                m_graph.SetValue(0, i, value);
        }
        m_graph.SetAnnotation(0, i, page.labels ? text1252::FromField(page.labels->labels[i], 21) : QString());
    }
    SaveJpeg(width, height, QStringLiteral("chart.jpg"));
}

void CFundamentalChart::Paint(QPainter& painter, const QRectF& target, std::vector<ChartHit>* hits) const
{
    chartpainter::Paint(m_graph, painter, target, hits);
}

void CFundamentalChart::RenderToImage(QImage& image) const
{
    image.fill(Qt::white);
    // The painter is destroyed when this method returns, so painting has ended before SaveJpeg
    // encodes the image.
    QPainter painter(&image);
    Paint(painter, QRectF(0, 0, image.width(), image.height()));
}

bool CFundamentalChart::SaveJpeg(int width, int height, const QString& fileName)
{
    QByteArray bytes;
    // A width or height of zero or less leaves the bytes empty and so ends in the same message as
    // a failed encoding.
    if (width > 0 && height > 0) {
        QImage image(width, height, QImage::Format_RGB32);
        RenderToImage(image);
        bytes = jpeg::Encode(image, 75);
    }
    if (bytes.isEmpty()) {
        prompts::Show(QStringLiteral("Can't create jpeg image."));
        return false;
    }
    if (Result r = pagefiles::WriteFile(m_strTempFolder, fileName, bytes); !r) {
        prompts::Show(r.message, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
        return false;
    }
    return true;
}

bool CFundamentalChart::SetMonthlyWindowFromIndex(const QString& dataFolder)
{
    QFile index(dataFolder + QStringLiteral("/ts.kwx"));
    if (!index.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = index.read(4);
    if (head.size() != 4)
        return false;
    // The four bytes are copied in the machine's own byte order as a signed 32-bit count of
    // seconds. Both window members keep their old values when the file cannot be opened or is
    // shorter than this.
    int32_t stamp = 0;
    std::memcpy(&stamp, head.constData(), 4);
    m_timeLast = stamp;
    const QDateTime last = QDateTime::fromSecsSinceEpoch(stamp);
    // Counts calendar years, not a fixed number of seconds; a stamp on 29 February 2024 gives 28
    // February 2014.
    m_timeFirst = last.addYears(-10).toSecsSinceEpoch();
    return true;
}

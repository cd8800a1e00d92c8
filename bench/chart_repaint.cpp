// A chart window of 2,500 daily bars (price over Volume) at 1600 x 1000 pixels on the
// offscreen platform: the first load, then 100 repaints of the whole chart (each one lays
// the panes out and draws them again, as a resize or a new zoom range does), in each
// chart type.
// Usage: bench_chart_repaint [repaints]
#include "chart/core/CTechDoc.h"
#include "chart/core/PriceCache.h"
#include "chart/ui/CTechView.h"
#include "companydb/core/TradingCalendar.h"
#include "platform/core/Profile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kBars = 2500;

std::vector<PriceBarRecord> History()
{
    std::mt19937 rng(11);
    std::normal_distribution<double> step(0.0, 0.015);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<PriceBarRecord> records;
    double close = 40.0;
    DayNumber day = TradingCalendar::FromDate(2014, 1, 2);
    while (int(records.size()) < kBars) {
        if (!TradingCalendar::IsSaturday(day) && !TradingCalendar::IsSunday(day)) {
            const double open = close;
            close *= std::exp(step(rng));
            PriceBarRecord r;
            r.date = int32_t(TradingCalendar::ToTime(day));
            r.open = float(open);
            r.close = float(close);
            r.high = float(std::max(open, close) * (1.0 + 0.01 * unit(rng)));
            r.low = float(std::min(open, close) * (1.0 - 0.01 * unit(rng)));
            r.volume = int32_t(100000 + 900000 * unit(rng));
            r.split = -9999.0f;
            records.push_back(r);
        }
        ++day;
    }
    return records;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int repaints = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    QTemporaryDir dir;
    Profile::SetUserFile(dir.filePath("user.ini"));
    const std::vector<PriceBarRecord> records = History();
    pricecache::Write(pricecache::FilePath(dir.path(), 1), records.data(), int(records.size()));

    const char* types[] = {"open-high-low-close", "high-low-close", "candlestick", "line"};
    for (int type = 0; type < 4; ++type) {
        CTechDoc doc;
        doc.SetTimeSeriesFolder(dir.path());
        doc.m_pSecurity = {1, "Benchmark Company", "BNCH"};
        doc.m_settings.chartType = type;
        doc.m_settings.colorUp = 0x00A000;
        doc.m_settings.colorDown = 0x0000C0;
        CTechView view(doc);
        view.resize(1600, 1000);
        view.show();
        QElapsedTimer load;
        load.start();
        view.LoadSecurityData(false);
        const double loadMs = load.nsecsElapsed() / 1e6;

        std::vector<double> times;
        times.reserve(size_t(repaints));
        for (int i = 0; i < repaints; ++i) {
            QElapsedTimer t;
            t.start();
            view.RedrawChart();  // drops the cached picture: the next paint draws everything
            const QPixmap frame = view.grab();  // paints the widget as the screen would
            if (frame.isNull())
                return 1;
            times.push_back(t.nsecsElapsed() / 1e6);
        }
        std::sort(times.begin(), times.end());
        double sum = 0;
        for (double v : times)
            sum += v;
        std::printf("%-20s bars %d  load %.1f ms  repaint: mean %.2f ms, median %.2f ms, worst %.2f ms (%d repaints at 1600x1000)\n",
                    types[type], doc.BarCount(), loadMs, sum / times.size(), times[times.size() / 2], times.back(), repaints);
    }
    return 0;
}

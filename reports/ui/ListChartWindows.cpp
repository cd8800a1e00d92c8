/*
 * Opens the chart windows of the company list, lending them the view's own table and lock by
 * pointer, so the view must stay alive until the call returns.
 */
#include "reports/ui/ListChartWindows.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/ui/CQLView.h"
#include "reports/core/CFundamentalChart.h"
#include "reports/ui/CFundamentalChartDlg.h"

#include <algorithm>

int RunListFundamentalChart(CQLView& view, int command, const std::vector<int32_t>& ids, int64_t start, int64_t end,
                            int listCount)
{
    CFundamentalChart chart;
    chart.m_nChartCommand = command;
    chart.m_fInvestment = 10000.0;
    chart.m_timeFirst = chart.m_timeFrom = start;
    chart.m_timeLast = chart.m_timeTo = end;
    // Ids beyond the chart's fixed array are dropped: with ten slots and twelve ids, the first ten
    // are charted.
    chart.m_nCompanies = int(std::min<size_t>(ids.size(), chart.m_nCompanyIds.size()));
    for (int i = 0; i < chart.m_nCompanies; ++i)
        chart.m_nCompanyIds[size_t(i)] = ids[size_t(i)];
    chart.m_pCompanyTable = &view.table;
    chart.m_pTableLock = &view.tableLock;
    chart.m_nListCompanyCount = listCount;
    chart.m_timeIntraday = theApp().Settings().intradayPricesDate;
    return chart.DoModal();
}

int RunListChartsDialog(CQLView& view)
{
    return RunFundamentalChartDialog(&view.table, &view.tableLock);
}

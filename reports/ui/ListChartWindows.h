#pragma once
// The company list's chart commands: a fundamental chart of the chosen companies and
// the Fundamental Charts dialog, both over the list's own table.
#include <cstdint>
#include <vector>

class CQLView;

// Shows the chart `command` of `ids` (at most ten are charted) over the period
// [start, end]; `listCount` is the number of records the Sector Watch charts scan.
int RunListFundamentalChart(CQLView& view, int command, const std::vector<int32_t>& ids, int64_t start, int64_t end,
                            int listCount);
// Runs the Fundamental Charts dialog over the list's companies.
int RunListChartsDialog(CQLView& view);

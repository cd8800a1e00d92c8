#pragma once
// The business charts' value-axis labels live with the chart drawing layer, which the
// technical chart's logarithmic axis shares.
#include "platform/core/ChartScales.h"

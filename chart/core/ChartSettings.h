#pragma once
// The look and period of a chart's price pane. The price-series pages write each choice
// to the profile ("Chart Analysis") as they are made, so new charts start from the last
// choices; every open chart window keeps its own copy, so a change made in one window does
// not reach the others.
#include "chart/core/ColorRef.h"

struct ChartSettings {
    int periodicity = 0;
    int chartType = 0;       // 0 OHLC, 1 HLC, 2 candlestick, 3 line
    COLORREF colorUp = 0;
    COLORREF colorDown = 0;
    int penWidthIndex = -1;  // 0-based index of the chosen pen width; -1: never chosen

    int PenWidth() const { return penWidthIndex >= 0 ? penWidthIndex + 1 : 1; }

    static ChartSettings FromProfile();
    void WritePeriodicity(int value);
    void WriteChartType(int value);
    void WriteColorUp(COLORREF value);
    void WriteColorDown(COLORREF value);
    void WritePenWidthIndex(int value);
};

// Kit graph-type codes of the price pane by chart type; 0 for an unknown type.
int PriceGraphTypeCode(int chartType);

#pragma once
// The apply logic of the price pane and of the Volume pane, without windows: it takes the
// window's chart settings, rebuilds the bars of the chosen period and plots them into the
// chart graph (groups 0-3 high, low, open, close; Volume into a group of its own).
#include "chart/core/ColorRef.h"

#include <vector>

class SyncDisplay;

// Colour of bar i of an open-high-low-close or line chart: black for the first bar and
// whenever this or the previous close is missing, up when the close rose, else down.
COLORREF CloseToCloseColor(const std::vector<double>& close, int i, COLORREF up, COLORREF down);
// Colour of a candle: up when the close is at or above the open, down otherwise (black
// when either is missing).
COLORREF CandleColor(double open, double close, COLORREF up, COLORREF down);

// Returns true when the period changed (the caller then recomputes the other panes).
bool PriceSeriesApply(SyncDisplay& pane, bool resetZoom);
// Plots the volumes (bars coloured by the close's direction); `resetLook` first gives the
// pane the Volume sheet's initial line and reference-line settings (a new pane).
void VolumeApply(SyncDisplay& pane, bool resetLook = true);

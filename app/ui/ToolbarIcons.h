#pragma once
// Icons of the toolbar buttons: the Tango theme's where one fits, otherwise a small
// drawing of our own (the chart's line-study tools have no stock icons).
#include <QIcon>

QIcon ToolbarIcon(int commandId);

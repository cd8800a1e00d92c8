/*
 * Loads the price pane's look from the user profile and writes single choices back. FromProfile
 * builds a fresh copy, while a Write method changes its own copy and then the one profile key
 * FromProfile reads, so the next copy loaded starts from that choice.
 */
#include "chart/core/ChartSettings.h"

#include "platform/core/Profile.h"

namespace {
const QString kSection = QStringLiteral("Chart Analysis");
}

ChartSettings ChartSettings::FromProfile()
{
    const Profile& p = Profile::User();
    ChartSettings s;
    s.periodicity = p.GetInt(kSection, QStringLiteral("Periodicity"), 0);
    s.chartType = p.GetInt(kSection, QStringLiteral("ChartType"), 0);
    s.colorUp = COLORREF(p.GetInt(kSection, QStringLiteral("ColorUp"), 0));
    s.colorDown = COLORREF(p.GetInt(kSection, QStringLiteral("ColorDown"), 0));
    // The default is -1 because 0 is already the first pen width; PenWidth() turns both into 1,
    // and index 2 into 3.
    s.penWidthIndex = p.GetInt(kSection, QStringLiteral("PenWidth"), -1);
    return s;
}

void ChartSettings::WritePeriodicity(int value)
{
    periodicity = value;
    Profile::User().WriteInt(kSection, QStringLiteral("Periodicity"), value);
}

void ChartSettings::WriteChartType(int value)
{
    chartType = value;
    Profile::User().WriteInt(kSection, QStringLiteral("ChartType"), value);
}

void ChartSettings::WriteColorUp(COLORREF value)
{
    colorUp = value;
    Profile::User().WriteInt(kSection, QStringLiteral("ColorUp"), int(value));
}

void ChartSettings::WriteColorDown(COLORREF value)
{
    colorDown = value;
    Profile::User().WriteInt(kSection, QStringLiteral("ColorDown"), int(value));
}

void ChartSettings::WritePenWidthIndex(int value)
{
    penWidthIndex = value;
    Profile::User().WriteInt(kSection, QStringLiteral("PenWidth"), value);
}

// The codes follow no order, so each type is mapped by hand; callers must expect 0.
int PriceGraphTypeCode(int chartType)
{
    switch (chartType) {
    case 0: return 0x1D0000;
    case 1: return 0x70000;
    case 2: return 0x1C0000;
    case 3: return 0x1F0000;
    default: return 0;
    }
}

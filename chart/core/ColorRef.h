#pragma once
// Colours as the chart stores them in the profile and its panes: 0x00BBGGRR.
#include <QColor>
#include <cstdint>

using COLORREF = uint32_t;

constexpr COLORREF RGBRef(int r, int g, int b)
{
    return COLORREF(r & 0xFF) | (COLORREF(g & 0xFF) << 8) | (COLORREF(b & 0xFF) << 16);
}

inline QColor ToQColor(COLORREF c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

inline COLORREF FromQColor(const QColor& c)
{
    return RGBRef(c.red(), c.green(), c.blue());
}

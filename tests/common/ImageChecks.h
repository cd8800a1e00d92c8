#pragma once
// What the tests look for in pictures the program draws.
#include <QColor>
#include <QImage>
#include <algorithm>

namespace testutil {

// Pixels of a clear colour: a chart's lines and blue titles have them, the black-on-white
// "No Data Available" picture has none.
inline int ColouredPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 100)
                ++n;
        }
    return n;
}

} // namespace testutil

#pragma once
// A static cell that draws the icon its value names: "#ICO(" + icon resource
// number + ")", for example "#ICO(377)". Any other value draws only the background.
#include "platform/ui/GridControl.h"

#include <QString>

constexpr int kIconControlId = 113;

class CGXIconControl : public grid::GridControl {
public:
    void Draw(QPainter& painter, const QRect& rect, int row, int col, const grid::GridStyle& style,
              const grid::GridStyle& standard) override;

    // The icon number of a "#ICO(n)" value; -1 when the value names none.
    static int IconNumber(const QString& value);
};

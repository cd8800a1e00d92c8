#pragma once
// One pane of the technical chart (its displays, scales and panels), and the small framed
// "x1K" text in its corner that tells the reader the divisor of its value scale.
#include "platform/core/ChartGraph.h"

#include <QStringList>

class CMyCompoundDisplay : public chart::CompoundDisplay {
public:
    CMyCompoundDisplay();
};

class CPanelComponent : public chart::Panel {
public:
    CPanelComponent();

    CMyCompoundDisplay* m_pOwner = nullptr;
    mutable int m_nExponent = 0;  // exponent shown, taken from the owner's scale at each draw
    int m_nFontSize = 80;         // tenths of a point
    int m_nPenWidth = 1;
    int m_nPenStyle = 0;
    uint32_t m_crPen = 0;  // 0x00BBGGRR
    int m_nReserved = 0;
    QStringList m_labels;
    int m_nPlacement = 1;         // 1 the right-side panel, 0 the left-side one

    void SetPlacement(int placement) { m_nPlacement = placement != 0 ? 1 : 0; }
    int GetPlacement() const { return m_nPlacement; }
    // The exponent of the owner's scale on this panel's side (0 without an owner).
    int OwnerExponent() const;
    // The text shown for the current exponent; empty below 3 (nothing is divided).
    QString Text() const;

    void Draw(QPainter& painter) const override;
};

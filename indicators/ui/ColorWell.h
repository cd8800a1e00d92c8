#pragma once
// The colour well of the indicator pages: a button filled with the colour; a click opens
// the colour dialog and a chosen colour is reported through Chosen.
#include "chart/core/ColorRef.h"

#include <QPushButton>

class ColorWell : public QPushButton {
    Q_OBJECT
public:
    explicit ColorWell(QWidget* parent = nullptr);
    void SetColor(COLORREF color);
    COLORREF Color() const { return m_color; }

signals:
    void Chosen(COLORREF color);

private:
    COLORREF m_color = 0;
};

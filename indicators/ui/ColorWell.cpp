/*
 * Shows a colour as the button's background and lets the user replace it through Qt's colour
 * dialog.
 */
#include "indicators/ui/ColorWell.h"

#include <QColorDialog>

ColorWell::ColorWell(QWidget* parent) : QPushButton(parent)
{
    setMinimumWidth(60);
    connect(this, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(ToQColor(m_color), this);
        // A cancelled dialog returns an invalid colour, so nothing changes or is reported.
        // SetColor itself emits nothing, so listeners may call it from their Chosen handler.
        if (c.isValid()) {
            SetColor(FromQColor(c));
            emit Chosen(m_color);
        }
    });
}

void ColorWell::SetColor(COLORREF color)
{
    m_color = color;
    setStyleSheet(QStringLiteral("background-color: %1;").arg(ToQColor(color).name()));
}

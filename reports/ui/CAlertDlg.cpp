/*
 * Shows one message in a window that does not block the program. The constructor lays out the
 * labels with no text in them; Create() copies m_strMessage into the label and then shows the
 * window, so a change to the string afterwards appears after another Create(). The icon is looked
 * up by number in the icon table, and a bell is drawn and registered there when that number has no
 * picture yet.
 */
#include "reports/ui/CAlertDlg.h"

#include "platform/ui/IconResources.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// The alert icon: a picture the program carries under that number, or our own bell.
QPixmap AlertIcon()
{
    if (!icons::HasIconResource(CAlertDlg::kIconResource)) {
        QPixmap pm(32, 32);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(140, 90, 0), 1.5));
        p.setBrush(QColor(255, 200, 40));
        QPainterPath bell;
        bell.moveTo(16, 3);
        bell.cubicTo(24, 3, 25, 11, 25, 17);
        bell.lineTo(29, 24);
        bell.lineTo(3, 24);
        bell.lineTo(7, 17);
        bell.cubicTo(7, 11, 8, 3, 16, 3);
        p.drawPath(bell);
        p.drawEllipse(QPointF(16, 27), 3, 3);
        // Ended by hand, since the painter would otherwise stay active on the pixmap until the
        // block closes, after the pixmap has been registered.
        p.end();
        icons::RegisterIconResource(CAlertDlg::kIconResource, pm);
    }
    return icons::LoadIconResource(CAlertDlg::kIconResource);
}
} // namespace

CAlertDlg::CAlertDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Alert Notification"));
    setModal(false);
    // 273 x 62 dialog units of the 8-point dialog font.
    setFixedSize(410, 101);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_icon = new QLabel(this);
    m_icon->setPixmap(AlertIcon());
    m_icon->setAlignment(Qt::AlignTop);
    row->addWidget(m_icon);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text keeps a message that contains "<" or "&" from being read as markup.
    m_message->setTextFormat(Qt::PlainText);
    row->addWidget(m_message, 1);
    layout->addLayout(row, 1);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    buttons->addStretch();
    layout->addLayout(buttons);
}

void CAlertDlg::Create()
{
    m_message->setText(m_strMessage);
    show();
}

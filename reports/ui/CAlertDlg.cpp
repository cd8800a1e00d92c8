#include "reports/ui/CAlertDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

CAlertDlg::CAlertDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Alert Notification"));
    setModal(false);
    // 273 x 62 dialog units of the 8-point dialog font.
    setFixedSize(410, 101);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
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

CAlertDlg* ShowAlertDialog(QWidget* parent, const QString& message)
{
    static QPointer<CAlertDlg> latest;
    auto* dialog = new CAlertDlg(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->m_strMessage = message;
    dialog->Create();
    if (latest && latest->isVisible())
        dialog->move(latest->pos() + QPoint(10, 10));
    latest = dialog;
    return dialog;
}

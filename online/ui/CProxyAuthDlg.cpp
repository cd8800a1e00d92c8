#include "online/ui/CProxyAuthDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <QVBoxLayout>

CProxyAuthDlg::CProxyAuthDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Proxy Authentication"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("The proxy server requires a user name and password."), this));
    auto* form = new QFormLayout;
    m_user = new QLineEdit(this);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("&User name:"), m_user);
    form->addRow(QStringLiteral("&Password:"), m_password);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString CProxyAuthDlg::UserName() const { return m_user->text(); }
QString CProxyAuthDlg::Password() const { return m_password->text(); }

bool CProxyAuthDlg::Ask(QString& user, QString& password)
{
    auto ask = [&] {
        CProxyAuthDlg dlg(QApplication::activeWindow());
        if (dlg.exec() != QDialog::Accepted)
            return false;
        user = dlg.UserName();
        password = dlg.Password();
        return true;
    };
    if (!qApp)
        return false;
    if (QThread::currentThread() == qApp->thread())
        return ask();
    bool ok = false;
    QMetaObject::invokeMethod(qApp, [&] { ok = ask(); }, Qt::BlockingQueuedConnection);
    return ok;
}

/*
 * Gets proxy credentials for a request that waits on another thread. Ask() passes a function to
 * the user-interface thread, which runs the dialog there and puts an accepted answer into shared
 * storage; the caller's strings are filled from it afterwards. While the dialog is open a timer
 * polls for cancellation, since a plain atomic flag sends no signal.
 */
#include "online/ui/CProxyAuthDlg.h"

#include "platform/core/HttpAsync.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <memory>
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

// Ask() reads both fields after exec() has returned and before it deletes the dialog.
QString CProxyAuthDlg::UserName() const { return m_user->text(); }
QString CProxyAuthDlg::Password() const { return m_password->text(); }

bool CProxyAuthDlg::Ask(QString& user, QString& password, const std::atomic<bool>* cancel)
{
    // The answer lives in storage of its own: a cancelled request stops waiting for it.
    auto answer = std::make_shared<std::pair<QString, QString>>();
    const bool ok = http::AskOnUiThread(cancel, [answer](const std::function<bool()>& withdrawn) {
        // On the heap: its parent window may go while it is open.
        QPointer<CProxyAuthDlg> dlg = new CProxyAuthDlg(QApplication::activeWindow());
        // Closes by itself when its request is cancelled meanwhile.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, dlg, [&] {
            if (dlg && withdrawn())
                dlg->reject();
        });
        watch.start(20);
        // The pointer is tested after exec(), as the dialog may have gone with its parent. A
        // cancellation that coincides with OK still counts as a refusal.
        const bool accepted = dlg->exec() == QDialog::Accepted && dlg && !withdrawn();
        if (accepted)
            *answer = {dlg->UserName(), dlg->Password()};
        // Does nothing when the dialog is already gone.
        delete dlg.data();
        return accepted;
    });
    // On a refusal the caller's user and password keep their values.
    if (ok) {
        user = answer->first;
        password = answer->second;
    }
    return ok;
}

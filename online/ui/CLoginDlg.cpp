#include "online/ui/CLoginDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

CLoginDlg::CLoginDlg(AppSettings& settings, Profile& profile, QWidget* parent)
    : QDialog(parent), m_model(settings, profile)
{
    setWindowTitle(QStringLiteral("Marrowby Logon"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_userId = new QLineEdit(this);
    m_userId->setMaxLength(20);
    m_password = new QLineEdit(this);
    m_password->setMaxLength(20);
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("&Account Number:"), m_userId);
    form->addRow(QStringLiteral("&Password:"), m_password);
    layout->addLayout(form);
    m_savePassword = new QCheckBox(QStringLiteral("&Save Password"), this);
    layout->addWidget(m_savePassword);
    m_status = new QPlainTextEdit(this);
    m_status->setReadOnly(true);
    m_status->setMaximumBlockCount(50);
    layout->addWidget(m_status);

    auto* buttons = new QDialogButtonBox(this);
    m_btnConnect = buttons->addButton(QStringLiteral("&Connect"), QDialogButtonBox::AcceptRole);
    m_btnWorkOffline = buttons->addButton(QStringLiteral("&Work Offline"), QDialogButtonBox::ActionRole);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_btnConnect->setDefault(true);
    layout->addWidget(buttons);

    // Buttons act through their own handlers, not the button box's accept/reject.
    connect(m_btnConnect, &QPushButton::clicked, this, &CLoginDlg::OnConnect);
    connect(m_btnWorkOffline, &QPushButton::clicked, this, &CLoginDlg::OnWorkOffline);
    connect(cancel, &QPushButton::clicked, this, &CLoginDlg::reject);
    connect(m_userId, &QLineEdit::textEdited, this, [this](const QString& t) { m_model.SetUserId(t); });
    connect(m_password, &QLineEdit::textEdited, this, [this](const QString& t) { m_model.SetPassword(t); });
    connect(m_savePassword, &QCheckBox::clicked, this, [this](bool on) {
        m_model.SetSavePassword(on);
        ShowModel();
    });

    m_autoConnect = new QTimer(this);
    m_autoConnect->setSingleShot(true);
    connect(m_autoConnect, &QTimer::timeout, this, &CLoginDlg::OnConnect);
}

int CLoginDlg::DoModal()
{
    m_model.m_bAutoConnect = m_bAutoConnect;
    m_model.Init();
    ShowModel();
    if (m_bAutoConnect) {
        m_btnConnect->setEnabled(false);
        m_btnWorkOffline->setEnabled(false);
        m_autoConnect->start(CLoginModel::kAutoConnectDelayMs);
    }
    return exec();
}

void CLoginDlg::ShowModel()
{
    m_userId->setText(m_model.m_strUserId);
    m_password->setText(m_model.m_strPassword);
    m_savePassword->setChecked(m_model.m_bSavePassword);
    m_status->setPlainText(m_model.m_strStatus);
    m_btnConnect->setText(m_model.m_strConnectLabel);
    m_btnWorkOffline->setText(m_model.m_strWorkOfflineLabel);
}

void CLoginDlg::OnConnect()
{
    m_btnConnect->setEnabled(false);
    const bool ok = m_model.Connect();
    ShowModel();
    if (ok) {
        m_autoConnect->stop();
        done(CLoginModel::IDOK);
        return;
    }
    if (m_bAutoConnect) {
        // Nobody is at the screen in update mode: a failed log-on ends the dialog.
        done(CLoginModel::kFailed);
        return;
    }
    m_btnConnect->setEnabled(true);
}

void CLoginDlg::OnWorkOffline()
{
    m_autoConnect->stop();
    m_model.WorkOffline();
    done(CLoginModel::kWorkOffline);
}

void CLoginDlg::reject()
{
    if (!m_model.ConfirmCancel())
        return;
    m_autoConnect->stop();
    done(CLoginModel::IDCANCEL);
}

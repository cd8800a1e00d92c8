/*
 * Puts a window around the log-on model and keeps the two in step. Typing goes straight into the
 * model, and the model's onChanged callback brings its status, labels and button states back
 * through ShowState. DoModal must be the way in, since it initialises the model and fills the
 * fields before the dialog runs. A connection attempt starts from the button or the timer, reports
 * to OnConnectDone, and the dialog ends through done() with a code that tells the caller which way
 * it went.
 */
#include "online/ui/CLoginDlg.h"

#include "appservices/core/AppSettings.h"
#include "appservices/core/CTextToSpeech.h"
#include "online/ui/CProxyAuthDlg.h"
#include "platform/core/Help.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/ui/HelpPopups.h"
#include "platform/ui/HelpWindow.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

CLoginDlg::CLoginDlg(AppSettings& settings, Profile& profile, QWidget* parent)
    : QDialog(parent), m_model(settings, profile)
{
    setWindowTitle(QStringLiteral("Marrowby Logon"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_userId = new QLineEdit(this);
    m_userId->setMaxLength(CLoginModel::kMaxFieldLength);
    m_password = new QLineEdit(this);
    m_password->setMaxLength(CLoginModel::kMaxFieldLength);
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("&Account Number:"), m_userId);
    form->addRow(QStringLiteral("&Password:"), m_password);
    layout->addLayout(form);
    m_savePassword = new QCheckBox(QStringLiteral("&Save Password"), this);
    layout->addWidget(m_savePassword);
    m_busy = new QProgressBar(this);
    m_busy->setRange(0, 0);  // runs without end while connecting
    m_busy->setTextVisible(false);
    m_busy->setMaximumHeight(8);
    m_busy->setVisible(false);
    layout->addWidget(m_busy);
    m_status = new QPlainTextEdit(this);
    m_status->setReadOnly(true);
    // Beyond 50 lines the oldest are dropped.
    m_status->setMaximumBlockCount(50);
    layout->addWidget(m_status);

    auto* buttons = new QDialogButtonBox(this);
    m_btnConnect = buttons->addButton(QStringLiteral("&Connect"), QDialogButtonBox::AcceptRole);
    m_btnWorkOffline = buttons->addButton(QStringLiteral("&Work Offline"), QDialogButtonBox::ActionRole);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_btnHelp = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    m_btnConnect->setDefault(true);
    layout->addWidget(buttons);

    // Buttons act through their own handlers, not the button box's accept/reject.
    connect(m_btnConnect, &QPushButton::clicked, this, &CLoginDlg::OnConnect);
    connect(m_btnWorkOffline, &QPushButton::clicked, this, &CLoginDlg::OnWorkOffline);
    connect(m_btnHelp, &QPushButton::clicked, this, &CLoginDlg::OnHelp);
    HelpPopups::HelpButtonOnF1(this, m_btnHelp);
    connect(cancel, &QPushButton::clicked, this, &CLoginDlg::reject);
    // textEdited leaves out changes made by setText, so ShowModel does not feed the model its own
    // values back.
    connect(m_userId, &QLineEdit::textEdited, this, [this](const QString& t) { m_model.SetUserId(t); });
    connect(m_password, &QLineEdit::textEdited, this, [this](const QString& t) { m_model.SetPassword(t); });
    connect(m_savePassword, &QCheckBox::clicked, this, [this](bool on) {
        m_model.SetSavePassword(on);
        // The box ends up showing what the model holds, not merely what was clicked.
        ShowModel();
    });

    // Only the state is refreshed: rewriting the edit fields at each status line would move the
    // cursor while the user types.
    m_model.onChanged = [this] { ShowState(); };
    m_model.askProxyCredentials = &CProxyAuthDlg::Ask;

    m_autoConnect = new QTimer(this);
    m_autoConnect->setSingleShot(true);
    connect(m_autoConnect, &QTimer::timeout, this, &CLoginDlg::OnConnect);
}

CLoginDlg::~CLoginDlg() = default;

// The order matters: m_bAutoConnect must be set before this call, as it is copied to the model
// ahead of Init(), and the fields are filled from what Init() leaves.
int CLoginDlg::DoModal()
{
    m_model.m_bAutoConnect = m_bAutoConnect;
    m_model.Init();
    ShowModel();
    // The greeting, spoken only when the user has speech output on.
    if (m_model.UserProfile().GetInt(QStringLiteral("Settings"), QStringLiteral("UseSpeech"), 0) != 0) {
        m_speech = std::make_unique<CTextToSpeech>();
        // 0 means speech is ready; otherwise the greeting is skipped and the dialog opens all the
        // same.
        if (m_speech->Initialize() == 0)
            m_speech->Speak(m_model.m_strGreeting);
    }
    // Started before exec(), but it can fire only once the dialog's event loop runs.
    if (m_bAutoConnect)
        m_autoConnect->start(CLoginModel::kAutoConnectDelayMs);
    return exec();
}

void CLoginDlg::ShowModel()
{
    m_userId->setText(m_model.m_strUserId);
    m_password->setText(m_model.m_strPassword);
    m_savePassword->setChecked(m_model.m_bSavePassword);
    ShowState();
}

// The status box is rebuilt whole each time: "A\r\nB\r\n" becomes "A\nB", without the empty last
// line the final break would add.
void CLoginDlg::ShowState()
{
    QString text = m_model.m_strStatus;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith('\n'))
        text.chop(1);
    m_status->setPlainText(text);
    // setPlainText returns the view to the top; the newest line is at the bottom.
    m_status->verticalScrollBar()->setValue(m_status->verticalScrollBar()->maximum());
    m_btnConnect->setText(m_model.m_strConnectLabel);
    m_btnWorkOffline->setText(m_model.m_strWorkOfflineLabel);
    m_btnConnect->setEnabled(m_model.m_bConnectEnabled);
    m_btnWorkOffline->setEnabled(m_model.m_bWorkOfflineEnabled);
    m_busy->setVisible(m_model.m_bAnimating);
}

void CLoginDlg::OnConnect()
{
    if (m_model.IsConnecting())
        return;
    m_model.StartConnect([this](bool ok) { OnConnectDone(ok); });
}

// A failed log-on outside update mode leaves the dialog open for another try.
void CLoginDlg::OnConnectDone(bool ok)
{
    ShowState();
    if (ok) {
        m_autoConnect->stop();
        done(CLoginModel::IDOK);
        return;
    }
    if (m_bAutoConnect) {
        // Nobody is at the screen in update mode: a failed log-on ends the dialog.
        done(CLoginModel::kFailed);
    }
}

void CLoginDlg::OnWorkOffline()
{
    // While the account is being checked this button is "Abort".
    if (m_model.IsConnecting()) {
        // Only the check is stopped here; this handler does not close the dialog.
        m_model.Abort();
        return;
    }
    m_autoConnect->stop();
    m_model.WorkOffline();
    done(CLoginModel::kWorkOffline);
}

void CLoginDlg::OnHelp()
{
    // The program's one help window shows the section, lent to this dialog while it runs.
    // Without the program around it (no opener installed) the page opens in a help window of
    // the dialog's own beside it, with no desktop browser needed. A guide that is not there
    // is named with the reason.
    const QString& install = m_model.Settings().installFolder;
    // No page for the section: the guide's index path is passed instead.
    if (help::ContextPage(install, kHelpContext).isEmpty()) {
        HelpWindow::Show(this, m_model.Settings().InstallPath(QStringLiteral("Docs/index.htm")));
        return;
    }
    if (!help::ShowContext(install, kHelpContext))
        HelpWindow::Show(this, help::ContextPage(install, kHelpContext));
}

// A cancel the model does not confirm leaves everything as it was, the timer included.
void CLoginDlg::reject()
{
    if (!m_model.ConfirmCancel())
        return;
    m_autoConnect->stop();
    // QDialog::reject() would end with 0, the result DoModal gives for a failed update-mode
    // log-on.
    done(CLoginModel::IDCANCEL);
}

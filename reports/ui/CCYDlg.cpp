/*
 * Lets the user pick an issue from a tree and turns the choice into m_strPagePath, the dialog's
 * result. A change of the current node runs OnSelect, which sets the path; Display or a double
 * click runs OnDisplay, which may replace the path and then accepts the dialog. Both read
 * g_bOnline at the time of the call, while the tree is filled once, in the constructor, from the
 * value the flag has then.
 */
#include "reports/ui/CCYDlg.h"

#include "appservices/core/PryxAppBase.h"
#include "online/core/OnlineFlags.h"
#include "online/core/ServerAddressing.h"
#include "platform/core/Help.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/ui/HelpPopups.h"
#include "reports/core/Publications.h"
#include "reports/ui/PublicationTree.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

CCYDlg::CCYDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Corvistry"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Weekly Newsletter"), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    auto* row = new QHBoxLayout;
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    const AppSettings& s = theApp().Settings();
    FillPublicationTree(*m_tree, pubs::CYTree(g_bOnline != 0, s.installFolder, s.cyFolder));
    row->addWidget(m_tree, 1);
    auto* buttons = new QVBoxLayout;
    auto* display = new QPushButton(QStringLiteral("&Display"), this);
    display->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    auto* helpButton = new QPushButton(QStringLiteral("&Help"), this);
    for (QPushButton* b : {display, cancel, helpButton})
        buttons->addWidget(b);
    buttons->addStretch();
    row->addLayout(buttons);
    layout->addLayout(row, 1);
    connect(display, &QPushButton::clicked, this, &CCYDlg::OnDisplay);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpButton, &QPushButton::clicked, this,
            [] { help::ShowContext(theApp().Settings().installFolder, kHelpContext); });
    HelpPopups::HelpButtonOnF1(this, helpButton);
    // The signal also comes with a null item when nothing is current any more; the path then stays
    // as it was.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            OnSelect(item->text(0));
    });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { OnDisplay(); });
    resize(460, 340);
}

QTreeWidgetItem* CCYDlg::FindNode(const QString& text) const
{
    // Without the recursive flag the search would stop at the top-level nodes. When several nodes
    // carry the same text, the first one found is returned.
    const QList<QTreeWidgetItem*> found = m_tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

QString CCYDlg::DownloadPage(bool secondaryRule)
{
    const AppSettings& s = theApp().Settings();
    QString origin;
    if (!g_bUseNamedServers && !g_strTestServer.isEmpty()) {
        origin = g_strTestServer;
    } else {
        const online::ServerConfig config = online::ServerConfig::FromProfiles(Profile::User(), Profile::Machine());
        // Reads as (secondaryRule && usePrimary == 0) ? secondary : primary, so a call with false
        // gets the primary server whatever the setting says.
        origin = secondaryRule && s.usePrimary == 0 ? config.secondary : config.primary;
    }
    return pubs::DownloadAddress(s.pdfPrepend, origin, QStringLiteral("/CY/dl-cy.html"));
}

void CCYDlg::OnSelect(const QString& text)
{
    if (!g_bOnline) {
        m_strPagePath = text;
    } else if (text.contains(QLatin1String("Current"))) {
        m_strPagePath = DownloadPage(false);
    } else if (text.contains(QLatin1String(".pdf"))) {
        m_strPagePath = text;
    } else {
        // Online, a text that is neither the current issue nor a PDF is taken as a subfolder's
        // name. When no PDF is found for it, the path chosen before stays in place.
        const QString first = pubs::FirstPdfOfSubfolder(theApp().Settings().cyFolder, text);
        if (!first.isEmpty())
            m_strPagePath = first;
    }
}

void CCYDlg::OnDisplay()
{
    // Goes round again after each YES until the folder exists. Online there is no question, and
    // offline a path that already names a PDF is accepted without the folder. NO leaves the dialog
    // open with nothing accepted.
    while (!QFileInfo(theApp().Settings().cyFolder).isDir()) {
        if (g_bOnline) {
            m_strPagePath = DownloadPage(true);
            break;
        }
        if (m_strPagePath.contains(QLatin1String(".pdf"))) {
            accept();
            return;
        }
        if (prompts::Show(QStringLiteral("Your Marrowby CD-ROM was not found. Press YES when you have inserted it or NO to "
                                         "cancel."),
                          QString(), prompts::Buttons::YesNo, prompts::Icon::Warning) != prompts::Answer::Yes)
            return;
    }
    // Online, whatever is not a PDF, including the primary address OnSelect stored or a path still
    // empty, is replaced by the address under the secondary rule.
    if (!m_strPagePath.contains(QLatin1String(".pdf")) && g_bOnline)
        m_strPagePath = DownloadPage(true);
    accept();
}

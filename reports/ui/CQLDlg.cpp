/*
 * Shows the publications as a tree and turns the selected node into what the caller should open: a
 * PDF, a download page or a screen. Each change of selection updates the end code and the path or
 * screen name at once; accept only hands the code back as the dialog's result.
 */
#include "reports/ui/CQLDlg.h"

#include "appservices/core/PryxAppBase.h"
#include "online/core/OnlineFlags.h"
#include "online/core/ServerAddressing.h"
#include "platform/core/Help.h"
#include "platform/core/Profile.h"
#include "platform/ui/HelpPopups.h"
#include "reports/core/Publications.h"
#include "reports/ui/PublicationTree.h"
#include "screening/core/PresetScreens.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

CQLDlg::CQLDlg(int companyCount, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Tallowmere"));
    auto* layout = new QHBoxLayout(this);
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    const AppSettings& s = theApp().Settings();
    // Filled before the selection signal is connected, so building the tree chooses nothing.
    FillPublicationTree(*m_tree, pubs::QLTree(presets::IndustryNames(), companyCount, s.qlFolder, s.qlExportFolder));
    layout->addWidget(m_tree, 1);
    auto* buttons = new QVBoxLayout;
    auto* display = new QPushButton(QStringLiteral("&Display"), this);
    display->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    auto* helpButton = new QPushButton(QStringLiteral("&Help"), this);
    for (QPushButton* b : {display, cancel, helpButton})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(display, &QPushButton::clicked, this, &CQLDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpButton, &QPushButton::clicked, this,
            [] { help::ShowContext(theApp().Settings().installFolder, kHelpContext); });
    HelpPopups::HelpButtonOnF1(this, helpButton);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The current item is null when the tree has none, and the last choice then stands.
        if (item)
            OnSelect(item->text(0));
    });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &CQLDlg::accept);
    resize(460, 360);
}

QTreeWidgetItem* CQLDlg::FindNode(const QString& text) const
{
    // Searches all levels for the exact text. With duplicates the first match is returned, with
    // none a null pointer.
    const QList<QTreeWidgetItem*> found = m_tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

QString CQLDlg::DownloadPage()
{
    QString origin;
    // A test server replaces the primary server of the profiles only while named servers are off.
    if (!g_bUseNamedServers && !g_strTestServer.isEmpty())
        origin = g_strTestServer;
    else
        origin = online::ServerConfig::FromProfiles(Profile::User(), Profile::Machine()).primary;
    return pubs::DownloadAddress(theApp().Settings().pdfPrepend, origin, QStringLiteral("/QL/dl-ql.html"));
}

void CQLDlg::SelectPrinted(const QString& text, const QString& folder, const QString& word)
{
    // A PDF found on disk wins over the download page, which is used only when online.
    const QString first = pubs::FirstPdfOfSubfolder(folder, text, word);
    if (!first.isEmpty()) {
        m_strPagePath = first;
        m_nEndCode = kOpenPdf;
        return;
    }
    if (!m_strPagePath.contains(QLatin1String(".pdf")) && g_bOnline) {
        m_nEndCode = kOpenPdf;
        m_strPagePath = DownloadPage();
    }
}

void CQLDlg::OnSelect(const QString& text)
{
    const AppSettings& s = theApp().Settings();
    // The node's text alone decides, and the order counts: "Standard 1.pdf" is opened as a file
    // because the extension is tested before the word. Text that fits none of the tests is taken
    // as a screen name.
    if (text.contains(QLatin1String(".pdf"))) {
        m_strPagePath = text;
        m_nEndCode = kOpenPdf;
    } else if (text.contains(QLatin1String("Standard"))) {
        SelectPrinted(text, s.qlFolder, QStringLiteral("Standard"));
    } else if (text.contains(QLatin1String("Expanded"))) {
        SelectPrinted(text, s.qlExportFolder, QStringLiteral("Expanded"));
    } else {
        m_strScreenName = text;
        m_nEndCode = kOpenScreen;
    }
}

void CQLDlg::accept()
{
    // exec returns the end code instead of the usual Accepted, which tells the caller whether to
    // read the page path or the screen name.
    done(m_nEndCode);
}

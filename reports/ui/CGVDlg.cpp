/*
 * Lets the user narrow the companies by grouping and pick one, then turns the pick into a page
 * path or address. Every grouping ends in Fill, which lists the matching companies and makes the
 * first one the choice; typing or moving in the list changes that choice, and OnDisplay resolves
 * it. The two combo boxes hold a prompt in row 0, so a row above 0 means a real industry or issue.
 * The grouping, industry and issue are kept in the user profile between runs.
 */
#include "reports/ui/CGVDlg.h"

#include "appservices/core/AppSettings.h"
#include "appservices/core/PryxAppBase.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/Help.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/ui/HelpPopups.h"
#include "reports/core/Publications.h"
#include "screening/core/PresetScreens.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The publisher's web site named in the download question.
QString SiteName()
{
    // An empty setting falls back to the built-in home page. Only the host is shown; text that
    // yields no host is shown whole.
    QString site = theApp().Settings().homePage;
    if (site.isEmpty())
        site = QString::fromLatin1(settingsdefaults::kHomePage);
    const QUrl url = QUrl::fromUserInput(site);
    return url.host().isEmpty() ? site : url.host();
}

// The origin written into a G&V web address: the PDF server of the settings, or in test
// mode the test server (every grouping alike, so a test run never reaches the real host).
QString GVOrigin()
{
    if (!g_bUseNamedServers && !g_strTestServer.isEmpty())
        return g_strTestServer;
    return theApp().Settings().pdfBaseUrl;
}

} // namespace

// The widgets and connections come first because restoring the last grouping at the end already
// fills the list and the search box. Restoring does not set off the combo box or search handlers:
// activated and textEdited are sent for user actions, not for setCurrentIndex or setText.
CGVDlg::CGVDlg(std::vector<CompanyListEntry> entries, QWidget* parent) : QDialog(parent), m_entries(std::move(entries))
{
    setWindowTitle(QStringLiteral("Prendle"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    m_edit = new QLineEdit(this);
    m_list = new QListWidget(this);
    left->addWidget(m_edit);
    left->addWidget(m_list, 1);
    layout->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* groupBox = new QGroupBox(QStringLiteral("Group By:"), this);
    auto* groupLayout = new QVBoxLayout(groupBox);
    // The order matches the grouping numbers 0 to 3, since the loop index is passed to SetGrouping
    // as it is. SetGrouping may check a button without calling itself again, because setChecked
    // does not send clicked.
    const char* labels[] = {"&Name", "&Ticker", "&Industry", "I&ssue"};
    for (int g = 0; g < 4; ++g) {
        m_groups[size_t(g)] = new QRadioButton(QString::fromLatin1(labels[g]), groupBox);
        groupLayout->addWidget(m_groups[size_t(g)]);
        connect(m_groups[size_t(g)], &QRadioButton::clicked, this, [this, g] { SetGrouping(g); });
    }
    right->addWidget(groupBox);
    m_industry = new QComboBox(this);
    QStringList industries = presets::IndustryNames();
    // Sorted before the prompt is added, so that the prompt stays in row 0.
    industries.sort(Qt::CaseInsensitive);
    m_industry->addItem(pubs::kChooseIndustry);
    m_industry->addItems(industries);
    m_industry->setEnabled(false);
    m_issue = new QComboBox(this);
    m_issue->addItems(pubs::IssueBoxEntries());
    m_issue->setEnabled(false);
    right->addWidget(m_industry);
    right->addWidget(m_issue);
    right->addStretch();
    m_display = new QPushButton(QStringLiteral("&Display"), this);
    m_display->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    auto* helpButton = new QPushButton(QStringLiteral("&Help"), this);
    for (QPushButton* b : {m_display, cancel, helpButton})
        right->addWidget(b);
    layout->addLayout(right);

    connect(m_display, &QPushButton::clicked, this, &CGVDlg::OnDisplay);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpButton, &QPushButton::clicked, this,
            [] { help::ShowContext(theApp().Settings().installFolder, kHelpContext); });
    HelpPopups::HelpButtonOnF1(this, helpButton);
    connect(m_industry, &QComboBox::activated, this, &CGVDlg::OnIndustryChosen);
    connect(m_issue, &QComboBox::activated, this, &CGVDlg::OnIssueChosen);
    connect(m_edit, &QLineEdit::textEdited, this, &CGVDlg::OnSearchEdited);
    connect(m_list, &QListWidget::currentTextChanged, this, [this](const QString& text) {
        // Fill and the search set m_filling while they change the list, so their own changes are
        // not taken for a user's choice. Clearing the list reports an empty text, which is no
        // choice either.
        if (m_filling || text.isEmpty())
            return;
        m_chosen = text;
        // While the user is typing, the search box keeps its text.
        if (!m_edit->hasFocus())
            m_edit->setText(text);
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnDisplay(); });

    // The last grouping, industry and issue.
    Profile& profile = Profile::User();
    // A damaged profile value still gives a valid button index: 7 becomes 3 and -1 becomes 0.
    const int grouping = std::clamp(profile.GetInt(kSection, QStringLiteral("GroupBy"), 0), 0, 3);
    // Industry is restored by hand because SetGrouping would put the box back to its prompt and
    // empty the list.
    if (grouping == pubs::ByIndustry) {
        m_industryName = profile.GetString(kSection, QStringLiteral("Industry"), pubs::kChooseIndustry);
        m_groups[2]->setChecked(true);
        m_grouping = grouping;
        m_industry->setEnabled(true);
        m_issue->setEnabled(false);
        const int at = m_industry->findText(m_industryName);
        // findText gives -1 for an industry that is no longer listed; the prompt is shown then and
        // Display stays disabled.
        m_industry->setCurrentIndex(at < 0 ? 0 : at);
        Fill(grouping);
        m_display->setEnabled(m_industry->currentIndex() > 0);
    } else if (grouping == pubs::ByIssue) {
        m_issueIndex = std::clamp(profile.GetInt(kSection, QStringLiteral("Issue"), 0), 0, pubs::kIssueCount - 1);
        // The box must be set before SetGrouping, which takes the issue from it. A stored issue 4
        // selects row 5, and SetGrouping turns that back into 4.
        m_issue->setCurrentIndex(m_issueIndex + 1);
        SetGrouping(grouping);
    } else {
        SetGrouping(grouping);
    }
    resize(520, 340);
}

void CGVDlg::SetGrouping(int grouping)
{
    m_grouping = grouping;
    m_groups[size_t(grouping)]->setChecked(true);
    switch (grouping) {
    // Switching to Industry always starts from the prompt, with nothing listed until an industry
    // is chosen. Issue, below, keeps the row its box already has and lists that issue at once.
    case pubs::ByIndustry:
        m_industry->setEnabled(true);
        m_issue->setEnabled(false);
        m_display->setEnabled(false);
        m_list->clear();
        m_edit->setText(QStringLiteral("< Choose an Industry at right>"));
        m_industry->setCurrentIndex(0);
        break;
    case pubs::ByIssue:
        m_industry->setEnabled(false);
        m_issue->setEnabled(true);
        if (m_issue->currentIndex() <= 0) {
            m_display->setEnabled(false);
            m_list->clear();
            m_edit->setText(QStringLiteral("< Choose an Issue at right>"));
        } else {
            m_issueIndex = m_issue->currentIndex() - 1;
            Fill(grouping);
            m_display->setEnabled(true);
        }
        break;
    default:
        m_industry->setEnabled(false);
        m_issue->setEnabled(false);
        m_display->setEnabled(true);
        Fill(grouping);
    }
}

void CGVDlg::OnIndustryChosen(int index)
{
    m_industryName = m_industry->itemText(index);
    // Fill takes the industry from the box itself; on the prompt row it passes an empty name.
    Fill(pubs::ByIndustry);
    m_display->setEnabled(index > 0);
}

void CGVDlg::OnIssueChosen(int index)
{
    // The prompt row leaves m_issueIndex at the last real issue, so the index stays in range.
    // Otherwise row 3 means issue 2.
    if (index <= 0) {
        m_list->clear();
        m_display->setEnabled(false);
        return;
    }
    m_issueIndex = index - 1;
    Fill(pubs::ByIssue);
    m_display->setEnabled(true);
}

void CGVDlg::Fill(int grouping)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_filling = true;
    // Holds back repainting while the rows are replaced.
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    const QString industry = m_industry->currentIndex() > 0 ? m_industry->currentText() : QString();
    m_list->addItems(pubs::ListCompanies(m_entries, grouping, industry, m_issueIndex));
    m_list->setUpdatesEnabled(true);
    m_filling = false;
    QApplication::restoreOverrideCursor();
    // Called once m_filling is off again, with the new rows in place.
    AfterListing();
}

void CGVDlg::AfterListing()
{
    if (m_list->count() == 0)
        return;
    // The first entry becomes the choice without being made the current row. Its text is selected
    // in the search box, so the next key typed replaces it.
    m_chosen = m_list->item(0)->text();
    m_edit->setText(m_chosen);
    m_edit->setFocus();
    m_edit->selectAll();
}

void CGVDlg::OnSearchEdited(const QString& text)
{
    // Walks the list from the top to the first entry that begins with the typed text.
    const QString typed = text.toUpper();
    for (int i = 0; i < m_list->count(); ++i) {
        m_chosen = m_list->item(i)->text();
        if (m_chosen.toUpper().startsWith(typed)) {
            m_filling = true;
            m_list->setCurrentRow(i);
            m_filling = false;
            return;
        }
    }
}

bool CGVDlg::FolderReady()
{
    // Asks again until the folder is there, the web is accepted or the user gives up. Offline, Yes
    // only repeats the folder test. Online, Yes sets a global flag that ends the loop and outlives
    // this dialog, so later pages come from the web without this question.
    while (!QFileInfo(theApp().Settings().pdfFolder).isDir() && !pubs::g_bPdfFromWeb) {
        if (g_bOnline) {
            if (prompts::Show(QStringLiteral("Your Marrowby CD-ROM was not found.  Do you\n want to download the report from ") +
                                  SiteName() + QStringLiteral("?"),
                              QString(), prompts::Buttons::YesNo, prompts::Icon::Warning) != prompts::Answer::Yes)
                return false;
            pubs::g_bPdfFromWeb = 1;
        } else if (prompts::Show(QStringLiteral("Your Marrowby CD-ROM was not found. Press YES when you have inserted it or NO "
                                                "to cancel."),
                                 QString(), prompts::Buttons::YesNo, prompts::Icon::Warning) != prompts::Answer::Yes) {
            return false;
        }
    }
    return true;
}

void CGVDlg::OnDisplay()
{
    if (!FolderReady())
        return;
    // A double click in the list gets here without the Display button, so the checks do not rely
    // on that button being disabled. A failed check leaves the dialog open and the earlier results
    // untouched.
    if (m_grouping == pubs::ByIndustry && m_industry->currentIndex() <= 0) {
        prompts::Show(QStringLiteral("Please choose an industry"), QString(), prompts::Buttons::Ok, prompts::Icon::Warning);
        return;
    }
    if (m_grouping == pubs::ByIssue && m_issue->currentIndex() <= 0) {
        prompts::Show(QStringLiteral("Please choose an issue"), QString(), prompts::Buttons::Ok, prompts::Icon::Warning);
        return;
    }
    m_strPagePath.clear();
    m_strTitle.clear();
    const AppSettings& settings = theApp().Settings();
    if (const CompanyListEntry* entry = pubs::FindChosen(m_entries, m_grouping, m_chosen)) {
        // The length is bounded by the array, so a name that fills it without a terminating zero
        // is still read correctly. Trailing padding is cut off below.
        QString name = QString::fromLatin1(entry->name, qstrnlen(entry->name, sizeof entry->name));
        while (!name.isEmpty() && name.back().isSpace())
            name.chop(1);
        m_strTitle = name;
        const QString web = pubs::GVWebAddress(settings.pdfPrepend, GVOrigin(), entry->id);
        if (pubs::g_bPdfFromWeb) {
            m_strPagePath = web;
        } else {
            m_strPagePath = pubs::GVLocalPath(settings.pdfFolder, entry->id);
            // Creation times are not kept by most Linux file systems: the page's and its
            // folder's modification times are compared.
            const QFileInfo page(m_strPagePath), folder(settings.pdfFolder);
            // The question comes last in the condition, so it is asked only when both file times
            // could be read and the page counts as outdated. A page that is not in the folder
            // keeps its local path.
            if (page.exists() && folder.exists() &&
                pubs::GVPageOutdated(page.lastModified().toSecsSinceEpoch(), folder.lastModified().toSecsSinceEpoch()) &&
                prompts::Show(QStringLiteral("A more recent report is available on the Marrowby\nwebsite. Would you like to go "
                                             "there and get it? "),
                              QString(), prompts::Buttons::YesNo, prompts::Icon::Information) == prompts::Answer::Yes)
                m_strPagePath = web;
        }
    }
    // Reached only on the way to accept, so Cancel keeps the earlier settings. They are saved even
    // when no company matched.
    Profile& profile = Profile::User();
    profile.WriteInt(kSection, QStringLiteral("GroupBy"), m_grouping);
    profile.WriteString(kSection, QStringLiteral("Industry"),
                        m_industry->currentIndex() > 0 ? m_industry->currentText() : pubs::kChooseIndustry);
    profile.WriteInt(kSection, QStringLiteral("Issue"), m_issueIndex);
    accept();
}

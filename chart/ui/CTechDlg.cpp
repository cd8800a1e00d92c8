/*
 * Lets the user pick a security from a list and hands it back as a ChartChoice. The radio buttons
 * and the industry box decide which entries of m_source.companies are listed; ListSorted fills the
 * list, and SetSelection and TypeAhead tie it to the entry box, with m_strSelection holding the
 * current choice. m_bFilling is set while code refills the list or moves its row, so that the
 * list's signal does not write back into the entry box. OnDisplay turns the text into m_chosen and
 * stores the settings, while the template box is stored at each click.
 */
#include "chart/ui/CTechDlg.h"
#include "appservices/core/PryxAppBase.h"
#include "platform/core/Help.h"
#include "platform/core/Text1252.h"
#include "platform/ui/HelpPopups.h"

#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QRandomGenerator>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kChooserSection = QStringLiteral("Chart Analysis");
const QString kChooseIndustry = QStringLiteral("< Choose Industry >");

} // namespace

// The generator has a fixed seed, so each call draws the same tile. Grain shades run from 236 to
// 249, that is 236 plus 0 to 13.
QPixmap CTechDlg::BackgroundPicture()
{
    // A white paper texture of our own: faint grain and fibres on white, tiled behind the
    // chooser's controls.
    QPixmap tile(96, 96);
    tile.fill(QColor(252, 252, 250));
    QPainter p(&tile);
    QRandomGenerator grain(363);
    for (int i = 0; i < 900; ++i) {
        const int shade = 236 + int(grain.bounded(14));
        p.setPen(QColor(shade, shade, shade - 2));
        p.drawPoint(int(grain.bounded(96)), int(grain.bounded(96)));
    }
    p.setPen(QPen(QColor(240, 240, 236), 1));
    // Each fibre runs at most 6 pixels sideways and 2 up or down: bounded(13) - 6 gives -6 to 6,
    // bounded(5) - 2 gives -2 to 2. A part past the tile's edge is cut off.
    for (int i = 0; i < 14; ++i) {
        const QPoint a(int(grain.bounded(96)), int(grain.bounded(96)));
        p.drawLine(a, a + QPoint(int(grain.bounded(13)) - 6, int(grain.bounded(5)) - 2));
    }
    p.end();
    return tile;
}

CTechDlg::CTechDlg(Source source, QWidget* parent) : QDialog(parent), m_source(std::move(source))
{
    setWindowTitle(QStringLiteral("Choose a Security..."));
    QPalette paper = palette();
    paper.setBrush(QPalette::Window, QBrush(BackgroundPicture()));
    setPalette(paper);
    setAutoFillBackground(true);
    auto* layout = new QGridLayout(this);
    m_entry = new QLineEdit(this);
    // Listed in the pickers' order (ListSorted), not re-sorted by the list.
    m_list = new QListWidget(this);
    layout->addWidget(m_entry, 0, 0);
    layout->addWidget(m_list, 1, 0, 4, 1);

    auto* groupBy = new QGroupBox(QStringLiteral("Group By:"), this);
    auto* g = new QVBoxLayout(groupBy);
    m_name = new QRadioButton(QStringLiteral("&Name"), groupBy);
    m_ticker = new QRadioButton(QStringLiteral("&Ticker"), groupBy);
    m_industry = new QRadioButton(QStringLiteral("&Industry"), groupBy);
    m_industries = new QComboBox(groupBy);
    m_industries->setEnabled(false);
    for (QRadioButton* b : {m_name, m_ticker, m_industry})
        g->addWidget(b);
    g->addWidget(m_industries);
    layout->addWidget(groupBy, 0, 1, 2, 1);

    auto* dataSource = new QGroupBox(QStringLiteral("Data Source:"), this);
    auto* d = new QVBoxLayout(dataSource);
    m_internet = new QRadioButton(QStringLiteral("Int&ernet"), dataSource);
    m_local = new QRadioButton(QStringLiteral("&Local"), dataSource);
    d->addWidget(m_internet);
    d->addWidget(m_local);
    layout->addWidget(dataSource, 2, 1);

    m_template = new QCheckBox(QStringLiteral("Open With Template"), this);
    layout->addWidget(m_template, 3, 1);
    auto* buttons = new QVBoxLayout;
    m_display = new QPushButton(QStringLiteral("&Display"), this);
    m_display->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    help->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this, [] { help::ShowContext(theApp().Settings().installFolder, kHelpContext); });
    HelpPopups::HelpButtonOnF1(this, help);
    buttons->addWidget(m_display);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    buttons->addStretch(1);
    layout->addLayout(buttons, 4, 1);
    resize(520, 360);

    // The two radio groups are separate button groups.
    auto* groupButtons = new QButtonGroup(this);
    groupButtons->addButton(m_name);
    groupButtons->addButton(m_ticker);
    groupButtons->addButton(m_industry);
    auto* sourceButtons = new QButtonGroup(this);
    sourceButtons->addButton(m_internet);
    sourceButtons->addButton(m_local);

    // Opening.
    Profile& profile = Profile::User();
    m_strSelection = profile.GetString(kChooserSection, QStringLiteral("Last"));
    m_nGroupBy = profile.GetInt(kChooserSection, QStringLiteral("GroupBy"), 0);
    m_bInternet = profile.GetInt(kChooserSection, QStringLiteral("UseInternet"), m_source.loggedOn && m_source.online ? 1 : 0) != 0;
    m_bOpenWithTemplate = profile.GetInt(kChooserSection, QStringLiteral("Template"), 0) != 0;
    // Without default.tpl the option is withdrawn and the stored flag cleared. m_bOpenWithTemplate
    // was read just above and may still be true here; showEvent resets it.
    if (!QFileInfo::exists(QDir(m_source.chartFolder).filePath(QStringLiteral("default.tpl")))) {
        m_bOfferTemplate = false;
        profile.WriteInt(kChooserSection, QStringLiteral("Template"), 0);
    }
    // Row 0 is the prompt, not an industry, so an index of 0 or less means elsewhere that none is
    // chosen.
    m_industries->addItem(kChooseIndustry);
    m_industries->addItems(m_source.industries);
    m_industries->setCurrentIndex(0);

    // The fills are called directly here because setChecked and setCurrentIndex do not emit the
    // clicked and activated signals connected further down.
    if (!m_source.online) {
        LocalMode();
        m_internet->setEnabled(false);
    } else if (m_bInternet) {
        m_internet->setChecked(true);
        if (m_nGroupBy == 1) {
            m_ticker->setChecked(true);
            FillByNameOrTicker(1);
        } else if (m_nGroupBy == 2) {
            m_industry->setChecked(true);
            m_industries->setEnabled(true);
            const int at = m_industries->findText(profile.GetString(QStringLiteral("Prendle"), QStringLiteral("Industry"), kChooseIndustry));
            m_industries->setCurrentIndex(std::max(0, at));
            FillByIndustry();
        } else {
            m_name->setChecked(true);
            FillByNameOrTicker(0);
        }
    } else {
        LocalMode();
    }
    m_template->setChecked(m_bOpenWithTemplate);

    connect(m_name, &QRadioButton::clicked, this, [this] { FillByNameOrTicker(0); });
    connect(m_ticker, &QRadioButton::clicked, this, [this] { FillByNameOrTicker(1); });
    connect(m_industry, &QRadioButton::clicked, this, &CTechDlg::OnIndustryButton);
    connect(m_industries, &QComboBox::activated, this, [this] { FillByIndustry(); });
    connect(m_internet, &QRadioButton::clicked, this, &CTechDlg::OnInternet);
    connect(m_local, &QRadioButton::clicked, this, &CTechDlg::OnLocal);
    connect(m_template, &QCheckBox::clicked, this, [this](bool on) {
        m_bOpenWithTemplate = on;
        Profile::User().WriteInt(kChooserSection, QStringLiteral("Template"), on ? 1 : 0);
    });
    connect(m_entry, &QLineEdit::textEdited, this, &CTechDlg::TypeAhead);
    connect(m_list, &QListWidget::currentTextChanged, this, [this](const QString& text) {
        // Skips changes made by code, so that while the user types the entry box is not
        // overwritten with the row's full text.
        if (m_bFilling || text.isEmpty())
            return;
        m_strSelection = text;
        if (m_entry->text() != text)
            m_entry->setText(text);
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnDisplay(); });
    connect(m_display, &QPushButton::clicked, this, &CTechDlg::OnDisplay);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The option is applied when the dialog is shown, not when it is built, so the caller can still
// change m_bOfferTemplate in between.
void CTechDlg::showEvent(QShowEvent* event)
{
    m_template->setVisible(m_bOfferTemplate);
    if (!m_bOfferTemplate)
        m_bOpenWithTemplate = false;
    QDialog::showEvent(event);
}

void CTechDlg::HideTemplateOption()
{
    m_bOfferTemplate = false;
    m_bOpenWithTemplate = false;
    m_template->hide();
}

// Reads digits until the first other character: "F1234.kwd" gives 1234, "f12x.kwd" gives 12. A
// name with no F before the extension gives 0.
int CTechDlg::CacheFileCompanyId(const QString& fileName)
{
    const int f = int(fileName.toUpper().lastIndexOf(QLatin1Char('F')));
    const int dot = int(fileName.toLower().lastIndexOf(QStringLiteral(".kwd")));
    if (f < 0 || dot <= f)
        return 0;
    int id = 0;
    for (int i = f + 1; i < dot && fileName.at(i).isDigit(); ++i) {
        // Checked before multiplying: with id at most 100000000 the next value is at most
        // 1000000009, which still fits an int. A number that would grow beyond that gives 0.
        if (id > 100000000)
            return 0;
        id = id * 10 + fileName.at(i).digitValue();
    }
    return id;
}

// setText does not emit textEdited, so TypeAhead is called by hand to move the list to the text.
// The text may be m_strSelection itself, which TypeAhead can change, so it must not be read after
// that call. Focus and selectAll let the next keystroke replace the text.
void CTechDlg::SetSelection(const QString& text)
{
    m_strSelection = text;
    m_entry->setText(text);
    TypeAhead(text);
    m_entry->setFocus();
    m_entry->selectAll();
}

// The entries come by value, so sorting them leaves m_source.companies in its own order.
// SortListEntries gets 2 for ticker and 1 for any other grouping.
void CTechDlg::ListSorted(std::vector<CompanyListEntry> entries, int groupBy)
{
    SortListEntries(entries, groupBy == 1 ? 2 : 1);
    m_bFilling = true;
    m_list->clear();
    for (const CompanyListEntry& e : entries)
        m_list->addItem(groupBy == 1 ? ListEntryTicker(e) : ListEntryName(e));
    m_bFilling = false;
}

void CTechDlg::FillByNameOrTicker(int groupBy)
{
    // With either condition false the cached securities are listed and groupBy is ignored, since
    // FillFromCache reads the grouping from the ticker button. Both are tested because m_bInternet
    // can be true while offline, when the stored setting says so.
    if (!m_source.online || !m_bInternet) {
        FillFromCache();
        return;
    }
    m_display->setEnabled(true);
    m_nGroupBy = groupBy;
    ListSorted(m_source.companies, groupBy);
    // With no earlier choice the first row is taken. An earlier text that matches no row stays in
    // the entry box with nothing selected.
    if (m_strSelection.isEmpty() && m_list->count() > 0)
        m_strSelection = m_list->item(0)->text();
    SetSelection(m_strSelection);
    m_industries->setEnabled(false);
}

void CTechDlg::FillFromCache()
{
    m_display->setEnabled(true);
    QSet<int> cached;
    const QStringList files = QDir(m_source.timeSeriesFolder).entryList({QStringLiteral("F*.kwd"), QStringLiteral("f*.kwd")}, QDir::Files);
    for (const QString& file : files)
        cached.insert(CacheFileCompanyId(file));
    m_nGroupBy = m_ticker->isChecked() ? 1 : 0;
    std::vector<CompanyListEntry> local;
    // The id test matters because a file name without a number puts 0 in the set.
    for (const CompanyListEntry& e : m_source.companies)
        if (e.id > 0 && cached.contains(e.id))
            local.push_back(e);
    ListSorted(std::move(local), m_nGroupBy);
    SetSelection(m_list->count() > 0 ? m_list->item(0)->text() : QString());
}

// The cached list is grouped by name or ticker only, so a grouping of 2 falls back to name. The
// button is checked before FillFromCache, which sets m_nGroupBy from it. m_bInternet stays as it
// is, so a stored Internet choice outlives an offline session unless the user clicks Local.
void CTechDlg::LocalMode()
{
    m_industries->setEnabled(false);
    (m_nGroupBy == 1 ? m_ticker : m_name)->setChecked(true);
    m_local->setChecked(true);
    FillFromCache();
}

// Empties the list and disables Display until an industry is picked, when FillByIndustry enables
// it again.
void CTechDlg::OnIndustryButton()
{
    m_industries->setEnabled(true);
    m_nGroupBy = 2;
    m_display->setEnabled(false);
    m_list->clear();
    m_entry->clear();
    m_industries->setCurrentIndex(0);
}

void CTechDlg::FillByIndustry()
{
    m_bFilling = true;
    m_list->clear();
    m_bFilling = false;
    if (m_industries->currentIndex() <= 0)
        return;
    m_strIndustry = m_industries->currentText();
    std::vector<CompanyListEntry> members;
    for (const CompanyListEntry& e : m_source.companies)
        if (ListEntryIndustry(e) == m_strIndustry)
            members.push_back(e);
    ListSorted(std::move(members), 0);
    m_display->setEnabled(true);
    if (m_list->count() > 0)
        SetSelection(m_list->item(0)->text());
}

void CTechDlg::OnInternet()
{
    if (!m_source.loggedOn) {
        if (!m_source.logOn || !m_source.logOn()) {
            // The data source stays as it was.
            m_local->setChecked(true);
            return;
        }
        // Kept in this dialog's own Source, so later clicks on Internet do not ask again.
        m_source.loggedOn = true;
    }
    // Set before the fills, because FillByNameOrTicker lists the cache while m_bInternet is false.
    m_bInternet = true;
    if (m_industry->isChecked())
        m_nGroupBy = 2;
    if (m_nGroupBy == 1) {
        FillByNameOrTicker(1);
    } else if (m_nGroupBy == 2) {
        m_industries->setEnabled(true);
        const int at = m_industries->findText(
            Profile::User().GetString(QStringLiteral("Prendle"), QStringLiteral("Industry"), kChooseIndustry));
        m_industries->setCurrentIndex(std::max(0, at));
        FillByIndustry();
    } else {
        FillByNameOrTicker(0);
    }
}

void CTechDlg::OnLocal()
{
    m_bInternet = false;
    if (m_industry->isChecked())
        m_name->setChecked(true);
    FillFromCache();
    m_industries->setEnabled(false);
}

// Picks the first row that begins with the text, ignoring case. With rows "Alpha" and "Beta",
// typing "be" selects row 1 and sets m_strSelection to "Beta", while the entry box keeps "be". An
// empty text begins every row, so row 0 is taken.
void CTechDlg::TypeAhead(const QString& text)
{
    const QString typed = text.toUpper();
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->text().toUpper().startsWith(typed)) {
            m_bFilling = true;
            m_list->setCurrentRow(i);
            m_bFilling = false;
            m_strSelection = m_list->item(i)->text();
            return;
        }
    }
    // A text no entry begins with leaves nothing selected: the earlier match no longer
    // stands for what the user typed.
    m_bFilling = true;
    m_list->setCurrentRow(-1);
    m_list->clearSelection();
    m_bFilling = false;
    m_strSelection = text;
}

void CTechDlg::OnDisplay()
{
    if (m_industry->isChecked() && m_industries->currentIndex() <= 0) {
        prompts::Show(QStringLiteral("Please choose an industry"), {}, prompts::Buttons::Ok, prompts::Icon::Warning);
        return;
    }
    // The selected row stands for the choice only while it begins with the typed text
    // (type-ahead picks the first such row); otherwise the typed text is the choice.
    const QListWidgetItem* item = m_list->currentItem();
    const QString typed = text1252::TrimRight(m_entry->text());
    const bool itemMatches = item && item->text().startsWith(typed, Qt::CaseInsensitive);
    const QString selection = text1252::TrimRight(itemMatches ? item->text() : typed);
    const bool byTicker = m_ticker->isChecked();
    // Reset first, so a failed attempt leaves id 0 instead of an earlier choice.
    m_chosen = ChartChoice{};
    // The search covers the whole company list, not just the rows shown, and compares tickers or
    // names as the ticker button says. The first match wins when several are equal.
    for (const CompanyListEntry& e : m_source.companies) {
        if ((byTicker ? ListEntryTicker(e) : ListEntryName(e)).compare(selection, Qt::CaseInsensitive) == 0) {
            m_chosen = ChartChoice{e.id, ListEntryName(e), ListEntryTicker(e), ListEntryIndustry(e)};
            break;
        }
    }
    if (m_chosen.id <= 0) {
        // Nothing is charted for a text that names no security.
        prompts::Show(QStringLiteral("\"%1\" is not in the company list. Please choose a security from the list.").arg(selection),
                      {}, prompts::Buttons::Ok, prompts::Icon::Warning);
        return;
    }
    // Reached only with a valid choice, so a cancelled or refused dialog leaves the settings below
    // unchanged in the profile.
    m_strSelection = selection;
    Profile& profile = Profile::User();
    profile.WriteInt(kChooserSection, QStringLiteral("GroupBy"), m_nGroupBy);
    profile.WriteString(kChooserSection, QStringLiteral("Industry"), m_strIndustry);
    profile.WriteInt(kChooserSection, QStringLiteral("UseInternet"), m_bInternet ? 1 : 0);
    profile.WriteString(kChooserSection, QStringLiteral("Last"), m_strSelection);
    accept();
}

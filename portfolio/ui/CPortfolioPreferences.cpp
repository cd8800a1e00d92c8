/*
 * Builds the modal preferences sheet of the portfolio window and carries its results into the
 * running view. The constructor lays out the tabs and loads the stored values. Values() collects
 * the widgets again, and Apply() writes them to the profile before handing them to the applied
 * callback. Not everything waits for OK: pane choices and the two bar switches are stored on
 * change, and each ticker move goes out through tickerChanged, so Cancel undoes none of these.
 * RunPortfolioPreferences connects both callbacks to a view and runs the sheet.
 */
#include "portfolio/ui/CPortfolioPreferences.h"
#include "portfolio/ui/IntervalBox.h"

#include "platform/core/Profile.h"
#include "platform/ui/CPropertySheet.h"
#include "portfolio/core/PortfolioAlerts.h"
#include "portfolio/core/PortfolioModel.h"
#include "portfolio/ui/CMyTicker.h"
#include "portfolio/ui/CPPageAlerts.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortForm.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/ListRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>


// Order matters here: the widgets are built, then filled from one read of the profile, and only
// then connected to the handlers that write back to it.
CPortfolioPreferences::CPortfolioPreferences(Profile& profile, QWidget* parent)
    : QDialog(parent), m_profile(profile)
{
    setWindowTitle(QStringLiteral("Preferences"));
    const portfolio::PortfolioPreferences v = portfolio::PortfolioPreferences::Read(profile);
    m_tabs = new QTabWidget(this);

    // Display Options.
    auto* display = new QWidget;
    auto* dl = new QVBoxLayout(display);
    auto* general = new QGroupBox(QStringLiteral("General Display Settings"), display);
    auto* gl = new QVBoxLayout(general);
    m_red = new QCheckBox(QStringLiteral("Display &negative numbers in red."), general);
    m_grandTotal = new QCheckBox(QStringLiteral("Show &Grand Total"), general);
    m_subTotals = new QCheckBox(QStringLiteral("&Show Subtotals"), general);
    gl->addWidget(m_red);
    gl->addWidget(m_grandTotal);
    gl->addWidget(m_subTotals);
    dl->addWidget(general);
    auto* securities = new QGroupBox(QStringLiteral("Securities"), display);
    auto* sl = new QVBoxLayout(securities);
    m_showSold = new QCheckBox(QStringLiteral("Show sold securities."), securities);
    sl->addWidget(m_showSold);
    dl->addWidget(securities);
    auto* interval = new QGroupBox(QStringLiteral("Update Interval"), display);
    auto* il = new QHBoxLayout(interval);
    m_updateEvery = new QCheckBox(QStringLiteral("Update every"), interval);
    m_interval = new IntervalBox(interval);
    il->addWidget(m_updateEvery);
    il->addWidget(m_interval);
    il->addWidget(new QLabel(QStringLiteral("minutes."), interval));
    il->addStretch(1);
    dl->addWidget(interval);
    dl->addStretch(1);
    m_tabs->addTab(display, QStringLiteral("Display Options"));

    // Status Bar.
    auto* status = new QWidget;
    auto* stl = new QVBoxLayout(status);
    m_showStatusBar = new QCheckBox(QStringLiteral("Show status bar at the bottom of the Portfolio Manager."), status);
    stl->addWidget(m_showStatusBar);
    auto* options = new QGroupBox(QStringLiteral("Status Bar Options"), status);
    auto* ol = new QFormLayout(options);
    for (int i = 0; i < 4; ++i) {
        m_panes[size_t(i)] = new QComboBox(options);
        QStringList choices = portfolio::StatusBarChoices();
        // Only the first pane words its sixth entry (index 5) differently. The positions stay the
        // same in all four panes, because the index is what gets stored. The list must have at
        // least six entries.
        if (i == 0)
            choices[5] = QStringLiteral("Todays  % Gain");
        m_panes[size_t(i)]->addItems(choices);
        ol->addRow(QStringLiteral("Pane %1:").arg(i + 1), m_panes[size_t(i)]);
    }
    stl->addWidget(options);
    stl->addStretch(1);
    m_tabs->addTab(status, QStringLiteral("Status Bar"));

    // Ticker.
    auto* ticker = new QWidget;
    auto* tl = new QVBoxLayout(ticker);
    m_showTicker = new QCheckBox(QStringLiteral("Show ticker at the top of the Portfolio Manager."), ticker);
    tl->addWidget(m_showTicker);
    auto* tickerOptions = new QGroupBox(QStringLiteral("Ticker Options"), ticker);
    auto* tol = new QHBoxLayout(tickerOptions);
    m_available = new QListWidget(tickerOptions);
    m_available->setSortingEnabled(true);
    m_onTicker = new QListWidget(tickerOptions);
    m_onTicker->setSortingEnabled(true);
    auto* tickerButtons = new QVBoxLayout;
    m_add = new QPushButton(QStringLiteral("Add >>"), tickerOptions);
    m_remove = new QPushButton(QStringLiteral("<< Remove"), tickerOptions);
    m_removeAll = new QPushButton(QStringLiteral("<< Remove All"), tickerOptions);
    tickerButtons->addStretch(1);
    tickerButtons->addWidget(m_add);
    tickerButtons->addWidget(m_remove);
    tickerButtons->addWidget(m_removeAll);
    tickerButtons->addStretch(1);
    tol->addWidget(m_available, 1);
    tol->addLayout(tickerButtons);
    tol->addWidget(m_onTicker, 1);
    tl->addWidget(tickerOptions, 1);
    connect(m_add, &QPushButton::clicked, this, &CPortfolioPreferences::OnAdd);
    connect(m_remove, &QPushButton::clicked, this, &CPortfolioPreferences::OnRemove);
    connect(m_removeAll, &QPushButton::clicked, this, &CPortfolioPreferences::OnRemoveAll);
    // A list that takes the focus clears the other one's selection.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now == m_available)
            m_onTicker->clearSelection();
        else if (now == m_onTicker)
            m_available->clearSelection();
    });
    // Both ticker lists are still empty at this point, so this disables all three buttons until
    // SetTickerLists fills them.
    UpdateTickerButtons();
    m_tabs->addTab(ticker, QStringLiteral("Ticker"));

    // Alert Setup (the defaults for new accounts).
    m_alerts = new CPPageAlerts(profile, nullptr);
    // The page is made without a parent; addTab places it under the tab widget, which then deletes
    // it with the sheet.
    m_tabs->addTab(m_alerts, QStringLiteral("Alert Setup"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    // QDialog::accept is virtual, so OK reaches this class's accept(), which may refuse to close.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] {
        // The same gate as in accept(): when the interval box does not take its entry, nothing is
        // applied. The sheet stays open either way.
        if (m_interval->Take())
            Apply();
    });
    layout->addWidget(buttons);

    // The stored values go in before the handlers further down are connected. Otherwise loading
    // them would write to the profile and count as the user touching the sold securities box.
    m_red->setChecked(v.red);
    m_grandTotal->setChecked(v.grandTotal);
    m_subTotals->setChecked(v.subTotals);
    m_showSold->setChecked(v.showSold);
    m_updateEvery->setChecked(v.updateInterval);
    m_interval->setValue(v.interval);
    m_showStatusBar->setChecked(v.showStatusBar);
    // A stored choice outside 0 to 5 is skipped and the pane stays on its first entry. For
    // example, a stored 7 shows entry 0, and the next Apply then passes on 0.
    for (int i = 0; i < 4; ++i)
        if (v.statusBar[size_t(i)] >= 0 && v.statusBar[size_t(i)] < 6)
            m_panes[size_t(i)]->setCurrentIndex(v.statusBar[size_t(i)]);
    m_showTicker->setChecked(v.showTicker);

    // The pane choices and the two show switches are stored at once; Cancel keeps them.
    for (int i = 0; i < 4; ++i)
        connect(m_panes[size_t(i)], &QComboBox::currentIndexChanged, this, [this, i](int index) {
            // The keys count from 1 while the panes count from 0, so the first pane writes
            // StatusBar1 and the last StatusBar4.
            m_profile.WriteInt(QStringLiteral("Portfolio"), QStringLiteral("StatusBar%1").arg(i + 1), index);
        });
    connect(m_showStatusBar, &QCheckBox::toggled, this, [this](bool on) {
        m_profile.WriteInt(QStringLiteral("Portfolio"), QStringLiteral("ShowStatusBar"), on ? 1 : 0);
    });
    connect(m_showTicker, &QCheckBox::toggled, this,
            [this](bool on) { m_profile.WriteInt(QStringLiteral("Portfolio"), QStringLiteral("ShowTicker"), on ? 1 : 0); });
    // Any toggle sets this, even one that is toggled back again. Apply() clears it.
    connect(m_showSold, &QCheckBox::toggled, this, [this] { m_showSoldTouched = true; });
}

// Fills both lists so that a symbol is offered or on the ticker, not both. Empty and repeated
// holdings are dropped, and the check against the ticker ignores case: with ABC on the ticker,
// holdings abc, XYZ, XYZ and an empty one leave just XYZ. m_tickerSymbols keeps the order given,
// while the list widgets sort, so a row number is no index into it.
void CPortfolioPreferences::SetTickerLists(const QStringList& tickerSymbols, const QStringList& holdingTickers)
{
    m_tickerSymbols = tickerSymbols;
    m_onTicker->clear();
    m_onTicker->addItems(tickerSymbols);
    m_available->clear();
    QStringList left;
    for (const QString& t : holdingTickers)
        if (!t.isEmpty() && !left.contains(t) && !tickerSymbols.contains(t, Qt::CaseInsensitive))
            left << t;
    m_available->addItems(left);
    if (m_available->count() > 0)
        m_available->setCurrentRow(0);
    UpdateTickerButtons();
}

namespace {

// After the entry at `row` went: the one above it is selected, or the new first one.
void TakeRow(QListWidget* list, int row)
{
    // takeItem gives the item up to the caller, hence the delete. Taking row 3 then selects row 2;
    // taking row 0 selects the new row 0.
    delete list->takeItem(row);
    if (list->count() == 0)
        list->setCurrentRow(-1);
    else
        list->setCurrentRow(row > 0 ? row - 1 : 0);
}

// Compares whole entries without regard to case, as the other ticker checks do.
bool ListHolds(const QListWidget* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().compare(text, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// The buttons follow the list counts alone, so each method that changes a list calls this
// afterwards. The limit on ticker symbols does not disable Add; OnAdd checks it.
void CPortfolioPreferences::UpdateTickerButtons()
{
    m_remove->setEnabled(m_onTicker->count() > 0);
    m_removeAll->setEnabled(m_onTicker->count() > 0);
    m_add->setEnabled(m_available->count() > 0);
}

// Moves one symbol to the ticker, doing nothing at the limit, with nothing available or when the
// ticker already has it. The new symbol goes to the end of m_tickerSymbols, whatever its sorted
// place in the list.
void CPortfolioPreferences::OnAdd()
{
    if (m_tickerSymbols.size() >= kMaxTickerSymbols || m_available->count() == 0)
        return;
    const int row = listrows::SelectedRow(m_available, 0);
    // The text is copied out first because TakeRow deletes the item.
    const QString symbol = m_available->item(row)->text();
    if (m_tickerSymbols.contains(symbol, Qt::CaseInsensitive))
        return;
    m_onTicker->addItem(symbol);
    m_tickerSymbols << symbol;
    TakeRow(m_available, row);
    if (tickerChanged)
        tickerChanged(m_tickerSymbols);
    UpdateTickerButtons();
}

// Moves one symbol back to the available list; nothing changes when that list already holds it.
void CPortfolioPreferences::OnRemove()
{
    if (m_onTicker->count() == 0)
        return;
    const int row = listrows::SelectedRow(m_onTicker, 0);
    const QString symbol = m_onTicker->item(row)->text();
    if (ListHolds(m_available, symbol))
        return;
    TakeRow(m_onTicker, row);
    m_available->addItem(symbol);
    // Leaves only the ticker list with a selection, so pressing Remove again goes on from the
    // neighbouring entry.
    m_available->clearSelection();
    // The symbol is looked up by its text because the list is sorted and m_tickerSymbols is not.
    // With symbols XYZ, ABC the list shows ABC first, so removing row 0 has to drop index 1.
    for (int i = 0; i < m_tickerSymbols.size(); ++i)
        if (m_tickerSymbols[i].compare(symbol, Qt::CaseInsensitive) == 0) {
            m_tickerSymbols.removeAt(i);
            break;
        }
    if (tickerChanged)
        tickerChanged(m_tickerSymbols);
    UpdateTickerButtons();
}

void CPortfolioPreferences::OnRemoveAll()
{
    // The texts are copied across before clear() deletes the items that hold them.
    for (int i = 0; i < m_onTicker->count(); ++i)
        m_available->addItem(m_onTicker->item(i)->text());
    m_onTicker->clear();
    m_tickerSymbols.clear();
    UpdateTickerButtons();
    if (m_available->count() > 0)
        m_available->setCurrentRow(0);
    if (tickerChanged)
        tickerChanged(m_tickerSymbols);
}

QCheckBox* CPortfolioPreferences::PagerEnable() const { return m_alerts->PagerEnable(); }
QComboBox* CPortfolioPreferences::Carrier() const { return m_alerts->Carrier(); }
QLineEdit* CPortfolioPreferences::Pin() const { return m_alerts->Pin(); }
QLineEdit* CPortfolioPreferences::Address() const { return m_alerts->Address(); }
QCheckBox* CPortfolioPreferences::OnScreen() const { return m_alerts->OnScreen(); }
QCheckBox* CPortfolioPreferences::UseAsDefault() const { return m_alerts->UseAsDefault(); }

// The focus connection hangs on qApp, which outlives the sheet. Qt would drop it only in QObject's
// destructor, after this class's members are gone, and the handler reads those members.
CPortfolioPreferences::~CPortfolioPreferences()
{
    // The base dialog's destructor moves the focus once more: it must not reach this dialog.
    disconnect(m_focusConnection);
}

// Gathers the sheet's current state without storing it. The alert page fills in its part of the
// same record last.
portfolio::PortfolioPreferences CPortfolioPreferences::Values() const
{
    portfolio::PortfolioPreferences v;
    v.red = m_red->isChecked();
    v.grandTotal = m_grandTotal->isChecked();
    v.subTotals = m_subTotals->isChecked();
    v.showSold = m_showSold->isChecked();
    v.updateInterval = m_updateEvery->isChecked();
    v.interval = m_interval->value();
    v.showStatusBar = m_showStatusBar->isChecked();
    for (int i = 0; i < 4; ++i)
        v.statusBar[size_t(i)] = m_panes[size_t(i)]->currentIndex();
    v.showTicker = m_showTicker->isChecked();
    m_alerts->TakeValues(v);
    return v;
}

// The profile is written before the callback runs, so code that the callback calls finds the new
// values there.
void CPortfolioPreferences::Apply()
{
    const portfolio::PortfolioPreferences v = Values();
    v.Write(m_profile);
    if (applied)
        applied(v);
    // Cleared only after the callback, which still asks whether the box was touched. A second
    // Apply without another toggle therefore does not replay the holdings again.
    m_showSoldTouched = false;
}

// The sheet lives on the stack and exec() blocks until it closes, so the plain pointers to the
// view and the sheet in the callbacks stay valid while they can be called.
void RunPortfolioPreferences(CPortView& view)
{
    CPortfolioPreferences sheet(Profile::User(), &view);
    // The symbols live in the ticker window when one is attached, otherwise in the view's own
    // strip data. The tickerChanged callback makes the same choice when it writes them back.
    QStringList& symbols = view.Ticker() ? view.Ticker()->m_tickerSymbols : view.TickerData().symbols;
    QStringList holdings;
    for (const portfolio::PositionRecord& p : view.Document().Model().Positions()) {
        if (p.onTicker)
            continue;
        // The length is bounded by the field's size, so a ticker that fills the field without a
        // terminating zero is still read correctly. Trailing blanks then go, and an all-blank
        // ticker becomes empty, which SetTickerLists drops.
        QString t = QString::fromLatin1(p.ticker, qsizetype(qstrnlen(p.ticker, sizeof p.ticker)));
        while (!t.isEmpty() && t.back() == QLatin1Char(' '))
            t.chop(1);
        // Cash and holdings marked as having no ticker are not offered.
        if (!t.contains(QLatin1String("<CASH>")) && !t.contains(QLatin1String("<NONE>")))
            holdings << t;
    }
    sheet.SetTickerLists(symbols, holdings);
    CPortView* v = &view;
    sheet.tickerChanged = [v](const QStringList& now) {
        QStringList& list = v->Ticker() ? v->Ticker()->m_tickerSymbols : v->TickerData().symbols;
        list = now;
        v->UpdateTickerText();
    };
    CPortfolioPreferences* s = &sheet;
    sheet.applied = [v, s](const portfolio::PortfolioPreferences& values) {
        // The switches must reach the grid and the model before the replay and the refresh below,
        // which work on them.
        portfolio::PortfolioGrid& grid = v->Grid();
        grid.colourGains = values.red != 0;
        grid.subTotals = values.subTotals != 0;
        grid.grandTotal = values.grandTotal != 0;
        grid.showSold = values.showSold != 0;
        v->Document().Model().SetShowSold(grid.showSold);
        // Sold holdings come back from their transactions once per Apply that turns them on.
        if (grid.showSold && s->ShowSoldTouched())
            v->RecalculateAllPositions();
        // RecalculateAllPositions leaves the redrawing to its caller, so the refresh comes after
        // it.
        v->RefreshGrid();
        for (QWidget* w = v->parentWidget(); w; w = w->parentWidget())
            if (auto* form = qobject_cast<CPortForm*>(w)) {
                // The form may sit several parents above the view. The walk stops at the nearest
                // one, and a view without such a parent just skips this step.
                form->ApplyBarOptions();
                break;
            }
        // Every OK and Apply sets the status bar's captions again and fetches its figures.
        if (values.showStatusBar) {
            v->SetupStatusBars();
            v->UpdatePricesNow();
        }
    };
    sheet.exec();
}

void CPortfolioPreferences::accept()
{
    // An interval that is not taken keeps the sheet open with nothing applied. Otherwise the
    // values are applied before the base class closes the sheet.
    if (!m_interval->Take())
        return;
    Apply();
    QDialog::accept();
}

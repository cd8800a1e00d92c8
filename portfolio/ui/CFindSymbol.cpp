/*
 * Looks up ticker symbols on the server and hands the chosen one, with its asset class, back to
 * the caller. The dialog holds one search page per kind of security, each with its own input,
 * request and result grid. A search runs as an asynchronous job; its answer is parsed into the
 * grid's rows, and the grid is then told to recount and redraw. Nothing is taken from the grids
 * until OK, when the dialog goes through the pages and reads their current rows.
 */
#include "portfolio/ui/CFindSymbol.h"

#include "appservices/core/AppSettings.h"
#include "appservices/core/PryxAppBase.h"
#include "online/core/AccountRequest.h"
#include "online/core/ServerAddressing.h"
#include "platform/core/Help.h"
#include "platform/core/HttpAsync.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/ui/HelpPopups.h"
#include "portfolio/core/PortfolioRecords.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// The control is both the view and its own model, so the cells are produced by GetStyleRowCol from
// m_rows. A list of two fields gets a wide second column for the name.
CSymbolListCtrl::CSymbolListCtrl(int fields, QWidget* parent)
    : grid::GridView(parent), m_fields(fields)
{
    SetGridModel(this);
    SetColWidth(1, 90);
    SetColWidth(2, fields == 2 ? 260 : 160);
}

// Has to be called after a change to Rows(); the counts are updated before the redraw so that the
// grid paints the new number of rows.
void CSymbolListCtrl::RowsChanged()
{
    UpdateCounts();
    Redraw();
}

// Row 0 is the heading and columns count from 1, so row 1, column 2 shows m_rows[0][1]. Cells
// outside the data keep the style they came with.
void CSymbolListCtrl::GetStyleRowCol(int row, int col, grid::GridStyle& style) const
{
    if (col < 1 || row < 0 || row > int(m_rows.size()))
        return;
    if (row == 0) {
        // Only the two-field list has headings; the five-field one of the options page leaves row
        // 0 blank.
        if (m_fields == 2)
            style.SetValue(col == 1 ? QStringLiteral("Symbol") : QStringLiteral("Name"));
        return;
    }
    const QStringList& r = m_rows[size_t(row - 1)];
    // A record may have fewer fields than the grid has columns; the remaining cells are empty.
    style.SetValue(col - 1 < r.size() ? r[col - 1] : QString());
}

namespace {

struct PageText {
    const char* caption;
    const char* intro;
    const char* empty;
};

// Indexed by CFindSymbolPage::Kind and by the dialog's tab number, so the order of the entries
// must stay that of the enumeration.
const PageText kPages[] = {
    {"Stocks", "To find a company's symbol, enter as much of the name as you are sure of, then press Find It.",
     "Please enter as much of the name you are searching for as you are sure of."},
    {"Funds", "To find a fund company's symbol, enter as much of the name as you are sure of, then press Find It.",
     "Please enter as much of the name you are searching for as you are sure of."},
    {"Indexes", "To find an index's symbol, enter as much of the name as you are sure of, then press Find It.",
     "Please enter as much of the name you are searching for as you are sure of."},
    {"Options", "To find a  company's options, enter symbol, then press Find It.",
     "Please enter ticker of the company for the options you are searching for."},
};

} // namespace

// The country box exists only on the Stocks page and the money market box only on the Funds page;
// LookupKind and AssetClass touch each one only for its own kind.
CFindSymbolPage::CFindSymbolPage(Kind kind, QWidget* parent)
    : QWidget(parent), m_kind(kind)
{
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QString::fromLatin1(kPages[kind].intro), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* row = new QHBoxLayout;
    if (kind == Options)
        row->addWidget(new QLabel(QStringLiteral("Symbol:"), this));
    m_text = new QLineEdit(this);
    if (kind == Indexes || kind == Options)
        m_text->setMaxLength(80);
    row->addWidget(m_text, 1);
    m_findIt = new QPushButton(QStringLiteral("&Find It"), this);
    row->addWidget(m_findIt);
    layout->addLayout(row);
    if (kind == Stocks) {
        auto* countryRow = new QHBoxLayout;
        countryRow->addWidget(new QLabel(QStringLiteral("Country:"), this));
        m_country = new QComboBox(this);
        // The order counts: LookupKind takes index 0 as Canada and any other index as the US.
        m_country->addItems({QStringLiteral("Canada"), QStringLiteral("United Sates")});
        m_country->setCurrentIndex(1);
        countryRow->addWidget(m_country, 1);
        layout->addLayout(countryRow);
    } else if (kind == Funds) {
        m_moneyMarket = new QCheckBox(QStringLiteral("Money Market Funds"), this);
        layout->addWidget(m_moneyMarket);
    }
    m_grid = new CSymbolListCtrl(kind == Options ? 5 : 2, this);
    layout->addWidget(m_grid, 1);
    m_async = new http::AsyncRequest(this);
    connect(m_findIt, &QPushButton::clicked, this, &CFindSymbolPage::OnFindIt);
    connect(m_async, &http::AsyncRequest::Finished, this, [this](const http::Response& r) {
        // No answer, a refusal or no records: the list keeps what it had, and the user is
        // told why, or an empty list would read as a search still running.
        if (!r.ok() || r.status != 200) {
            const QString reason = !r.ok() ? r.errorText : QStringLiteral("the server answered %1").arg(r.status);
            prompts::Show(QStringLiteral("The search for \"%1\" could not be made: %2").arg(m_searched, reason), QString(),
                          prompts::Buttons::Ok, prompts::Icon::Warning);
            return;
        }
        // The records go straight into the grid's own rows, so RowsChanged must follow. A result
        // of 0 leads to the message instead.
        if (quotes::ApplyLookupAnswer(r.body, m_grid->GetColCount(), m_grid->Rows()) > 0)
            m_grid->RowsChanged();
        else
            prompts::Show(NoMatchMessage(m_searched), QString(), prompts::Buttons::Ok, prompts::Icon::Information);
    });
    // The server address and the account are functions called at each search, so a change of the
    // settings while the dialog is open applies to the next one.
    serverBase = [] {
        return online::NamedServerUrl(online::ServerConfig::FromProfile(Profile::User()), theApp().Settings().usePrimary != 0, QString());
    };
    account = [] { return std::make_pair(theApp().Settings().userId, theApp().Settings().password); };
}

// Options leaves the switch by break and is answered by the last line, so every path returns a
// text. LookupKind and AssetClass are built the same way.
QString CFindSymbolPage::NoMatchMessage(const QString& text) const
{
    switch (m_kind) {
    case Stocks: return QStringLiteral("No company was found for \"%1\".").arg(text);
    case Funds: return QStringLiteral("No fund was found for \"%1\".").arg(text);
    case Indexes: return QStringLiteral("No index was found for \"%1\".").arg(text);
    case Options: break;
    }
    return QStringLiteral("No options were found for \"%1\".").arg(text);
}

quotes::LookupKind CFindSymbolPage::LookupKind() const
{
    switch (m_kind) {
    case Stocks: return m_country->currentIndex() != 0 ? quotes::LookupKind::StocksUS : quotes::LookupKind::StocksCanada;
    case Funds: return m_moneyMarket->isChecked() ? quotes::LookupKind::MoneyMarket : quotes::LookupKind::MutualFunds;
    case Indexes: return quotes::LookupKind::Indexes;
    case Options: break;
    }
    return quotes::LookupKind::Options;
}

// Reads the money market box at the moment of the call, which is when OK is pressed. The country
// makes no difference here: both choices are stocks.
int CFindSymbolPage::AssetClass() const
{
    switch (m_kind) {
    case Stocks: return portfolio::kStock;
    case Funds: return m_moneyMarket->isChecked() ? portfolio::kMoneyMarket : portfolio::kMutualFund;
    case Indexes: return portfolio::kIndex;
    case Options: break;
    }
    return portfolio::kOption;
}


// Starts one search with the text in upper case. The result arrives later through the Finished
// handler set up in the constructor.
void CFindSymbolPage::OnFindIt()
{
    const QString text = m_text->text().toUpper();
    if (text.isEmpty()) {
        prompts::Show(QString::fromLatin1(kPages[m_kind].empty));
        return;
    }
    // One search at a time per page. Returning before m_searched is set keeps the running search's
    // text for its message.
    if (m_async->IsRunning())
        return;
    // Kept apart from the input field, which the user may edit before the answer comes.
    m_searched = text;
    const std::pair<QString, QString> a = account();
    const online::AccountCredentials credentials{a.first, a.second};
    const http::Request request = online::AccountDownloadRequest(quotes::LookupUrl(serverBase(), LookupKind(), text), credentials,
                                                                  online::ServerConfig::FromProfile(Profile::User()).caFile, false);
    // The request and credentials are captured by value, so the job has its own copies and reads
    // no widget. The cancel flag is passed on to the sending call so that a running request can be
    // stopped.
    m_async->StartJob([request, credentials](const std::atomic<bool>& cancel) {
        // Captured copies are const inside the lambda, hence another copy to set the limits on;
        // the timeout is 60 seconds.
        http::Request r = request;
        r.timeoutMs = 60000;
        r.maxBodyBytes = quotes::kLookupAnswerLimit;
        return online::SendAccountRequest(r, credentials, {}, &cancel).response;
    });
}

CFindSymbol::CFindSymbol(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Find Symbol"));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    // The counter serves as page kind, index into kPages and tab position at once.
    for (int k = 0; k < 4; ++k) {
        m_pages[k] = new CFindSymbolPage(CFindSymbolPage::Kind(k), m_tabs);
        m_tabs->addTab(m_pages[k], QString::fromLatin1(kPages[k].caption));
    }
    layout->addWidget(m_tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QPushButton* help = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
    connect(help, &QPushButton::clicked, this, [] { help::ShowContext(theApp().Settings().installFolder, kHelpContext); });
    HelpPopups::HelpButtonOnF1(this, help);
    layout->addWidget(buttons);
    resize(520, 380);
}

// OK closes the dialog even when no page has a chosen row; symbol and asset class then stay as
// they were. With rows chosen under both Stocks and Options, the Options row wins.
void CFindSymbol::accept()
{
    // Every page with a chosen row applies in page order; the last one's choice stands.
    for (CFindSymbolPage* page : m_pages) {
        int row = 0, col = 0;
        // Row 0 is the heading and cannot be chosen.
        if (!page->Grid()->GetCurrentCell(row, col) || row < 1 || row > page->Grid()->GetRowCount())
            continue;
        // Grid row 1 is record 0, and the symbol is the record's first field; value(0) gives an
        // empty string for a record without fields.
        m_symbol = page->Grid()->Rows()[size_t(row - 1)].value(0);
        m_assetClass = page->AssetClass();
    }
    QDialog::accept();
}

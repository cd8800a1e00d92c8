/*
 * Runs the tabbed detail dialogs for a holding, a cash holding and an account. A sheet takes a
 * copy of the whole model when it opens and after each successful Apply; its pages work directly
 * on the live model, and Cancel puts that copy back. The transactions page changes the model at
 * once, while the summary and account pages hold typed values until Apply. Pages find their record
 * through the view's selected account and holding, so code that moves the selection must put it
 * back or redisplay. Applying first asks each page whether it can, then stores.
 */
#include "portfolio/ui/PortfolioSheets.h"

#include "platform/core/Missing.h"
#include "platform/core/Profile.h"
#include "platform/core/Text1252.h"
#include "platform/ui/CPropertySheet.h"
#include "portfolio/core/HoldingPages.h"
#include "portfolio/core/QuoteCycle.h"
#include "portfolio/core/TransactionEntry.h"
#include "portfolio/ui/CBuy.h"
#include "portfolio/ui/CGridListCtrl.h"
#include "portfolio/ui/CPPageAlertDetails.h"
#include "portfolio/ui/CPPageAlerts.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/PortfolioEntry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cfloat>
#include <cmath>

using namespace portfolio;

namespace {
// Record fields are fixed-size and may fill their whole width without a terminating zero, so the
// scan stops at `size`. Trailing padding is dropped so that names and tickers compare equal to
// displayed text.
QString Trimmed(const char* field, std::size_t size)
{
    return text1252::TrimRight(QString::fromLatin1(field, int(qstrnlen(field, size))));
}

// A typed figure ("$" and "%" signs allowed) as far as it reads; empty reads as 0. `ok`
// says whether the text was a number (or empty).
double Number(const QString& text, bool* ok = nullptr)
{
    const typednumber::Reading r = typednumber::Read(text);
    if (ok)
        *ok = r.Ok() || r.status == typednumber::Status::Empty;
    return r.Ok() ? r.value : 0.0;
}
} // namespace

namespace {
// Stores an edited figure in a field that may have no value. `missing` is the marker for the
// field's type, which the three overloads below supply. An untouched edit returns first, so
// rounding in the displayed text cannot alter the stored number.
template <typename T>
void TakeOptional(const QLineEdit* edit, T& stored, T missing)
{
    if (FigureUnchanged(edit))
        return;
    if (edit->text().trimmed().isEmpty()) {
        // A field that already counts as missing keeps its exact stored value instead of being
        // rewritten with this marker.
        if (!IsMissing(stored))
            stored = missing;
        return;
    }
    stored = T(FigureValue(edit));
}
} // namespace

void TakeOptionalFigure(const QLineEdit* edit, double& stored) { TakeOptional(edit, stored, MISSING_DOUBLE); }
void TakeOptionalFigure(const QLineEdit* edit, float& stored) { TakeOptional(edit, stored, MISSING_VALUE); }
void TakeOptionalFigure(const QLineEdit* edit, int32_t& stored) { TakeOptional(edit, stored, MISSING_INT32); }

// --- sheet -----------------------------------------------------------------------------

CPortfolioSheet::CPortfolioSheet(const QString& caption, CPortView& view) : QDialog(&view), m_view(view)
{
    // The copy is taken before any page exists, so Cancel also undoes what the pages do before the
    // first Apply.
    KeepAsApplied();
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget;
    layout->addWidget(m_tabs);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply);
    // Both slots are virtual, so the buttons reach this class's accept and reject, which apply or
    // restore before closing.
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(box->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &CPortfolioSheet::ApplyAll);
    layout->addWidget(box);
    resize(560, 420);
}

void CPortfolioSheet::AddPage(CPortfolioPage* page, const QString& title)
{
    // The tab widget becomes the page's parent and deletes it with the sheet; the list holds plain
    // pointers. The order of adding is also the order in which pages are checked and applied.
    m_pages.push_back(page);
    m_tabs->addTab(page, title);
}

bool CPortfolioSheet::ApplyAll()
{
    // Two passes keep an apply all or nothing: if the second page refuses, the first has not
    // stored its values yet. The refusing page is brought to the front so that the user sees the
    // entry concerned.
    for (CPortfolioPage* page : m_pages)
        if (!page->CanApply()) {
            m_tabs->setCurrentWidget(page);
            return false;
        }
    for (CPortfolioPage* page : m_pages)
        page->Apply();
    // From here on Cancel goes back to this state, not to the one the sheet opened with.
    KeepAsApplied();
    return true;
}

void CPortfolioSheet::KeepAsApplied()
{
    // The whole model is copied, not just the selected holding, because pages can add holdings and
    // transactions. The selections are kept with it since they are indexes into its records.
    m_kept = m_view.Document().Model();
    m_keptAccount = m_view.SelAccount();
    m_keptPosition = m_view.SelPosition();
}

void CPortfolioSheet::accept()
{
    // The sheet stays open when a page refuses, with nothing stored.
    if (ApplyAll())
        QDialog::accept();
}

void CPortfolioSheet::reject()
{
    PortfolioModel& model = m_view.Document().Model();
    // A quote that came in while the sheet was open is newer than the kept one and stays.
    PortfolioModel restored = m_kept;
    auto& now = model.Positions();
    auto& was = restored.Positions();
    for (PositionRecord& p : was)
        for (const PositionRecord& q : now)
            if (q.positionId == p.positionId && q.lastSaleTime.date > p.lastSaleTime.date) {
                CopyQuoteFields(q, p);
                break;
            }
    // Assigned in place: the records stay where the pages and the view found them.
    model = restored;
    // The selections follow the assignment because they are indexes that must refer to the
    // restored records, and the grid is rebuilt last from both.
    m_view.SelectPosition(m_keptPosition);
    m_view.SelectAccount(m_keptAccount);
    m_view.RefreshGrid();
    QDialog::reject();
}

// --- Transactions ------------------------------------------------------------------------------

CPPageTransactions::CPPageTransactions(CPortView& view, QWidget* parent) : CPortfolioPage(parent), m_view(view)
{
    auto* layout = new QVBoxLayout(this);
    m_name = new QLabel;
    layout->addWidget(m_name);
    m_list = new CGridTransCtrl;
    layout->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    m_new = new QPushButton(QStringLiteral("&New..."));
    m_edit = new QPushButton(QStringLiteral("&Edit..."));
    m_delete = new QPushButton(QStringLiteral("&Delete"));
    m_split = new QPushButton(QStringLiteral("&Split..."));
    for (QPushButton* b : {m_new, m_edit, m_delete, m_split}) {
        // Inside a dialog, push buttons are auto-default, so Enter could trigger New or Delete;
        // turning that off leaves Enter to the sheet's own buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(m_new, &QPushButton::clicked, this, &CPPageTransactions::OnNewTransaction);
    connect(m_edit, &QPushButton::clicked, this, &CPPageTransactions::OnEditTransaction);
    connect(m_delete, &QPushButton::clicked, this, &CPPageTransactions::OnDeleteTransaction);
    connect(m_split, &QPushButton::clicked, this, &CPPageTransactions::OnSplit);
    // Set before FillList, which clamps this row to the rows there are and selects it.
    m_list->m_nClickedRow = 1;
    const int p = m_view.SelPosition();
    if (p >= 0) {
        const PositionRecord& pos = m_view.Document().Model().Positions()[size_t(p)];
        m_name->setText(Trimmed(pos.name, sizeof pos.name));
    }
    // The test is on the holding's name, whereas CashMode looks at the ticker. With no holding
    // selected the label is empty and the button stays enabled, but OnSplit then returns at once.
    m_split->setEnabled(m_name->text() != QLatin1String("Cash"));
    FillList();
}

int CPPageTransactions::CurrentRow() const { return m_list->m_nClickedRow; }

// Rebuilds the list and, in step with it, the table from row to transaction index. The indexes are
// those of the model at this moment, so it must run after each change to the transactions, or Edit
// and Delete would act on the wrong record.
void CPPageTransactions::FillList()
{
    const std::vector<TransactionListRow> rows = HoldingTransactionRows(m_view.Document().Model(), m_view.SelPosition());
    std::vector<QStringList> cells;
    m_rowTransactions.clear();
    for (const TransactionListRow& r : rows) {
        cells.push_back(r.cells);
        m_rowTransactions.push_back(r.transaction);
    }
    m_list->SetRows(std::move(cells));
    // After deleting the last of 5 rows, the clicked row 5 becomes 4, so a row stays selected. The
    // check for an empty list is also needed because clamping to the range 1 to 0 is undefined.
    if (!rows.empty()) {
        m_list->m_nClickedRow = std::clamp(m_list->m_nClickedRow, 1, int(rows.size()));
        m_list->SelectRange(grid::GridRange{m_list->m_nClickedRow, 1, m_list->m_nClickedRow, 6});
    }
    m_edit->setEnabled(!rows.empty());
    m_delete->setEnabled(!rows.empty());
}

int CPPageTransactions::TransactionOfRow(int row) const
{
    // Grid rows count from 1 and the table from 0: row 3 reads element 2. Row 0, the header, and
    // rows past the end give -1, which callers take as nothing to do.
    return row >= 1 && row <= int(m_rowTransactions.size()) ? m_rowTransactions[size_t(row - 1)] : -1;
}

bool CPPageTransactions::CashMode() const
{
    const int p = m_view.SelPosition();
    return p >= 0 && Trimmed(m_view.Document().Model().Positions()[size_t(p)].ticker, 10).contains(QLatin1String("<CASH>"));
}

void CPPageTransactions::AfterChange()
{
    // Used after edits, deletions and splits made directly on the model. RecordCash and
    // RecordEntry rebuild the grid themselves, so after those a FillList is enough.
    m_view.RefreshGrid();
    FillList();
}

void CPPageTransactions::OnNewTransaction()
{
    const int p = m_view.SelPosition();
    if (p < 0)
        return;
    PortfolioModel& model = m_view.Document().Model();
    // Column 2 of the clicked row decides the dialog: on a deposit or withdrawal row, New opens
    // the cash dialog even if the holding is not cash.
    const QString action = m_list->CellText(CurrentRow(), 2);
    const PositionRecord& pos = model.Positions()[size_t(p)];
    const QString ticker = Trimmed(pos.ticker, sizeof pos.ticker);
    const QString name = Trimmed(pos.name, sizeof pos.name);
    // The kind name as the list shows it: "Withdr".
    if (action.contains(QLatin1String("Deposit")) || action.contains(QLatin1String("Withdr")) || CashMode()) {
        CCashDlg dialog(kDeposit, AccountName(m_view), this);
        dialog.RefuseZero();
        if (dialog.exec() != QDialog::Accepted)
            return;
        RecordCash(m_view, dialog);
        // RecordCash has selected the account's cash holding, so that holding's transactions are
        // listed now.
        FillList();
        return;
    }
    CBuy dialog(kBuy, AccountName(m_view), ticker, &m_view, true,
                pos.assetClass, this);
    // The whole sheet is hidden while the transaction dialog is up, and shown again before the
    // result is looked at, so that cancelling brings it back too.
    window()->hide();
    const int result = dialog.exec();
    window()->show();
    if (result != QDialog::Accepted)
        return;
    // The request copies the class before RecordEntry runs, because `pos` refers into the
    // holdings, and creating one there may move them. The holding's name serves as description,
    // which takes part in finding the holding again.
    EntryRequest r{dialog.Kind(), pos.assetClass, ticker, name, dialog.Date(), dialog.Figures()};
    RecordEntry(m_view, r);
    // RecordEntry selects whichever holding took the transaction; the sheet returns to the one it
    // was opened for.
    m_view.SelectPosition(p);
    FillList();
}

void CPPageTransactions::OnEditTransaction()
{
    const int tx = TransactionOfRow(CurrentRow());
    if (tx < 0)
        return;
    PortfolioModel& model = m_view.Document().Model();
    // A copy, so the values filled into the dialogs do not depend on the record staying in place.
    const TransactionRecord t = model.Transactions()[size_t(tx)];
    if (t.kind == kSplit) {
        // The old split goes only once the new one is confirmed.
        const int p = m_view.SelPosition();
        CSplitInfoDlg dialog(m_name->text(), this);
        // A split keeps the new shares in the quantity and the old shares in the price. A record
        // without a positive quantity shows 0 in both fields.
        ShowFigure(dialog.m_newShares, t.quantity > 0.0 ? t.quantity : 0.0);
        ShowFigure(dialog.m_oldShares, t.quantity > 0.0 ? t.price : 0.0);
        dialog.m_date->setDate(t.Date());
        if (dialog.exec() != QDialog::Accepted)
            return;
        const double x = dialog.NewShares(), y = dialog.OldShares();
        // A 3 for 2 split is stored as quantity 3, price 2, commission 0, with SplitRatio(3, 2) as
        // the total. OnSplit writes the same layout, which the edit above reads back.
        TransactionEntry e{kSplit, dialog.m_date->date(), x, y, 0.0, SplitRatio(x, y)};
        model.UpdateTransaction(tx, e);
        m_view.SelectPosition(p);
        AfterChange();
        return;
    }
    const int p = m_view.SelPosition();
    if (p < 0)
        return;
    const PositionRecord& pos = model.Positions()[size_t(p)];
    TransactionEntry e;
    if (CashMode()) {
        CCashDlg dialog(kDeposit, AccountName(m_view), this);
        // The dialog is made for a deposit and then switched to the record's own kind. The amount
        // comes from the price, since cash is stored as quantity 1 at that price.
        dialog.SetKind(t.kind);
        dialog.SetDate(t.Date());
        ShowFigure(dialog.m_amount, t.price, 2);
        if (dialog.exec() != QDialog::Accepted)
            return;
        const double amount = dialog.Amount();
        e = TransactionEntry{dialog.Kind(), dialog.Date(), 1.0, amount, 0.0, amount};
    } else {
        CBuy dialog(t.kind, AccountName(m_view),
                    Trimmed(pos.ticker, sizeof pos.ticker), &m_view, true, pos.assetClass, this);
        dialog.SetDate(t.Date());
        dialog.SetFigures(EntryFigures{t.quantity, t.price, t.commission, t.amount});
        if (dialog.exec() != QDialog::Accepted)
            return;
        const EntryFigures f = dialog.Figures();
        e = TransactionEntry{dialog.Kind(), dialog.Date(), f.quantity, f.price, f.commission, f.total};
    }
    // Both branches replace the record in place under the same index, and the list is then
    // rebuilt, as the new date or kind may change its rows.
    model.UpdateTransaction(tx, e);
    AfterChange();
}

void CPPageTransactions::OnDeleteTransaction()
{
    const int tx = TransactionOfRow(CurrentRow());
    if (tx < 0)
        return;
    // The record leaves the model at once and without a question; until the next Apply, Cancel on
    // the sheet brings it back.
    m_view.Document().Model().DeleteTransaction(tx);
    AfterChange();
}

void CPPageTransactions::OnSplit()
{
    const int p = m_view.SelPosition();
    if (p < 0)
        return;
    // The date and the two share counts are the dialog's; the transaction goes straight to the
    // holding by index, with no search by ticker.
    CSplitInfoDlg dialog(m_name->text(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const double x = dialog.NewShares(), y = dialog.OldShares();
    TransactionEntry e{kSplit, dialog.m_date->date(), x, y, 0.0, SplitRatio(x, y)};
    m_view.Document().Model().AddTransaction(p, e);
    AfterChange();
}

// --- Summary ---------------------------------------------------------------------------

CPPageSummary::CPPageSummary(CPortView& view, QWidget* parent) : CPortfolioPage(parent), m_view(view)
{
    auto* form = new QFormLayout(this);
    m_account = new QComboBox;
    m_name = new QLineEdit;
    m_name->setMaxLength(80);
    m_symbol = new QLineEdit;
    m_symbol->setMaxLength(10);
    m_highLimit = new QLineEdit;
    m_lowLimit = new QLineEdit;
    m_margin = new QLineEdit;
    m_price = new QLineEdit;
    m_price->setAlignment(Qt::AlignRight);
    m_quantity = new QLabel;
    m_marketValue = new QLabel;
    m_gain = new QLabel;
    m_totalReturn = new QLabel;
    m_annualized = new QLabel;
    // The accounts by name, sorted, the current one chosen.
    QStringList names;
    for (const AccountRecord& a : m_view.Document().Model().Accounts())
        names << Trimmed(a.name, sizeof a.name);
    // After sorting, a position in the box is not an account index, so OnAccountChange looks the
    // account up by name. Among accounts of equal name the first one is taken.
    names.sort();
    m_account->addItems(names);
    const int current = m_view.SelAccount();
    if (current >= 0) {
        const auto& a = m_view.Document().Model().Accounts()[size_t(current)];
        m_account->setCurrentIndex(int(names.indexOf(Trimmed(a.name, sizeof a.name))));
    }
    form->addRow(QStringLiteral("&Account:"), m_account);
    form->addRow(QStringLiteral("Name:"), m_name);
    form->addRow(QStringLiteral("Symbol:"), m_symbol);
    form->addRow(QStringLiteral("Hi Limit:"), m_highLimit);
    form->addRow(QStringLiteral("Lo Limit:"), m_lowLimit);
    form->addRow(QStringLiteral("Margin Requirement:"), m_margin);
    form->addRow(QStringLiteral("Current Price:"), m_price);
    form->addRow(QStringLiteral("Quantity:"), m_quantity);
    form->addRow(QStringLiteral("Market Value:"), m_marketValue);
    form->addRow(QStringLiteral("Position P && L:"), m_gain);
    form->addRow(QStringLiteral("Total Return:"), m_totalReturn);
    form->addRow(QStringLiteral("Total Annualized Return:"), m_annualized);
    // Filling the fields does not trigger the handlers connected below: textEdited and activated
    // are sent for user input, not for setText or setCurrentIndex.
    Display();
    connect(m_account, &QComboBox::activated, this, &CPPageSummary::OnAccountChange);
    connect(m_price, &QLineEdit::textEdited, this, &CPPageSummary::OnPriceChange);
    // Symbols are typed in capitals.
    connect(m_symbol, &QLineEdit::textEdited, this, [this](const QString& text) {
        // setText moves the cursor to the end, so without restoring it, typing in the middle of a
        // symbol would jump after each letter.
        const int at = m_symbol->cursorPosition();
        m_symbol->setText(text.toUpper());
        m_symbol->setCursorPosition(at);
    });
}

// Moves the page to the chosen account, and to that account's holding of the name typed here if it
// has one. Without such a holding the selected holding stays and its figures are shown again.
void CPPageSummary::OnAccountChange(int index)
{
    const QString chosen = m_account->itemText(index);
    PortfolioModel& model = m_view.Document().Model();
    int account = -1;
    for (int i = 0; i < int(model.Accounts().size()) && account < 0; ++i)
        if (Trimmed(model.Accounts()[size_t(i)].name, sizeof model.Accounts()[size_t(i)].name) == chosen)
            account = i;
    if (account < 0)
        return;
    m_view.SelectAccount(account);
    const int holding = HoldingOfAccountNamed(model, account, m_name->text());
    if (holding >= 0) {
        m_view.SelectPosition(holding);
    }
    // The figures follow the (possibly new) holding; the name and symbol keep their texts.
    const QString name = m_name->text(), symbol = m_symbol->text();
    Display();
    // Display has set the remembered name and symbol to those of the holding now selected, so a
    // text put back here that differs from them counts as changed in Apply.
    m_name->setText(name);
    m_symbol->setText(symbol);
    // Selected once more after the holding, so that the account chosen in the box is the one that
    // stands.
    m_view.SelectAccount(account);
}

// Recomputes market value, gain and total return for the price being typed. Nothing is stored
// until Apply; quantity and annualized return are left as they are.
void CPPageSummary::OnPriceChange(const QString& text)
{
    const int p = m_view.SelPosition();
    if (p < 0)
        return;
    // While the text is not a price the figures show nothing rather than those of a price of 0.
    bool ok = false;
    const double price = Number(text, &ok);
    const PriceTexts t = ok && !text.trimmed().isEmpty()
                             ? SummaryAtPrice(m_view.Document().Model().Positions()[size_t(p)], price)
                             : PriceTexts{};
    m_marketValue->setText(t.marketValue);
    m_gain->setText(t.gain);
    m_totalReturn->setText(t.totalReturn);
}

// Transactions may have changed on the other tab, so the figures are worked out anew each time
// this page appears.
void CPPageSummary::showEvent(QShowEvent* event)
{
    CPortfolioPage::showEvent(event);
    ShowFigures();
}

void CPPageSummary::ShowFigures()
{
    // The typed entries stay; the figures follow the holding's transactions as they are now.
    const SummaryTexts s = HoldingSummary(m_view.Document().Model(), m_view.SelPosition());
    m_quantity->setText(s.quantity);
    m_annualized->setText(s.annualizedReturn);
    // A price typed but not yet applied still drives the three figures that depend on it. An
    // untouched or cleared price falls through to the holding's own figures.
    if (!m_price->text().isEmpty() && !FigureUnchanged(m_price)) {
        OnPriceChange(m_price->text());
        return;
    }
    m_marketValue->setText(s.marketValue);
    m_gain->setText(s.gain);
    m_totalReturn->setText(s.totalReturn);
}

void CPPageSummary::Display()
{
    const SummaryTexts s = HoldingSummary(m_view.Document().Model(), m_view.SelPosition());
    m_name->setText(s.name);
    m_symbol->setText(s.symbol);
    // Apply compares against these to tell an edited name or symbol from one left as shown.
    m_shownName = s.name;
    m_shownSymbol = s.symbol;
    m_price->setText(s.price);
    m_quantity->setText(s.quantity);
    m_marketValue->setText(s.marketValue);
    m_gain->setText(s.gain);
    m_totalReturn->setText(s.totalReturn);
    m_annualized->setText(s.annualizedReturn);
    m_highLimit->setText(s.highLimit);
    m_lowLimit->setText(s.lowLimit);
    m_margin->setText(s.marginRequirement);
    // The figures that can be typed show every digit they hold, so that OK without a
    // change stores them again as they were.
    if (const int p = m_view.SelPosition(); p >= 0) {
        const PositionRecord& pos = m_view.Document().Model().Positions()[size_t(p)];
        // A price that came in single precision shows the digits it came with, not the
        // tail its widening to double gave it.
        if (!s.price.isEmpty())
            ShowFigure(m_price, pos.lastPrice, 3, double(float(pos.lastPrice)) == pos.lastPrice, QStringLiteral("$"));
        // An empty text means there is no figure to show, so the field stays blank instead of
        // getting the stored marker as a number.
        if (!s.highLimit.isEmpty())
            ShowFigure(m_highLimit, pos.highLimit, 2, false, QStringLiteral("$"));
        if (!s.lowLimit.isEmpty())
            ShowFigure(m_lowLimit, pos.lowLimit, 2, false, QStringLiteral("$"));
        if (!s.marginRequirement.isEmpty())
            ShowFigure(m_margin, pos.marginRequirement, 1, true, QStringLiteral("%"));
    }
}

bool CPPageSummary::CanApply()
{
    // Without a holding, Apply stores nothing, so there is nothing to refuse.
    if (m_view.SelPosition() < 0)
        return true;
    // A figure that is not a number would be stored as 0 without a word.
    for (QLineEdit* figure : {m_highLimit, m_lowLimit, m_margin, m_price}) {
        double v = 0.0;
        if (!TakeFigure(figure, &v, {typednumber::Kind::Number, true}))
            return false;
    }
    // The margin requirement is kept in single precision: a figure beyond what a float holds
    // would be stored as infinity.
    double margin = 0.0;
    if (!FigureUnchanged(m_margin) && TakeFigure(m_margin, &margin, {typednumber::Kind::Number, true})
        && std::fabs(margin) > FLT_MAX) {
        RefuseEntry(m_margin, QStringLiteral("The number is too large."));
        return false;
    }
    // The symbol is checked only if the name passes, so the user gets one refusal at a time.
    return RefuseUnencodable(m_name->text().trimmed()).ok && RefuseUnencodable(m_symbol->text().trimmed()).ok;
}

// Relies on CanApply having passed: the figures are read here without checking again that they are
// numbers.
void CPPageSummary::Apply()
{
    const int p = m_view.SelPosition();
    if (p < 0)
        return;
    PortfolioModel& model = m_view.Document().Model();
    PositionRecord& pos = model.Positions()[size_t(p)];
    // Only what the user changed is stored: a field left as shown keeps the holding's
    // value to the last byte, and an empty limit stays (or becomes) no limit.
    TakeOptionalFigure(m_highLimit, pos.highLimit);
    TakeOptionalFigure(m_lowLimit, pos.lowLimit);
    TakeOptionalFigure(m_margin, pos.marginRequirement);
    if (m_name->text() != m_shownName) {
        pos.SetName(m_name->text().trimmed());
        // A typed name or price is reported to the model, since both are fields a quote can also
        // fill.
        model.NoteTypedOverQuote(p);
    }
    const QString symbol = m_symbol->text().trimmed().toUpper();
    // A "?" symbol stands for the holding's own "?n" symbol, which it keeps.
    if (m_symbol->text() != m_shownSymbol &&
        (symbol != QLatin1String("?") || !Trimmed(pos.ticker, sizeof pos.ticker).startsWith(QLatin1Char('?'))))
        pos.SetTicker(symbol);
    // Clearing the price does not erase the last price; the field is filled with it again by
    // Display below.
    if (!m_price->text().trimmed().isEmpty() && !FigureUnchanged(m_price)) {
        pos.lastPrice = FigureValue(m_price);
        model.NoteTypedOverQuote(p);
    }
    m_view.RefreshGrid();
    // The fields are filled again from the stored values, which become the new reference for what
    // counts as changed at the next Apply.
    Display();
}

// --- Account Details ---------------------------------------------------------------------

CPPageAccountDetails::CPPageAccountDetails(CPortView& view, QWidget* parent) : CPortfolioPage(parent), m_view(view)
{
    auto* form = new QFormLayout(this);
    m_name = new QLineEdit;
    m_name->setMaxLength(80);
    m_cash = new QCheckBox(QStringLiteral("Link to a cash account to keep track of cash balance"));
    m_model = new QCheckBox(QStringLiteral("Model account"));
    m_closed = new QCheckBox(QStringLiteral("Closed account"));
    m_margin = new QCheckBox(QStringLiteral("This is a margin account."));
    form->addRow(QStringLiteral("&Account Name:"), m_name);
    for (QCheckBox* c : {m_cash, m_model, m_closed, m_margin})
        form->addRow(c);
    // Adds a row and returns its value label, so the order of the calls below is the order of the
    // rows.
    auto label = [&](const char* caption) {
        auto* l = new QLabel;
        form->addRow(QString::fromLatin1(caption), l);
        return l;
    };
    m_securities = label("Value of Securities:");
    m_cashBalance = label("Cash Balance:");
    m_equity = label("Total Account Equity:");
    m_realized = label("Realized Profit && Loss:");
    m_unrealized = label("Unrealized Profit && Loss:");
    m_annualized = label("Total Annualized Return:");
    m_buyingPower = label("Buying Power:");
    m_tax = label("Estimated Tax Liability:");

    const int a = m_view.SelAccount();
    // With no account the fields stay empty, and CanApply and Apply leave them alone.
    if (a < 0)
        return;
    PortfolioModel& model = m_view.Document().Model();
    const AccountDetailTexts d = AccountDetails(model, a);
    const AccountRecord& account = model.Accounts()[size_t(a)];
    m_name->setText(account.Name());
    m_shownName = m_name->text();
    m_cash->setChecked(account.tracksCash != 0);
    // Only the value 1 counts as a model account, while for the other switches any value but 0
    // means on. Apply must use the same tests.
    m_model->setChecked(account.isModel == 1);
    m_closed->setChecked(account.isClosed != 0);
    m_margin->setChecked(account.isMargin != 0);
    m_securities->setText(d.securitiesValue);
    m_cashBalance->setText(d.cashBalance);
    m_equity->setText(d.equity);
    // The number behind the text is kept too, because Apply stores this figure and not the rounded
    // display.
    m_shownEquity = d.equityFigure;
    m_realized->setText(d.realizedGain);
    m_unrealized->setText(d.unrealizedGain);
    m_annualized->setText(d.annualizedReturn);
    m_buyingPower->setText(d.buyingPower);
    m_tax->setText(d.estimatedTax);
}

bool CPPageAccountDetails::CanApply() { return m_view.SelAccount() < 0 || RefuseUnencodable(m_name->text()).ok; }

void CPPageAccountDetails::Apply()
{
    const int a = m_view.SelAccount();
    if (a < 0)
        return;
    AccountRecord& account = m_view.Document().Model().Accounts()[size_t(a)];
    // Only what the user changed is stored; a switch keeps its stored value while its box
    // shows what that value means.
    if (m_name->text() != m_shownName)
        account.SetName(m_name->text());
    // A stored isModel of 2 shows as unchecked: left alone it stays 2, and ticking the box makes
    // it 1. A tracksCash of 5 shows as checked, stays 5 if untouched, and becomes 0 when cleared.
    const auto take = [](int32_t& stored, bool shown, bool checked) {
        if (checked != shown)
            stored = checked ? 1 : 0;
    };
    take(account.tracksCash, account.tracksCash != 0, m_cash->isChecked());
    take(account.isModel, account.isModel == 1, m_model->isChecked());
    take(account.isClosed, account.isClosed != 0, m_closed->isChecked());
    take(account.isMargin, account.isMargin != 0, m_margin->isChecked());
    // The equity is the page's own figure: the one it worked out and showed, kept as the
    // account's equity as last computed (buying power is twice it).
    account.totalEquity = m_shownEquity;
    // Must come before the grid is rebuilt, so that the new rows already follow the changed
    // setting.
    if (account.isClosed)
        m_view.Grid().viewAllAccounts = false;  // the profile's value stays
    m_view.RefreshGrid();
}

// --- the sheets ----------------------------------------------------------------------------

void RunInvestmentDetails(CPortView& view)
{
    // The pages work on the selected holding, so without one no sheet is opened.
    if (view.SelPosition() < 0)
        return;
    // The sheet lives on the stack for the length of exec and deletes its pages with it.
    // Transactions are added first, so that page is checked and applied before the others.
    CPortfolioSheet sheet(QStringLiteral("Investment Details"), view);
    sheet.AddPage(new CPPageTransactions(view), QStringLiteral("Transactions"));
    sheet.AddPage(new CPPageSummary(view), QStringLiteral("Summary"));
    sheet.AddPage(new CPPageAlertDetails(view), QStringLiteral("Alert Details"));
    sheet.AddPage(new CPPageComments(view), QStringLiteral("Comments"));
    sheet.exec();
}

void RunCashDetails(CPortView& view)
{
    if (view.SelPosition() < 0)
        return;
    CPortfolioSheet sheet(QStringLiteral("Cash Details"), view);
    auto* page = new CPPageTransactions(view);
    // Hidden outright, as the page disables the button only for a holding whose name is exactly
    // "Cash".
    page->m_split->hide();
    sheet.AddPage(page, QStringLiteral("Transactions"));
    sheet.AddPage(new CPPageComments(view), QStringLiteral("Comments"));
    sheet.exec();
}

void RunAccountDetails(CPortView& view)
{
    if (view.SelAccount() < 0)
        return;
    CPortfolioSheet sheet(QStringLiteral("Account Details"), view);
    sheet.AddPage(new CPPageAccountDetails(view), QStringLiteral("Account Details"));
    // This page gets a pointer to the account record itself, so accounts must not be added or
    // removed while the sheet is open, or the pointer could dangle.
    sheet.AddPage(new CPPageAlerts(Profile::User(), &view.Document().Model().Accounts()[size_t(view.SelAccount())]),
                  QStringLiteral("Alert Setup"));
    sheet.exec();
}

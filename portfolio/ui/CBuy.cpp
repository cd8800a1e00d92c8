/*
 * Runs the dialogs that take portfolio transactions from the user: the choice of which figure
 * gives way when a total does not add up, a split, a cash movement, and a trade or other
 * transaction of a holding. In CBuy the security type fills the transaction list, the kind chosen
 * there decides the fields shown, typing a figure recomputes the total, and typing a total
 * recomputes the quantity. OK and Record Another both go through Check, which may open CAdjust and
 * rewrite fields, so the figures are to be read after it. Habits such as the remembered commission
 * live in the user's profile.
 */
#include "portfolio/ui/CBuy.h"

#include "appservices/core/FormatFixed.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/Profile.h"
#include "platform/core/Rounding.h"
#include "platform/core/Prompts.h"
#include "platform/ui/CPropertySheet.h"
#include "portfolio/ui/CFindSymbol.h"
#include "portfolio/ui/CGetQuoteMoniker.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/PortfolioEntry.h"

#include <QButtonGroup>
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
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

using namespace portfolio;

namespace {
// The profile section that holds the keys Adjust, Remember and Commission.
const QString kSection = QStringLiteral("Portfolio");

// A figure as far as it can be read while the user types (0 while it is none).
double Value(const QLineEdit* edit) { return FigureValue(edit); }

// A figure the user can type into: shown and enabled.
bool Typable(const QLineEdit* edit) { return !edit->isHidden() && edit->isEnabled(); }

// Reads a typed figure; an empty field reads as 0 where `emptyAllowed`, else it is refused.
// On a refusal the message shows and the field gets the focus with its text.
bool ReadFigure(QLineEdit* edit, bool emptyAllowed, double* value)
{
    return TakeFigure(edit, value, {typednumber::Kind::Number, emptyAllowed});
}

// Reads a figure the file keeps as typed (a quantity, price, commission or share count; money
// is booked to the cent). Digits past the file's would be gone after the next save, so they
// are refused; a figure shown from the portfolio is taken as it is.
bool ReadKeptFigure(QLineEdit* edit, bool emptyAllowed, double* value)
{
    if (!ReadFigure(edit, emptyAllowed, value))
        return false;
    if (FigureUnchanged(edit) || KeptInFile(*value))
        return true;
    // The example in the message is the typed figure itself, rounded to what the file keeps. The
    // first arg fills both places of %1, since QString::arg replaces each occurrence of the lowest
    // number.
    RefuseEntry(edit, QStringLiteral("The portfolio keeps figures to %1 decimals. Please type no more than %1 decimals, "
                                     "such as %2.")
                          .arg(kFileDecimals)
                          .arg(typednumber::ShowUnambiguous(rounding::Rounded(*value, kFileDecimals), 0, false)));
    return false;
}

// Empty as the number reader understands it, not by the length of the text.
bool IsEmpty(const QLineEdit* edit) { return typednumber::Read(edit->text()).status == typednumber::Status::Empty; }

// The position in this list is the asset class: CBuy::AssetClass returns the combo box index as it
// is. Sorting the names or putting one in the middle would record securities under the wrong
// class.
QStringList AssetClassNames()
{
    return {QStringLiteral("Bond"),         QStringLiteral("Certificate of Deposit"), QStringLiteral("Employee Stock Option"),
            QStringLiteral("Index"),        QStringLiteral("Money Market"),           QStringLiteral("Mutual Fund"),
            QStringLiteral("Option"),       QStringLiteral("Other"),                  QStringLiteral("Stock"),
            QStringLiteral("Warrant")};
}

// The connections reach the virtual accept and reject, so OK runs the dialog's own accept with its
// checks, and the dialog closes only when that calls QDialog::accept.
QDialogButtonBox* OkCancel(QDialog* dialog)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}
} // namespace

// --- Adjustment ------------------------------------------------------------------------

CAdjust::CAdjust(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Adjustment"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("The total does not match the price, quantity and commission.\nWhich one should be adjusted?")));
    m_group = new QButtonGroup(this);
    const char* texts[] = {"&Shares", "&Price", "&Commission", "&Total"};
    // The button ids are the AdjustField values, so the texts must stay in the order of that enum
    // for Choice to return the right field.
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(texts[i]));
        m_group->addButton(b, i);
        layout->addWidget(b);
    }
    // The stored number is clamped because SetChoice dereferences the button it finds, and only
    // ids 0 to 3 have one. With nothing stored the choice starts on the commission (2).
    SetChoice(AdjustField(std::clamp(Profile::User().GetInt(kSection, QStringLiteral("Adjust"), 2), 0, 3)));
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok);  // no Cancel: a choice must be made
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(box);
}

// checkedId is -1 while no button is checked; that reads as kAdjustShares.
AdjustField CAdjust::Choice() const { return AdjustField(std::max(0, m_group->checkedId())); }
void CAdjust::SetChoice(AdjustField field) { m_group->button(int(field))->setChecked(true); }

void CAdjust::accept()
{
    Profile::User().WriteInt(kSection, QStringLiteral("Adjust"), int(Choice()));
    QDialog::accept();
}

// --- Split ---------------------------------------------------------------------------

CSplitInfoDlg::CSplitInfoDlg(const QString& positionName, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Split"));
    auto* form = new QFormLayout(this);
    auto* name = new QLineEdit(positionName);
    name->setReadOnly(true);
    name->setMaxLength(81);
    form->addRow(QStringLiteral("Name:"), name);
    m_newShares = new QLineEdit;
    m_oldShares = new QLineEdit;
    // The names a refusal gives them: the row's one caption covers both boxes.
    m_newShares->setAccessibleName(QStringLiteral("Split (new shares)"));
    m_oldShares->setAccessibleName(QStringLiteral("Split (old shares)"));
    auto* row = new QHBoxLayout;
    row->addWidget(m_newShares);
    row->addWidget(new QLabel(QStringLiteral("for")));
    row->addWidget(m_oldShares);
    form->addRow(QStringLiteral("Split:"), row);
    m_date = new DateField(QDate::currentDate());
    form->addRow(QStringLiteral("Date:"), m_date);
    form->addRow(OkCancel(this));
}

// Both readers take the text as it stands and give 0 for what is no number; the counts are known
// to be above 0 only once accept has let the dialog close.
double CSplitInfoDlg::NewShares() const { return Value(m_newShares); }
double CSplitInfoDlg::OldShares() const { return Value(m_oldShares); }

// The date is tested first, then the new and the old shares. The first refusal ends the check with
// the dialog still open, so the user mends one field at a time.
void CSplitInfoDlg::accept()
{
    if (m_date->Refused())
        return;
    for (QLineEdit* shares : {m_newShares, m_oldShares}) {
        double value = 0.0;
        if (!ReadKeptFigure(shares, false, &value))
            return;
        // Neither count may be 0: SplitRatio would fall back to 1 without new shares, and no old
        // shares would make a ratio of 0, for which SplitDisplayText has no text.
        if (!(value > 0.0)) {
            RefuseEntry(shares, QStringLiteral("Please enter a number of shares above 0."));
            return;
        }
    }
    QDialog::accept();
}

// --- Cash ------------------------------------------------------------------------------

namespace {
// In the order of the captions added to the combo box in the constructor, whose index picks the
// kind here.
const int kCashKinds[4] = {kDeposit, kWithdr, kMargnInt, kMiscCsh};
}

CCashDlg::CCashDlg(int kind, const QString& accountName, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Record a Cash Transaction"));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Account:"), new QLabel(accountName));
    m_transaction = new QComboBox;
    m_transaction->addItems({QStringLiteral("Cash Deposit"), QStringLiteral("Cash Withdrawal"), QStringLiteral("Margin Interest"),
                             QStringLiteral("Misc")});
    form->addRow(QStringLiteral("Transaction:"), m_transaction);
    m_date = new DateField(QDate::currentDate());
    form->addRow(QStringLiteral("Date:"), m_date);
    m_amount = new QLineEdit;
    SelectAllOnFocus(m_amount);
    form->addRow(QStringLiteral("Amount:"), m_amount);
    form->addRow(OkCancel(this));
    SetKind(kind);
    // The kind comes chosen with the command: the amount is what is typed first.
    m_amount->setFocus();
}

// An empty selection has the index -1; the clamp keeps the access inside the four entries.
int CCashDlg::Kind() const { return kCashKinds[std::clamp(m_transaction->currentIndex(), 0, 3)]; }

// A kind that is not one of the four leaves the selection alone, which in a new dialog is the
// first entry, Cash Deposit.
void CCashDlg::SetKind(int kind)
{
    for (int i = 0; i < 4; ++i)
        if (kCashKinds[i] == kind)
            m_transaction->setCurrentIndex(i);
}

QDate CCashDlg::Date() const { return m_date->date(); }
void CCashDlg::SetDate(const QDate& date) { m_date->setDate(date); }
double CCashDlg::Amount() const { return Value(m_amount); }

void CCashDlg::accept()
{
    if (m_date->Refused())
        return;
    // The amount goes as typed, sign and all; text that is no number would become 0 unseen.
    double amount = 0.0;
    if (!ReadFigure(m_amount, false, &amount))
        return;
    // Compared after rounding, because an amount such as 0.004 comes to 0.00 in cents. A negative
    // amount like -5 passes.
    if (m_zeroRefused && CentsOf(amount) == 0.0) {
        RefuseEntry(m_amount, QStringLiteral("Please enter an amount other than 0.00."));
        return;
    }
    QDialog::accept();
}

// --- Record a Transaction -------------------------------------------------------------------

CBuy::CBuy(int kind, const QString& accountName, const QString& ticker, CPortView* view, bool editMode, int assetClass,
           QWidget* parent)
    : QDialog(parent), m_view(view), m_editMode(editMode)
{
    setWindowTitle(QStringLiteral("Record a Transaction"));
    auto* form = new QFormLayout(this);
    // Kept for SyncCaptions, which asks the form for the captions it made itself.
    m_form = form;
    form->addRow(QStringLiteral("Account:"), new QLabel(accountName));
    // Owned by the dialog from the start: the transaction editor never lays them out.
    m_symbol = new QComboBox(this);
    m_symbol->setEditable(true);
    m_type = new QComboBox(this);
    m_type->addItems(AssetClassNames());
    m_transaction = new QComboBox;
    m_description = new QLineEdit;
    m_description->setMaxLength(80);
    m_date = new DateField(QDate::currentDate());
    m_quantity = new QLineEdit;
    m_price = new QLineEdit;
    m_commission = new QLineEdit;
    m_total = new QLineEdit;
    for (QLineEdit* figure : {m_quantity, m_price, m_commission, m_total})
        SelectAllOnFocus(figure);
    m_remember = new QCheckBox(QStringLiteral("Remember commission"));
    m_commissionLabel = new QLabel(QStringLiteral("Commission:"));
    if (!editMode) {
        auto* symbolRow = new QHBoxLayout;
        symbolRow->addWidget(m_symbol, 1);
        m_findSymbol = new QPushButton(QStringLiteral("&Find Symbol"));
        m_getQuote = new QPushButton(QStringLiteral("&Get Quote"));
        symbolRow->addWidget(m_findSymbol);
        symbolRow->addWidget(m_getQuote);
        form->addRow(QStringLiteral("Symbol:"), symbolRow);
        form->addRow(QStringLiteral("Type:"), m_type);
    } else {
        // Hidden but still in use: the index of m_type goes on deciding the transaction list, the
        // captions and the contract multiplier when an entry is edited.
        m_symbol->hide();
        m_type->hide();
    }
    form->addRow(QStringLiteral("Transaction:"), m_transaction);
    form->addRow(QStringLiteral("Description:"), m_description);
    form->addRow(editMode ? QStringLiteral("Trade Date:") : QStringLiteral("Date:"), m_date);
    m_quantityLabel = new QLabel(QStringLiteral("Quantity:"));
    m_priceLabel = new QLabel(QStringLiteral("Share &Price"));
    // A caption handed to addRow as a widget gets no buddy from the form. Without these two calls
    // the & letters in the captions would not move the focus to the fields. OnTypeChanged changes
    // only the texts, so the buddies last.
    m_quantityLabel->setBuddy(m_quantity);
    m_priceLabel->setBuddy(m_price);
    m_contracts = new QComboBox;
    m_contracts->addItems({QStringLiteral("Contracts"), QStringLiteral("Shares")});
    auto* quantityRow = new QHBoxLayout;
    quantityRow->addWidget(m_quantity, 1);
    quantityRow->addWidget(m_contracts);
    form->addRow(m_quantityLabel, quantityRow);
    form->addRow(m_priceLabel, m_price);
    form->addRow(m_commissionLabel, m_commission);
    form->addRow(QStringLiteral("Total Transaction:"), m_total);
    form->addRow(m_remember);
    auto* box = OkCancel(this);
    if (!editMode) {
        // A button with the action role emits neither accepted nor rejected, so it needs a
        // connection of its own and does not close the dialog.
        m_recordAnother = box->addButton(QStringLiteral("&Record Another"), QDialogButtonBox::ActionRole);
        connect(m_recordAnother, &QPushButton::clicked, this, &CBuy::RecordAnother);
    }
    form->addRow(box);

    // The symbols of the portfolio's holdings, each once, cash left out.
    QStringList symbols;
    // Without a view there are no holdings to offer: the list stays empty and, outside edit mode,
    // the type starts as a stock.
    if (view)
        for (const PositionRecord& p : view->Document().Model().Positions()) {
            QString t = QString::fromLatin1(p.ticker, int(qstrnlen(p.ticker, sizeof p.ticker))).trimmed();
            // The "<NONE>" of holdings without a ticker is not left out, so it can be picked like
            // a symbol.
            if (!t.isEmpty() && !t.contains(QLatin1String("<CASH>")) && !symbols.contains(t, Qt::CaseInsensitive))
                symbols << t;
        }
    m_symbol->addItems(symbols);
    m_symbol->setEditText(ticker.trimmed().isEmpty() ? QStringLiteral("<NONE>") : ticker.trimmed());

    // The type follows the current holding.
    int type = kStock;
    if (editMode) {
        type = assetClass == kCashClass ? kStock : assetClass;
    } else if (view && view->SelPosition() >= 0) {
        const PositionRecord& p = view->Document().Model().Positions()[size_t(view->SelPosition())];
        // A class with no place in the list of ten types, cash among them, is shown as a stock.
        type = p.assetClass == kCashClass || p.assetClass < 0 || p.assetClass > 9 ? kStock : p.assetClass;
        if (type != kIndex && type != kMoneyMarket && type != kMutualFund && type != kStock && type != kWarrant)
            m_description->setText(QString::fromLatin1(p.name, int(qstrnlen(p.name, sizeof p.name))).trimmed());
    }
    m_type->setCurrentIndex(std::clamp(type, 0, 9));

    // Only trades and reinvestments start with the remembered commission. The income kinds type
    // their total amount in the same field, where an old commission would pass for it.
    if (kind == kBuy || kind == kSell || IsReinvestKind(kind) || kind == kShort || kind == kCover) {
        m_remember->setChecked(Profile::User().GetInt(kSection, QStringLiteral("Remember"), 0) != 0);
        if (m_remember->isChecked())
            m_commission->setText(Profile::User().GetString(kSection, QStringLiteral("Commission"), QStringLiteral("0.0")));
    }
    // The order counts: OnTypeChanged fills the transaction list, only then can the kind's
    // position be selected in it, and OnItemChanged lays out the fields for that kind. The signals
    // are connected further down, so none of this sets off a handler a second time.
    OnTypeChanged();
    m_transaction->setCurrentIndex(ListPositionOfKind(EmployeeList(), kind));
    OnItemChanged();
    UpdateTotal();

    // OnTypeChanged refills the transaction list with its signals blocked, so the layout for the
    // newly selected kind has to be asked for here.
    connect(m_type, &QComboBox::currentIndexChanged, this, [this] {
        OnTypeChanged();
        OnItemChanged();
    });
    connect(m_transaction, &QComboBox::currentIndexChanged, this, &CBuy::OnItemChanged);
    // textEdited comes from the user's typing and not from setText, so a total filled in by the
    // dialog does not start a calculation back to the quantity.
    for (QLineEdit* e : {m_quantity, m_price, m_commission})
        connect(e, &QLineEdit::textEdited, this, &CBuy::UpdateTotal);
    connect(m_total, &QLineEdit::textEdited, this, &CBuy::OnTotalEdited);
    connect(m_remember, &QCheckBox::toggled, this,
            [](bool on) { Profile::User().WriteInt(kSection, QStringLiteral("Remember"), on ? 1 : 0); });
    if (!editMode) {
        m_quote = new CGetQuoteMoniker(this);
        connect(m_quote, &CGetQuoteMoniker::PriceReceived, this, &CBuy::OnQuotePrice);
        connect(m_quote, &CGetQuoteMoniker::Failed, this, [this](const QString& message) {
            // OnGetQuote set the wait cursor; a failed request has to take it back just as a
            // received price does.
            unsetCursor();
            prompts::Show(message);
        });
        connect(m_getQuote, &QPushButton::clicked, this, &CBuy::OnGetQuote);
        connect(m_findSymbol, &QPushButton::clicked, this, &CBuy::OnFindSymbol);
        connect(m_symbol, &QComboBox::editTextChanged, this, &CBuy::UpdateGetQuote);
        // Qt calls slots in the order they were connected, so the layout handler above has already
        // refilled the list when the button is judged by the new kind. The type needs this
        // connection besides the one on m_transaction, whose signals are blocked during the
        // refill.
        connect(m_type, &QComboBox::currentIndexChanged, this, &CBuy::UpdateGetQuote);
        connect(m_transaction, &QComboBox::currentIndexChanged, this, &CBuy::UpdateGetQuote);
        UpdateGetQuote();
    }
}

// The button shows only where a quote has a price field to fill: with a real symbol, a type other
// than bond, certificate of deposit or money market, and a kind that has a price. That leaves out
// vesting and the kinds with one total amount.
void CBuy::UpdateGetQuote()
{
    if (!m_getQuote)
        return;
    const QString symbol = m_symbol->currentText().trimmed();
    const int type = m_type->currentIndex();
    bool shown = !symbol.isEmpty() && !symbol.contains(QLatin1String("<NONE>")) && !symbol.contains(QLatin1String("<CASH>"));
    shown = shown && type != kBond && type != kCertificateOfDeposit && type != kMoneyMarket;
    if (EmployeeList())
        shown = shown && Kind() != kVest;
    else
        shown = shown && !IsTotalAmountKind(Kind());
    m_getQuote->setVisible(shown);
}

void CBuy::OnGetQuote()
{
    if (!m_quote || g_bOnline == 0)
        return;
    // The wait cursor appears only when the request was taken, because it is the answer, a price
    // or a failure, that removes it.
    if (m_quote->RequestQuote(m_symbol->currentText()))
        setCursor(Qt::WaitCursor);
}

void CBuy::OnQuotePrice(double price)
{
    unsetCursor();
    // The quote as the quote server's clients write it: rounded to three decimals, shown in a
    // form the reader takes back on this desktop ("12.3450" where "12.345" could be thousands).
    ShowFigure(m_price, rounding::Rounded(price, 3), 3);
    // A price set by the dialog emits no textEdited, so the total has to be brought up to date by
    // hand.
    UpdateTotal();
}

void CBuy::OnFindSymbol()
{
    CFindSymbol sheet(this);
    if (sheet.exec() == QDialog::Accepted && !sheet.Symbol().isEmpty()) {
        m_symbol->setEditText(sheet.Symbol());
        m_symbol->lineEdit()->selectAll();
        // A class outside the list of types is ignored and the type chosen before stays.
        if (sheet.AssetClass() >= 0 && sheet.AssetClass() <= 9)
            m_type->setCurrentIndex(sheet.AssetClass());
    }
    // A new type lays the dialog out again (through its change signal).
    UpdateGetQuote();
}

// Resets what hangs on the security type. The price is emptied or set to 1.00 on the way, so
// stored figures have to be put in after this has run, and OnItemChanged must follow to fit the
// fields to the kind.
void CBuy::OnTypeChanged()
{
    const int type = m_type->currentIndex();
    // Without the blocker, clear and addItems would call OnItemChanged while the list is empty or
    // only just being filled.
    const QSignalBlocker block(m_transaction);
    m_transaction->clear();
    m_transaction->addItems(type == kEmployeeStockOption ? EmployeeOptionListNames() : OrdinaryListNames());
    if (type == kEmployeeStockOption)
        m_transaction->setCurrentIndex(2);  // Grant
    // Holdings of these two types are counted in money: with the price fixed at 1.00 the quantity
    // is the amount itself.
    const bool unitPrice = type == kCertificateOfDeposit || type == kMoneyMarket;
    m_price->setEnabled(!unitPrice);
    m_price->setText(unitPrice ? QStringLiteral("1.00") : QString());
    // The price and quantity captions name what a unit of the security is.
    static const char* const kPriceLabels[] = {"Bond &Price:", "Unit &Price", "Strike &Price", "Share &Price",
                                               "Fund &Price",  "Fund &Price", "Share &Price",  "Price",
                                               "Share &Price", "Warrant &Price"};
    // The captions stand in the order of AssetClassNames; the clamp covers an index of -1.
    m_priceLabel->setText(QString::fromLatin1(kPriceLabels[std::clamp(type, 0, 9)]));
    m_quantityLabel->setText(type == kCertificateOfDeposit ? QStringLiteral("Face &Value:") : QStringLiteral("Quantity:"));
    m_contracts->setCurrentIndex(0);
    m_description->setVisible(type == kBond || type == kCertificateOfDeposit || type == kEmployeeStockOption || type == kOther);
    // These two types drop a symbol that was already typed; for the others only an empty box is
    // filled.
    if (type == kCertificateOfDeposit || type == kOther)
        m_symbol->setEditText(QStringLiteral("<NONE>"));
    else if (m_symbol->currentText().trimmed().isEmpty())
        m_symbol->setEditText(QStringLiteral("<NONE>"));
    const bool money = type != kEmployeeStockOption;
    m_commission->setVisible(money);
    m_commissionLabel->setVisible(money);
    m_total->setVisible(money);
    m_remember->setVisible(money);
}

// Chooses among three layouts: employee options, kinds with a single amount, and trades or share
// movements. What is hidden or disabled here matters beyond the looks, because CheckFigures passes
// over such fields.
void CBuy::OnItemChanged()
{
    const int kind = Kind();
    if (EmployeeList()) {
        // A vesting records a quantity alone, so the price and the commission go.
        const bool vest = kind == kVest;
        m_price->setVisible(!vest);
        m_priceLabel->setVisible(!vest);
        m_priceLabel->setText(QStringLiteral("&Price"));
        m_contracts->setVisible(false);
        m_commission->setVisible(!vest);
        m_commissionLabel->setVisible(!vest);
        m_total->setVisible(false);
        // A strike typed for one kind is not carried over to the next.
        m_price->clear();
        m_quantity->setVisible(true);
        m_quantityLabel->setVisible(true);
        m_quantity->setEnabled(true);
        SyncCaptions();
        return;
    }
    if (IsTotalAmountKind(kind)) {
        // The income kinds have one amount, typed in the commission field.
        m_commissionLabel->setText(QStringLiteral("Total Amount"));
        m_commission->setVisible(true);
        m_commissionLabel->setVisible(true);
        // Hiding keeps the texts, so the quantity and price are still there when the user goes
        // back to a trade. Check empties them when a single-amount entry is accepted.
        for (QWidget* w : std::initializer_list<QWidget*>{m_price, m_priceLabel, m_quantity, m_quantityLabel, m_total,
                                                          m_remember, m_contracts, m_description})
            w->setVisible(false);
        SyncCaptions();
        return;
    }
    m_commissionLabel->setText(QStringLiteral("Commission:"));
    for (QWidget* w : std::initializer_list<QWidget*>{m_price, m_priceLabel, m_quantity, m_quantityLabel, m_total,
                                                      m_commission, m_commissionLabel})
        w->setVisible(true);
    m_contracts->setVisible(m_type->currentIndex() == kOption);
    const int shownType = m_type->currentIndex();
    m_description->setVisible(shownType == kBond || shownType == kCertificateOfDeposit ||
                              shownType == kEmployeeStockOption || shownType == kOther);
    // Adding or removing shares has a quantity and no money figures. The other three are emptied
    // as well as disabled, so that Figures reads them as 0.
    const bool shares = kind == kAddShrs || kind == kRemShrs;
    for (QLineEdit* e : {m_price, m_commission, m_total}) {
        e->setEnabled(!shares);
        if (shares)
            e->clear();
    }
    m_quantity->setEnabled(true);
    const int type = m_type->currentIndex();
    // Has to come after the loop above, which has just enabled the price for trades of each type.
    if (!shares && (type == kCertificateOfDeposit || type == kMoneyMarket)) {
        m_price->setText(QStringLiteral("1.00"));
        m_price->setEnabled(false);
    }
    SyncCaptions();
}

// Captions given to addRow as text are labels made by the form, and they do not vanish with their
// field. isHidden is asked rather than isVisible, which is false for all fields until the dialog
// itself is on the screen.
void CBuy::SyncCaptions()
{
    for (QWidget* field : {static_cast<QWidget*>(m_description), static_cast<QWidget*>(m_total)})
        if (QWidget* caption = m_form->labelForField(field))
            caption->setVisible(!field->isHidden());
}

bool CBuy::EmployeeList() const { return m_type->currentIndex() == kEmployeeStockOption; }

// The same position means different kinds in the two lists (0 is Buy or Exercise), so the type is
// consulted as well. An index of -1 counts as the first entry.
int CBuy::Kind() const { return KindOfListPosition(EmployeeList(), std::max(0, m_transaction->currentIndex())); }
int CBuy::AssetClass() const { return m_type->currentIndex(); }
QString CBuy::Symbol() const { return m_symbol->currentText().trimmed().toUpper(); }
QString CBuy::Description() const { return m_description->text(); }
QDate CBuy::Date() const { return m_date->date(); }
void CBuy::SetDate(const QDate& date) { m_date->setDate(date); }

// Text that is no number comes back as 0 without a word, so an entry is to be recorded from these
// figures only after Check has returned true.
EntryFigures CBuy::Figures() const
{
    return EntryFigures{Value(m_quantity), Value(m_price), Value(m_commission), Value(m_total)};
}

// The kind must be chosen before this is called, as it decides whether the commission field takes
// the commission or the total.
void CBuy::SetFigures(const EntryFigures& f)
{
    // Every digit of a stored figure shows, so that OK on figures nobody changed records
    // them as they were.
    ShowFigure(m_quantity, f.quantity, 2);
    ShowFigure(m_price, f.price, 2);
    // The income kinds show their total in the one amount field they have.
    ShowFigure(m_commission, !EmployeeList() && IsTotalAmountKind(Kind()) ? f.total : f.commission, 2);
    ShowFigure(m_total, f.total, 2);
}

// Runs while the user types, with unfinished figures counting as 0. Buying 100 at 12.34 with a
// commission of 9.95 shows 1234.00 + 9.95 = 1243.95 where the multiplier is 1.
void CBuy::UpdateTotal()
{
    const int kind = Kind();
    // The kinds left out here have no total that follows from price and quantity; m_updating keeps
    // a change made by the dialog itself from starting another calculation.
    if (m_updating || EmployeeList() || IsTotalAmountKind(kind) || kind == kAddShrs || kind == kRemShrs)
        return;
    m_updating = true;
    // The money that moves is whole cents: the total shown is the one the cash takes.
    m_total->setText(FormatFixed(CentsOf(EntryTotal(kind, AssetClass(), Value(m_quantity), Value(m_price), Value(m_commission))), 2));
    m_updating = false;
}

// The way back from the total: 1000 at price 30 without commission gives a quantity of 33.3333.
// Multiplied out, that is 999.999, within the cent NeedsAdjustment allows, so Check does not ask
// about it. While no price is typed the quantity becomes 0.0000.
void CBuy::OnTotalEdited()
{
    const int kind = Kind();
    if (m_updating || EmployeeList() || IsTotalAmountKind(kind) || kind == kAddShrs || kind == kRemShrs)
        return;
    m_updating = true;
    m_quantity->setText(FormatFixed(QuantityFromTotal(kind, AssetClass(), Value(m_total), Value(m_price), Value(m_commission)), 4));
    m_updating = false;
}

// Judges the entry and also finishes it: on the way to true it may move the amount to the total,
// apply an adjustment or bring the total to the cent. The first refusal returns false and leaves
// the later fields untested.
bool CBuy::Check()
{
    if (m_date->Refused())
        return false;
    // The symbol and description are kept in the files' Windows-1252 text.
    if (!RefuseUnencodable(Symbol()).ok || !RefuseUnencodable(Description()).ok)
        return false;
    const int type = AssetClass();
    // No holding can be found or made without a symbol: "<NONE>" stands for none.
    if (!m_editMode && Symbol().isEmpty()) {
        prompts::Show(QStringLiteral("You must enter a symbol for this type of security."));
        return false;
    }
    // These types need a real ticker, while a bond, certificate of deposit, index, option or other
    // security may go in under "<NONE>". Editing skips both symbol tests, since the box is hidden
    // then.
    if (!m_editMode && (type == kEmployeeStockOption || type == kMoneyMarket || type == kMutualFund || type == kStock ||
                        type == kWarrant)) {
        const QString s = Symbol();
        if (s.isEmpty() || s == QLatin1String("<NONE>")) {
            prompts::Show(QStringLiteral("You must enter a symbol for this type of security."));
            return false;
        }
    }
    // Comes before the steps below because they read the fields through Value, which would take
    // unreadable text for 0.
    if (!CheckFigures())
        return false;
    const int kind = Kind();
    if (EmployeeList())
        return true;
    if (IsTotalAmountKind(kind)) {
        // The "Total Amount" is the transaction's total; nothing else is kept.
        m_total->setText(m_commission->text());
        // Emptied only after the copy, since the amount was typed in this very field. Figures then
        // gives the amount as the total and 0 for the rest.
        m_commission->clear();
        m_price->clear();
        m_quantity->clear();
        return true;
    }
    if (kind == kBuy || kind == kSell || IsReinvestKind(kind) || kind == kShort || kind == kCover) {
        EntryFigures f = Figures();
        if (NeedsAdjustment(kind, AssetClass(), f)) {
            // The result of exec is not needed: a button is checked from the start, so a dialog
            // closed with Escape still has a choice, though only OK stores it in the profile. For
            // 10 bought at 20 with commission 5 and total 210, the commission becomes 10 or the
            // total 205, for instance.
            CAdjust adjust(this);
            adjust.exec();
            Adjust(adjust.Choice(), kind, AssetClass(), f);
            // Adjust changed only the local copy. The fields are rewritten from it because Figures
            // reads them afresh each time it is called.
            m_updating = true;
            ShowFigure(m_quantity, f.quantity, 2);
            ShowFigure(m_price, f.price, 2);
            ShowFigure(m_commission, f.commission, 2);
            ShowFigure(m_total, f.total, 2);
            m_updating = false;
        } else if (!(FigureUnchanged(m_quantity) && FigureUnchanged(m_price) && FigureUnchanged(m_commission) &&
                     FigureUnchanged(m_total))) {
            // A total within a cent of the figures is their total to the cent: the one the
            // list shows and the cash takes. Figures nobody changed stay as they were.
            const double cents = CentsOf(EntryTotal(kind, AssetClass(), f.quantity, f.price, f.commission));
            // 3 at 3.333 makes 9.999, so a typed 9.99 passes as within a cent and is replaced by
            // 10.00 here.
            if (f.total != cents) {
                m_updating = true;
                ShowFigure(m_total, cents, 2);
                m_updating = false;
            }
        }
        // Stored after a possible adjustment, so that the commission remembered is the one in the
        // entry.
        if (m_remember->isChecked())
            Profile::User().WriteString(kSection, QStringLiteral("Commission"), m_commission->text());
    }
    return true;
}

// Tests the fields from the quantity down to the total and stops at the first refusal. A field the
// kind hides or disables is passed over, whatever text it still holds.
bool CBuy::CheckFigures()
{
    // A figure that is not a number, or a quantity or price that cannot be, keeps the
    // dialog open with what was typed, instead of recording nothing or a wrong total.
    const int kind = Kind();
    double v = 0.0;
    if (Typable(m_quantity)) {
        if (!ReadKeptFigure(m_quantity, false, &v))
            return false;
        if (!(v > 0.0)) {
            RefuseEntry(m_quantity, QStringLiteral("Please enter a quantity greater than 0."));
            return false;
        }
        if (v > kMaxEntryQuantity) {
            // The limit is written out with English separators, as 10,000,000,000.
            RefuseEntry(m_quantity, QStringLiteral("Please enter a quantity of no more than %1.")
                                        .arg(QLocale(QLocale::English).toString(qlonglong(kMaxEntryQuantity))));
            return false;
        }
    }
    if (Typable(m_price)) {
        // The employee options' price is a strike, which may be left empty or 0.
        if (!ReadKeptFigure(m_price, EmployeeList(), &v))
            return false;
        // Outside the employee options a price of 0 is refused, which also suits QuantityFromTotal
        // and Adjust: both divide by the price.
        if (EmployeeList() ? v < 0.0 : !(v > 0.0)) {
            RefuseEntry(m_price, EmployeeList() ? QStringLiteral("Please enter a price of 0 or more.")
                                                : QStringLiteral("Please enter a price greater than 0."));
            return false;
        }
    }
    if (Typable(m_commission)) {
        // One field with two meanings. As a total amount it must be filled in, and its decimals
        // are not limited because it is booked to the cent; as a commission it may be empty, which
        // reads as 0, but must fit the decimals the file keeps.
        const bool amount = !EmployeeList() && IsTotalAmountKind(kind);
        if (!(amount ? ReadFigure(m_commission, false, &v) : ReadKeptFigure(m_commission, true, &v)))
            return false;
        // An income or expense amount is what was paid, never below 0: a wrong one is
        // mended or deleted on the holding's Transactions page.
        if (amount && !(v > 0.0)) {
            RefuseEntry(m_commission, QStringLiteral("Please enter a total amount greater than 0."));
            return false;
        }
        // It is booked to the cent: less than half a cent would be an income of 0.00.
        if (amount && CentsOf(v) == 0.0) {
            RefuseEntry(m_commission, QStringLiteral("Please enter a total amount of at least 0.01."));
            return false;
        }
        if (!amount && v < 0.0) {
            RefuseEntry(m_commission, QStringLiteral("Please enter a commission of 0 or more."));
            return false;
        }
    }
    // An empty total passes here and is filled in by the next step.
    if (Typable(m_total) && !ReadFigure(m_total, true, &v))
        return false;
    if (Typable(m_total) && IsEmpty(m_total))
        UpdateTotal();  // an emptied total is the figures' own
    return true;
}

// exec returns Accepted only after Check has passed, so a caller then finds a complete entry in
// the fields.
void CBuy::accept()
{
    if (Check())
        QDialog::accept();
}

// Records the entry and keeps the dialog open, with the symbol, type, kind, date and description
// left for the next one.
void CBuy::RecordAnother()
{
    if (!Check() || !m_view)
        return;
    // Has to run before the fields are emptied, as the entry is taken from this dialog.
    RecordFromBuy(*m_view, *this, false);
    m_total->clear();
    // After a trade with the box ticked, this is the commission Check has just stored.
    m_commission->setText(m_remember->isChecked()
                              ? Profile::User().GetString(kSection, QStringLiteral("Commission"), QStringLiteral("0.0"))
                              : QString());
    m_price->clear();
    m_quantity->clear();
    m_symbol->setFocus();
}

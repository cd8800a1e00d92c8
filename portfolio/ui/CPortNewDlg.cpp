/*
 * Runs the New Account wizard and the imports that add accounts to a portfolio. NewAccount loops
 * over the first page and then hands over to the regular account page, one of two file choosers or
 * the view's restore. An import has two steps: a Read function turns the file into a data object,
 * then an Apply function adds its accounts to the model and gives back the index of the first new
 * one, which FinishImport selects. A tag file import that fails while the portfolio has no
 * accounts starts the wizard again, so NewAccount and ImportTagFile can nest.
 */
#include "portfolio/ui/CPortNewDlg.h"

#include "appservices/core/CTextToSpeech.h"
#include "appservices/core/PryxAppBase.h"
#include "companydb/core/CompanyList.h"
#include "platform/core/Profile.h"
#include "platform/core/ProgramEnding.h"
#include "platform/core/Prompts.h"
#include "portfolio/core/PortfolioImport.h"
#include "portfolio/ui/CImportPortfolioDlg.h"
#include "portfolio/ui/CModelPortfolioDlg.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/PortfolioEntry.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/DateField.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

using namespace portfolio;

CPortNewDlg1::CPortNewDlg1(int choice, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("New Account "));
    auto* layout = new QVBoxLayout(this);
    m_group = new QButtonGroup(this);
    // A text's position here becomes its button id, and NewAccount branches on that id: 0 regular,
    // 1 model portfolio, 2 import, otherwise a saved portfolio. A change of order or number must
    // be matched there, in the loop bound and in the clamp of SetChoice.
    const char* texts[] = {"&Regular Account: Enter transactions manually", "&Marrowby Model Portfolio",
                           "&Import Existing Account(s) ", "&Open A Saved Portfolio "};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(texts[i]));
        m_group->addButton(b, i);
        layout->addWidget(b);
    }
    SetChoice(choice);
    auto* box = new QDialogButtonBox;
    box->addButton(QStringLiteral("&Next"), QDialogButtonBox::AcceptRole);
    box->addButton(QDialogButtonBox::Cancel);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

// checkedId gives -1 when no button is checked; that counts as choice 0.
int CPortNewDlg1::Choice() const { return std::max(0, m_group->checkedId()); }
// The clamp keeps the id among the four buttons (7 becomes 3, -1 becomes 0), so button() does not
// return null here.
void CPortNewDlg1::SetChoice(int choice) { m_group->button(std::clamp(choice, 0, 3))->setChecked(true); }

CPortNewDlg2::CPortNewDlg2(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("New Account "));
    auto* form = new QFormLayout(this);
    m_name = new QLineEdit;
    m_name->setMaxLength(80);
    m_linkCash = new QCheckBox(QStringLiteral("Link to a cash account to keep track of cash balance (Optional)"));
    m_initialCash = new QLineEdit(QStringLiteral("0.00"));
    m_initialCash->setAccessibleName(QStringLiteral("Initial cash balance"));
    // toggled fires only on a change, so the field must start disabled to agree with the unticked
    // box.
    m_initialCash->setEnabled(false);
    m_date = new DateField(QDate::currentDate());
    form->addRow(QStringLiteral("Account name:"), m_name);
    form->addRow(m_linkCash);
    form->addRow(QStringLiteral("Initial cash balance: $"), m_initialCash);
    form->addRow(QStringLiteral("Opening date:"), m_date);
    connect(m_linkCash, &QCheckBox::toggled, m_initialCash, &QWidget::setEnabled);
    auto* box = new QDialogButtonBox;
    // An ActionRole button emits neither accepted nor rejected, so Back has its own connection
    // below and ends the dialog with kBack (2), distinct from Rejected (0) and Accepted (1).
    QPushButton* back = box->addButton(QStringLiteral("&Back"), QDialogButtonBox::ActionRole);
    box->addButton(QStringLiteral("&Next"), QDialogButtonBox::AcceptRole);
    box->addButton(QDialogButtonBox::Cancel);
    connect(back, &QPushButton::clicked, this, [this] { done(kBack); });
    // accept is virtual, so this connection reaches the override below and its checks.
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(box);
}

// Each early return leaves the page open for correction; the dialog closes as accepted only
// through the base call at the end.
void CPortNewDlg2::accept()
{
    if (m_name->text().trimmed().isEmpty()) {
        prompts::Show(QStringLiteral("You must enter a name for this account."));
        return;
    }
    if (m_date->Refused())
        return;
    if (m_linkCash->isChecked()) {
        double cash = 0.0;
        if (!TakeAmount(m_initialCash, &cash))
            return;
        // The amount is stored before its sign is tested, so a refused -5 stays in m_cash while
        // the page is open. The next attempt with the box ticked parses the field again, and with
        // the box unticked Cash gives 0 whatever m_cash holds.
        m_cash = cash;
        if (cash < 0.0) {
            RefuseEntry(m_initialCash, QStringLiteral("Please enter an amount of 0 or more."));
            return;
        }
    }
    QDialog::accept();
}

double CPortNewDlg2::Cash() const { return m_linkCash->isChecked() ? m_cash : 0.0; }

namespace {

// Handed to the importers as a callback that turns a company id into ticker, last price and name.
// The outputs are written only on success; with no current list or an unknown id it returns false
// and leaves them as they were.
bool LookupCompany(int32_t id, QString* ticker, double* last, QString* name)
{
    const CompanyList* list = CPortView::CurrentCompanyList();
    const int i = list ? list->FindById(id) : -1;
    if (i < 0)
        return false;
    // The ticker is read up to its first zero byte or the full size of its array, so one that
    // fills the array needs no terminator.
    const CompanyListEntry& e = list->Entry(i);
    *ticker = QString::fromLatin1(e.ticker, int(qstrnlen(e.ticker, sizeof e.ticker)));
    *last = e.lastPrice;
    *name = ListEntryName(e);
    return true;
}

// Climbs the parent chain and closes the nearest MDI subwindow; a view that sits in none is left
// alone.
void ClosePortfolioWindow(CPortView& view)
{
    for (QWidget* w = view.parentWidget(); w; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
            sub->close();
            return;
        }
}

// Adds the account, records its opening deposit and goes straight on to a buy entry. If the model
// refuses the name, nothing further happens.
void RegularAccount(CPortView& view, const CPortNewDlg2& page)
{
    PortfolioModel& model = view.Document().Model();
    // An account name is stored without commas: each one becomes a blank.
    if (!model.AddAccount(page.m_name->text().replace(QLatin1Char(','), QLatin1Char(' '))))
        return;
    AccountRecord& account = model.Accounts().back();
    ApplyNewAccountDefaults(account, Profile::User());
    // The new account is the last one, so with three accounts its index is 2. It is selected
    // before the deposit is recorded because the request below sets no account.
    view.SelectAccount(int(model.Accounts().size()) - 1);
    const double cash = page.Cash();
    EntryRequest deposit;
    deposit.kind = kDeposit;
    deposit.assetClass = kCashClass;
    deposit.ticker = QStringLiteral("<CASH>");
    deposit.date = page.m_date->date();
    // An opening cash of 250 gives the figures 1, 250, 0, 250. The deposit is recorded for
    // unlinked cash too, with an amount of 0.
    deposit.figures = EntryFigures{1.0, cash, 0.0, cash};
    RecordEntry(view, deposit);
    view.RefreshGrid();
    view.SelectRow(view.GetRowCount() > 0 ? 1 : 0);
    view.SelectAccount(int(model.Accounts().size()) - 1);
    RecordInvestmentTransaction(view, kBuy);
}

} // namespace

namespace {

// What every import does after adding accounts: the grid shows them, on the first new one,
// and quotes are asked for while online.
void FinishImport(CPortView& view, int firstAccount)
{
    view.RefreshGrid();
    view.SelectAccount(firstAccount);
    view.UpdatePricesAfterEntry();
}

// Returns true when there was nothing to refuse, so callers can test it as the success of the
// step; a failure is shown first and then gives false.
bool ShowRefusal(const Result& r)
{
    if (r)
        return true;
    prompts::Show(r.message, QStringLiteral("Message"), prompts::Buttons::Ok, prompts::Icon::Warning);
    return false;
}

// A tag file (the other program's .inv, keepCodes false, or a model portfolio).
bool ImportTagFile(CPortView& view, const QString& path, bool keepCodes)
{
    PortfolioModel& model = view.Document().Model();
    const TagFileImport data = ReadTagFile(path, keepCodes, model.Now());
    // The match is on the exact text, so rewording the reader's message would send this failure to
    // the other branch.
    if (!data.result) {
        // A file that does not open says so plainly; a refused one names the file.
        if (data.result.message == QLatin1String("Import Portfolio file failed to open"))
            prompts::Show(data.result.message);
        else
            ShowRefusal(data.result);
    } else {
        // Filled by ApplyTagFileImport and used only after it succeeds.
        int first = -1;
        if (ShowRefusal(ApplyTagFileImport(model, data, path, &first))) {
            FinishImport(view, first);
            return true;
        }
    }
    // Both a failed read and a failed apply end here. With no account to show, the wizard runs to
    // its end inside this call, and the result is still false even if that nested wizard added an
    // account.
    if (model.Accounts().empty())
        NewAccount(view);
    return false;
}

// An import's warnings are read aloud too, for a user who has speech on.
void Say(const QString& text)
{
    if (CTextToSpeech* speech = theApp().m_pSpeech)
        speech->Speak(text);
}

// Swallows every click, key, wheel turn and touch while it is installed. A local event loop
// told to exclude user input only holds that input back and hands all of it over once the
// loop ends; a pause that takes no input must let none of it act afterwards either.
class UserInputDropper : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Returning true consumes the event before its target sees it. Whatever is not listed
        // passes, including paint and timer events, which the pause needs to repaint and to end.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
        }
    }
};

// A file that is no Quicken investment account is explained aloud and in a plain box, and
// the program then pauses for two seconds (painting, taking no input) before it goes on,
// so that the spoken explanation is not cut across by what comes next.
void RefuseQuickenFile(CPortView& view, const QString& text)
{
    Say(text);
    prompts::Show(text);
    // The filter goes in after the box has closed, since the box needs the user's click. Installed
    // on the application object, it sees the events of all windows, not just the view's.
    UserInputDropper dropper;
    qApp->installEventFilter(&dropper);
    QEventLoop loop;
    QTimer pause(&view);
    pause.setObjectName(QStringLiteral("quickenRefusalPause"));
    pause.setSingleShot(true);
    // Qt's default coarse timer may be off by 5 percent, which is 100 ms on a 2000 ms pause.
    pause.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pause, &QTimer::timeout, &loop, &QEventLoop::quit);
    pause.start(kQuickenRefusalPauseMs);
    // Nobody listens while the program ends by itself: the pause ends with it.
    const programending::Work work([&loop] { QTimer::singleShot(0, &loop, &QEventLoop::quit); });
    loop.exec();
    qApp->removeEventFilter(&dropper);
}

// Common end of the imports other than tag files. A failed read is not tested in general here: the
// data goes to ApplyImport as it is, and the Result that comes back decides.
bool ApplyAndFinish(CPortView& view, const ImportData& data, const QString& path, bool quicken)
{
    int first = -1;
    // These two messages are caught before anything is applied, so the model stays untouched and
    // the user gets the spoken refusal with its pause in place of the usual warning box.
    if (quicken && (data.result.message == QLatin1String(kQuickenNoSecurities)
                    || data.result.message == QLatin1String(kQuickenNoTransactions))) {
        RefuseQuickenFile(view, data.result.message);
        return false;
    }
    if (!ShowRefusal(ApplyImport(view.Document().Model(), data, path, quicken, &first)))
        return false;
    FinishImport(view, first);
    // The accounts are already in the model and on the grid by now, so this is advice and the
    // import still counts as successful.
    if (data.missingSymbols) {
        Say(QStringLiteral("It appears that some securities may be missing symbols. Please review securities with symbols denoted by a question mark and edit as neccessary."));
        prompts::Show(QStringLiteral("It appears that some securities may be missing symbols. Please review securities with symbols denoted by a ? and edit as neccessary."),
                      QStringLiteral("Message"), prompts::Buttons::Ok, prompts::Icon::Warning);
    }
    return true;
}

} // namespace

bool ImportChosenFile(CPortView& view, int code, const QString& path)
{
    if (path.isEmpty())
        return false;
    PortfolioModel& model = view.Document().Model();
    // The date comes from the model's clock, not from the system directly, so an import is dated
    // like the rest of the model.
    const QDate today = model.Now().date();
    switch (code) {
    // Keep this mapping in step with the chooser's end codes: a code without a case adds nothing
    // and returns false.
    case CImportPortfolioDlg::kCodeInvestor: return ImportTagFile(view, path, false);
    case CImportPortfolioDlg::kCodeQuicken: return ApplyAndFinish(view, ReadQuickenAccount(path, today), path, true);
    case CImportPortfolioDlg::kCodeSurvey: return ApplyAndFinish(view, ReadSurveyPortfolio(path, LookupCompany, today), path, false);
    default: return false;
    }
}

bool ImportModelPortfolio(CPortView& view, const CModelPortfolioDlg& chooser)
{
    if (chooser.Selection() == CModelPortfolioDlg::kUserList) {
        if (QFileInfo(chooser.Path()).isDir())
            return false;  // no list was chosen
        PortfolioModel& model = view.Document().Model();
        const ImportData data = ReadTickerList(chooser.Path(), chooser.Setup(), chooser.Amount(), LookupCompany, model.Now().date());
        // An unreadable list is reported here and goes no further; other failures pass on to
        // ApplyAndFinish. This too depends on the exact message text.
        if (!data.result && data.result.message == QLatin1String("List could not be read.")) {
            prompts::Show(data.result.message, QStringLiteral("Message"), prompts::Buttons::Ok, prompts::Icon::Warning);
            return false;
        }
        return ApplyAndFinish(view, data, chooser.Path(), false);
    }
    // A model portfolio is a tag file read with its codes kept, so its failure on an empty
    // portfolio also reopens the wizard.
    return ImportTagFile(view, chooser.Path(), true);
}

void ImportPortfolioFile(CPortView& view)
{
    CImportPortfolioDlg chooser(view.Document().DataFolder(), &view);
    // The chooser is compared with Rejected, not Accepted, because its other results count as a
    // choice; EndCode then tells which importer to run.
    if (chooser.exec() == QDialog::Rejected || chooser.Path().isEmpty())
        return;
    // The cash advice below follows a successful import only. The wizard calls ImportChosenFile
    // directly and so does not show it.
    if (!ImportChosenFile(view, chooser.EndCode(), chooser.Path()))
        return;
    // The other programs keep no cash movements: the user is told to enter them.
    if (chooser.EndCode() == CImportPortfolioDlg::kCodeInvestor)
        prompts::Show(QStringLiteral("Because Microsoft Investor does not allow cash deposits or\nwithdrawals, you may have to adjust your cash balance by manually entering cash transactions."),
                      QStringLiteral("Message"));
    else if (chooser.EndCode() == CImportPortfolioDlg::kCodeSurvey)
        prompts::Show(QStringLiteral("Because Marrowby Quillane version 2.1 does not allow cash deposits or\nwithdrawals, you may have to adjust your cash balance by manually entering cash transactions."),
                      QStringLiteral("Message"));
}

void NewAccount(CPortView& view)
{
    // Kept outside the loop so that Back reopens page 1 with the same option checked.
    int choice = 0;
    for (;;) {
        CPortNewDlg1 first(choice, &view);
        if (first.exec() != QDialog::Accepted) {
            // Backing out of a New Portfolio keeps the window, with the portfolio it had.
            if (!view.Document().NewPortfolioPending())
                ClosePortfolioWindow(view);
            return;
        }
        choice = first.Choice();
        if (choice == 0) {
            // Built anew on each pass, so a name or amount typed before Back is not kept.
            CPortNewDlg2 second(&view);
            const int result = second.exec();
            if (result == CPortNewDlg2::kBack)
                continue;
            // Cancel on this page ends the wizard but leaves the portfolio window open, unlike
            // Cancel on page 1.
            if (result == QDialog::Accepted)
                RegularAccount(view, second);
            return;
        }
        if (choice == 1) {
            CModelPortfolioDlg chooser(view.Document().DataFolder(), theApp().Settings().listFolder, &view);
            if (chooser.exec() == QDialog::Accepted)
                ImportModelPortfolio(view, chooser);
        } else if (choice == 2) {
            CImportPortfolioDlg chooser(view.Document().DataFolder(), &view);
            if (chooser.exec() != QDialog::Rejected)
                ImportChosenFile(view, chooser.EndCode(), chooser.Path());
        } else {
            view.RestorePortfolio();
        }
        // Back on page 2 is the only way round the loop. A cancelled chooser or a failed import
        // ends the wizard here, without a return to page 1.
        return;
    }
}

// Transaction entry, the New Account wizard, the detail sheets and the transaction report,
// driven as a user drives them.
#include "online/core/OnlineFlags.h"
#include "platform/core/Profile.h"
#include "platform/core/TypedNumber.h"
#include "platform/ui/GridPrinting.h"
#include "portfolio/core/HoldingPages.h"
#include "portfolio/core/MoneyText.h"
#include "portfolio/core/PortfolioAlerts.h"
#include "portfolio/ui/CBuy.h"
#include "portfolio/ui/CGridListCtrl.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortNewDlg.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/CPPageAlertDetails.h"
#include "portfolio/ui/CTransactionDlg.h"
#include "portfolio/ui/PortfolioSheets.h"
#include "portfolio/ui/PortfolioWindow.h"
#include "tests/common/TestUtil.h"
#include "tests/common/TypedDateCases.h"
#include "tests/portfolio/PortfolioFixture.h"
#include "tests/common/ScriptedPrompts.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>

namespace portfolio_entry_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

class PortfolioEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SaveWindowFixture(dir.path()));
        InstallPortfolioWindows();
        Profile::User().Remove("Portfolio", "Remember");
        online = g_bOnline;
        g_bOnline = 0;
        doc = std::make_unique<CPortDoc>(dir.path());
        doc->OnNewDocument();
        view = std::make_unique<CPortView>(*doc);
    }
    void TearDown() override
    {
        view.reset();
        doc.reset();
        CPortView::SetSheetRunner({});
        g_bOnline = online;
    }

    PortfolioModel& Model() { return doc->Model(); }
    int Holdings(int32_t accountId, const QString& ticker)
    {
        int n = 0;
        for (const PositionRecord& p : Model().Positions())
            n += p.accountId == accountId && QString::fromLatin1(p.ticker).trimmed() == ticker;
        return n;
    }
    // The transaction entered last (the table is kept in date order).
    const TransactionRecord& LastTransaction()
    {
        const auto& txs = Model().Transactions();
        return *std::max_element(txs.begin(), txs.end(),
                                 [](const TransactionRecord& a, const TransactionRecord& b) { return a.keyNumber < b.keyNumber; });
    }
    // Selects the first account's cash row; false when the grid shows none.
    bool SelectCashRow()
    {
        for (int row = 1; row <= view->GetRowCount(); ++row) {
            view->SelectRow(row);
            if (view->SelRowKind() == ROWKIND_CASH)
                return true;
        }
        return false;
    }
    // Selects the grid row of the holding with that description; its row, or 0.
    int SelectRowDescribed(const QString& description)
    {
        for (int r = 1; r <= view->GetRowCount(); ++r) {
            view->SelectRow(r);
            if (view->SelRowKind() == ROWKIND_INVESTMENT &&
                Model().Positions()[size_t(view->SelPosition())].Description() == description)
                return r;
        }
        return 0;
    }
    static void Type(QLineEdit* edit, const QString& text)
    {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Opens Record a Transaction on the Brokerage, fills in a buy of 5 ACME at 10 and lets
    // `dated` set the date and press OK.
    void BuyFiveAcme(const std::function<void(CBuy*)>& dated)
    {
        view->SelectRow(1);  // the Brokerage
        testutil::DriveDialog<CBuy>("buy", [&](CBuy* dlg) {
            dlg->m_symbol->setEditText("ACME");
            Type(dlg->m_quantity, "5");
            Type(dlg->m_price, "10");
            dated(dlg);
        });
        commands::Execute({view.get()}, CPortView::kCmdMenuBuy);
    }
    // Records a 2 for 1 split of the page's holding through the Split dialog.
    static void SplitTwoForOne(CPPageTransactions& page)
    {
        testutil::DriveDialog<CSplitInfoDlg>("split", [](CSplitInfoDlg* dlg) {
            dlg->m_newShares->setText("2");
            dlg->m_oldShares->setText("1");
            dlg->accept();
        });
        page.OnSplit();
    }

    // Answers the Adjustment question with its default whenever it comes up, noting that it did.
    static void AnswerAdjustment(QTimer& watch, bool& asked)
    {
        QObject::connect(&watch, &QTimer::timeout, [&asked] {
            if (CAdjust* adjust = testutil::FindModal<CAdjust>()) {
                asked = true;
                adjust->accept();
            }
        });
        watch.start(10);
    }

    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPortDoc> doc;
    std::unique_ptr<CPortView> view;
    int online = 0;
};

TEST_F(PortfolioEntryTest, RecordABuyWithTheLiveTotalAndOneHoldingPerTicker)
{
    view->SelectRow(1);  // the Brokerage
    testutil::DriveDialog<CBuy>("buy", [](CBuy* dlg) {
        EXPECT_EQ(dlg->Kind(), kBuy);
        dlg->m_symbol->setEditText("acme ");
        Type(dlg->m_quantity, "100");
        Type(dlg->m_price, "10");
        Type(dlg->m_commission, "15");
        EXPECT_EQ(dlg->m_total->text(), "1015.00");
        // Typing the total works the quantity back.
        Type(dlg->m_total, "2015");
        EXPECT_EQ(dlg->m_quantity->text(), "200.0000");
        dlg->accept();
    });
    commands::Execute({view.get()}, CPortView::kCmdMenuBuy);
    EXPECT_EQ(Holdings(0, "ACME"), 1);
    EXPECT_DOUBLE_EQ(LastTransaction().amount, 2015.0);
    EXPECT_DOUBLE_EQ(LastTransaction().quantity, 200.0);

    // "ACME" again in the same account lands in the same holding; options multiply by 100.
    testutil::DriveDialog<CBuy>("second buy", [](CBuy* dlg) {
        dlg->m_symbol->setEditText("ACME");
        Type(dlg->m_quantity, "10");
        Type(dlg->m_price, "2.50");
        Type(dlg->m_commission, "15");
        dlg->accept();
    });
    commands::Execute({view.get()}, CPortView::kCmdMenuBuy);
    EXPECT_EQ(Holdings(0, "ACME"), 1);
    EXPECT_EQ(Holdings(1, "ACME"), 1);  // the Retirement's own

    testutil::DriveDialog<CBuy>("option", [](CBuy* dlg) {
        dlg->m_symbol->setEditText("XYZ");
        dlg->m_type->setCurrentIndex(kOption);
        dlg->m_transaction->setCurrentIndex(1);  // Sell
        Type(dlg->m_quantity, "10");
        Type(dlg->m_price, "2.50");
        Type(dlg->m_commission, "15");
        EXPECT_EQ(dlg->m_total->text(), "2485.00");
        dlg->m_transaction->setCurrentIndex(0);
        Type(dlg->m_commission, "15");
        EXPECT_EQ(dlg->m_total->text(), "2515.00");
        dlg->reject();
    });
    commands::Execute({view.get()}, CPortView::kCmdMenuBuy);
}

// OK on figures that make no transaction says which one is wrong and keeps the dialog
// open with what was typed; once mended, OK records it.
TEST_F(PortfolioEntryTest, NonsenseFiguresAreRefusedAndKeptUntilMended)
{
    struct Case {
        const char* quantity;
        const char* price;
        const char* commission;
        const char* message;
        int field;  // 0 quantity, 1 price, 2 commission
    };
    const Case cases[] = {
        {"-5", "10", "", "Quantity: Please enter a quantity greater than 0.", 0},
        {"100", "1O.5", "", "Share Price: Please enter a number.", 1},
        {"", "10", "", "Quantity: Please enter a number.", 0},
        {"100", "0", "", "Share Price: Please enter a price greater than 0.", 1},
        {"100", "10", "ten", "Commission: Please enter a number.", 2},
        {"100", "10", "-1", "Commission: Please enter a commission of 0 or more.", 2},
    };
    const size_t before = Model().Transactions().size();
    view->SelectRow(1);  // the Brokerage
    testutil::DriveDialog<CBuy>("buy", [&](CBuy* dlg) {
        QPushButton* ok = dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        dlg->m_symbol->setEditText("ACME");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.quantity) + " at " + c.price + " + " + c.commission);
            Type(dlg->m_quantity, c.quantity);
            Type(dlg->m_price, c.price);
            Type(dlg->m_commission, c.commission);
            const size_t asked = prompts.asked.size();
            QTest::mouseClick(ok, Qt::LeftButton);
            ASSERT_EQ(prompts.asked.size(), asked + 1);
            EXPECT_EQ(prompts.LastText(), c.message);
            EXPECT_TRUE(dlg->isVisible());
            QLineEdit* fields[] = {dlg->m_quantity, dlg->m_price, dlg->m_commission};
            EXPECT_EQ(dlg->focusWidget(), fields[c.field]);
            EXPECT_EQ(dlg->m_quantity->text(), c.quantity);
            EXPECT_EQ(dlg->m_price->text(), c.price);
            EXPECT_EQ(dlg->m_commission->text(), c.commission);
        }
        // A dividend's one amount must be a number too, and an amount paid.
        dlg->m_transaction->setCurrentIndex(2);
        const struct {
            const char* amount;
            const char* message;
        } dividends[] = {
            {"", "Total Amount: Please enter a number."},
            {"-25", "Total Amount: Please enter a total amount greater than 0."},
            {"0", "Total Amount: Please enter a total amount greater than 0."},
        };
        for (const auto& d : dividends) {
            SCOPED_TRACE(std::string("dividend of ") + d.amount);
            Type(dlg->m_commission, d.amount);
            QTest::mouseClick(ok, Qt::LeftButton);
            EXPECT_EQ(prompts.LastText(), d.message);
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_EQ(dlg->focusWidget(), dlg->m_commission);
            EXPECT_EQ(dlg->m_commission->text(), d.amount);
        }
        dlg->m_transaction->setCurrentIndex(0);
        Type(dlg->m_quantity, "5");
        Type(dlg->m_price, "10");
        Type(dlg->m_commission, "1");
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    commands::Execute({view.get()}, CPortView::kCmdMenuBuy);
    ASSERT_EQ(Model().Transactions().size(), before + 1);
    EXPECT_EQ(LastTransaction().kind, kBuy);
    EXPECT_DOUBLE_EQ(LastTransaction().quantity, 5.0);
    EXPECT_DOUBLE_EQ(LastTransaction().amount, 51.0);
}

// A date the calendar does not have, typed into the date field of Record a Transaction,
// Record a Cash Transaction or Split, is refused with the text kept; it is never taken as
// another day.
TEST_F(PortfolioEntryTest, AnImpossibleTypedDateIsRefusedAndKept)
{
    const auto refusesThenTakes = [this](QDialog* dlg, DateField* field, const QString& mended, const char* dateName = "Date") {
        QPushButton* ok = dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QLineEdit* date = field->Edit();
        for (const char* typed : {"30 Feb 2026", "31 Apr 2025", "Feb 2026"}) {
            SCOPED_TRACE(typed);
            Type(date, QString::fromLatin1(typed));
            const size_t asked = prompts.asked.size();
            QTest::mouseClick(ok, Qt::LeftButton);
            ASSERT_EQ(prompts.asked.size(), asked + 1);
            EXPECT_EQ(prompts.LastText(), typeddatecases::Refusal("en_US", dateName));
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_EQ(dlg->focusWidget(), date);
            EXPECT_EQ(date->text(), QString::fromLatin1(typed));
        }
        Type(date, mended);
        QTest::mouseClick(ok, Qt::LeftButton);
    };
    const size_t before = Model().Transactions().size();
    BuyFiveAcme([&](CBuy* dlg) { refusesThenTakes(dlg, dlg->m_date, "28 Feb 2026"); });
    ASSERT_EQ(Model().Transactions().size(), before + 1);
    EXPECT_EQ(QDate(LastTransaction().year, LastTransaction().month, LastTransaction().day), QDate(2026, 2, 28));

    ASSERT_TRUE(SelectCashRow());
    testutil::DriveDialog<CCashDlg>("cash deposit", [&](CCashDlg* dlg) {
        Type(dlg->m_amount, "100");
        refusesThenTakes(dlg, dlg->m_date, "1 Mar 2026");
    });
    ASSERT_TRUE(commands::Execute({view.get()}, 38022));
    ASSERT_EQ(Model().Transactions().size(), before + 2);
    EXPECT_EQ(QDate(LastTransaction().year, LastTransaction().month, LastTransaction().day), QDate(2026, 3, 1));

    view->SelectRow(2);  // IBM of the Brokerage
    CPPageTransactions page(*view);
    testutil::DriveDialog<CSplitInfoDlg>("split", [&](CSplitInfoDlg* dlg) {
        dlg->m_newShares->setText("2");
        dlg->m_oldShares->setText("1");
        refusesThenTakes(dlg, dlg->m_date, "2 Mar 2026");
    });
    page.OnSplit();
    ASSERT_EQ(Model().Transactions().size(), before + 3);
    EXPECT_EQ(QDate(LastTransaction().year, LastTransaction().month, LastTransaction().day), QDate(2026, 3, 2));
}

// In the user's own locale, a buy dated as the locale writes a short date, two-digit year
// and all, is recorded on that day of this century; the date shown and left alone is today.
// A text that is no plausible day ("14/12/0026") is refused, naming the field, and kept:
// nothing is recorded.
TEST_F(PortfolioEntryTest, ABuyTypedWithATwoDigitYearIsRecordedOnTheDayMeantInTheUsersLocale)
{
    for (const typeddatecases::Case& c : typeddatecases::kCases) {
        SCOPED_TRACE(std::string(c.locale) + " typed " + c.typed);
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        for (const char* typed : {c.typed, static_cast<const char*>(nullptr)}) {
            const size_t before = Model().Transactions().size();
            prompts.asked.clear();
            BuyFiveAcme([&](CBuy* dlg) {
                if (typed)
                    typeddatecases::TypeOver(dlg->m_date->Edit(), QString::fromLatin1(typed));
                QTest::mouseClick(dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
                if (!typed || c.day.isValid())
                    return;
                ASSERT_EQ(prompts.Texts(), QStringList{typeddatecases::Refusal(c.locale, "Date")});
                EXPECT_TRUE(dlg->isVisible());
                EXPECT_EQ(dlg->m_date->Edit()->text(), QString::fromLatin1(typed));
                dlg->reject();
            });
            if (typed && !c.day.isValid()) {
                EXPECT_EQ(Model().Transactions().size(), before);
                continue;
            }
            ASSERT_EQ(Model().Transactions().size(), before + 1);
            const TransactionRecord& t = LastTransaction();
            EXPECT_EQ(QDate(t.year, t.month, t.day), typed ? c.day : QDate::currentDate());
        }
    }
}

// The calendar beside a date field chooses a day by the mouse, and by the arrow keys and
// Enter, and closes.
TEST_F(PortfolioEntryTest, TheDateCalendarChoosesByMouseAndByKeyboard)
{
    view->SelectRow(1);  // the Brokerage
    bool shown = false;
    testutil::DriveDialog<CBuy>("buy", [&](CBuy* dlg) {
        shown = true;
        dlg->m_date->setDate(QDate(2026, 3, 10));
        auto* button = dlg->m_date->findChild<QToolButton*>();
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        auto* calendar = dlg->m_date->findChild<QCalendarWidget*>();
        ASSERT_NE(calendar, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return calendar->isVisible(); }));
        auto* days = calendar->findChild<QTableView*>();
        ASSERT_NE(days, nullptr);
        // The keys go where the focus is: on the days, from the first showing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == days; }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !calendar->isVisible(); }));
        EXPECT_EQ(dlg->m_date->date(), QDate(2026, 3, 9));
        EXPECT_EQ(dlg->m_date->Edit()->text(), "9 Mar 2026");

        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return calendar->isVisible(); }));
        calendar->setSelectedDate(QDate(2026, 3, 20));
        const QRect cell = days->visualRect(days->currentIndex());
        QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !calendar->isVisible(); }));
        EXPECT_EQ(dlg->m_date->Edit()->text(), "20 Mar 2026");
        dlg->reject();
    });
    commands::Execute({view.get()}, CPortView::kCmdMenuBuy);
    EXPECT_TRUE(shown);
}

TEST_F(PortfolioEntryTest, DividendTotalAmountCashDepositAndAdjustment)
{
    view->SelectRow(2);  // IBM of the Brokerage
    testutil::DriveDialog<CBuy>("dividend", [](CBuy* dlg) {
        EXPECT_EQ(dlg->Kind(), kDiv);
        EXPECT_FALSE(dlg->m_quantity->isVisibleTo(dlg));
        Type(dlg->m_commission, "25");
        dlg->accept();
    });
    commands::Execute({view.get()}, 38024);
    EXPECT_EQ(LastTransaction().kind, kDiv);
    EXPECT_DOUBLE_EQ(LastTransaction().amount, 25.0);
    EXPECT_DOUBLE_EQ(LastTransaction().price, 0.0);
    EXPECT_DOUBLE_EQ(LastTransaction().quantity, 0.0);
    EXPECT_DOUBLE_EQ(LastTransaction().commission, 0.0);

    const double cashBefore = Model().Accounts()[1].cashBalance;
    view->SelectRow(6);  // the Retirement, which has no cash holding yet
    testutil::DriveDialog<CCashDlg>("deposit", [](CCashDlg* dlg) {
        EXPECT_EQ(dlg->Kind(), kDeposit);
        Type(dlg->m_amount, "500");
        dlg->accept();
    });
    commands::Execute({view.get()}, 38022);
    EXPECT_EQ(Holdings(1, "<CASH>"), 1);
    EXPECT_DOUBLE_EQ(LastTransaction().quantity, 1.0);
    EXPECT_DOUBLE_EQ(LastTransaction().price, 500.0);
    EXPECT_DOUBLE_EQ(LastTransaction().amount, 500.0);
    EXPECT_NEAR(Model().Accounts()[1].cashBalance, cashBefore + 500.0, 1e-9);

    // A total that does not add up asks which field to change; the choice is kept.
    Profile::User().WriteInt("Portfolio", "Adjust", 2);
    view->SelectRow(1);
    testutil::DriveDialog<CBuy>("adjusted buy", [](CBuy* dlg) {
        dlg->m_symbol->setEditText("KOA");
        Type(dlg->m_quantity, "100");
        Type(dlg->m_price, "10");
        Type(dlg->m_commission, "15");
        testutil::DriveDialog<CAdjust>("adjustment", [](CAdjust* adjust) {
            EXPECT_EQ(adjust->Choice(), kAdjustCommission);
            adjust->accept();
        });
        Type(dlg->m_total, "1020");
        dlg->m_quantity->setText("100");
        dlg->accept();
    });
    commands::Execute({view.get()}, CPortView::kCmdMenuBuy);
    EXPECT_NEAR(LastTransaction().commission, 20.0, 1e-9);
    EXPECT_NEAR(LastTransaction().amount, 1020.0, 1e-9);

    // A stock needs a symbol.
    testutil::DriveDialog<CBuy>("no symbol", [this](CBuy* dlg) {
        dlg->m_symbol->setEditText("");
        dlg->accept();
        EXPECT_EQ(prompts.LastText(), "You must enter a symbol for this type of security.");
        dlg->reject();
    });
    commands::Execute({view.get()}, CPortView::kCmdMenuBuy);
}

// A cash amount that is not a number is refused with the dialog kept open on it, from the
// menu and from Cash Details (a comma only groups thousands: "1,5" is not 15); a number is
// recorded as typed, 0 and below 0 included.
TEST_F(PortfolioEntryTest, CashAmountsAreRecordedAsTypedAndNonsenseIsRefused)
{
    ASSERT_TRUE(SelectCashRow());
    const struct Case {
        int item;  // Cash Deposit, Cash Withdrawal, Margin Interest, Misc
        const char* amount;
    } refused[] = {{0, "xyz"}, {1, ""}, {0, "12.5.0"}, {2, "-"}, {0, "1,5"}, {1, "1,00,0"}, {0, ",5"}, {3, "1,000,00"}};
    const auto refuses = [&](CCashDlg* dlg) {
        QPushButton* ok = dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        for (const Case& c : refused) {
            SCOPED_TRACE(std::to_string(c.item) + ": " + c.amount);
            dlg->m_transaction->setCurrentIndex(c.item);
            Type(dlg->m_amount, c.amount);
            const size_t asked = prompts.asked.size();
            QTest::mouseClick(ok, Qt::LeftButton);
            ASSERT_EQ(prompts.asked.size(), asked + 1);
            EXPECT_EQ(prompts.LastText(), "Amount: Please enter a number.");
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_EQ(dlg->focusWidget(), dlg->m_amount);
            EXPECT_EQ(dlg->m_amount->text(), c.amount);
        }
    };
    const size_t before = Model().Transactions().size();

    // Cash Details of the cash row, "New..." on its Transactions page: refused, then taken.
    testutil::DriveDialog<CPortfolioSheet>("cash details", [&](CPortfolioSheet* sheet) {
        auto* page = sheet->findChild<CPPageTransactions*>();
        ASSERT_NE(page, nullptr);
        testutil::DriveDialog<CCashDlg>("new cash transaction", [&](CCashDlg* dlg) {
            refuses(dlg);
            dlg->m_transaction->setCurrentIndex(0);
            Type(dlg->m_amount, "7.25");
            QTest::mouseClick(dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        QTest::mouseClick(page->m_new, Qt::LeftButton);
        sheet->accept();  // OK keeps what the page recorded
    });
    ASSERT_TRUE(commands::Execute({view.get()}, CPortView::kCmdInvestmentDetails));
    ASSERT_EQ(Model().Transactions().size(), before + 1);
    EXPECT_EQ(LastTransaction().kind, kDeposit);
    EXPECT_DOUBLE_EQ(LastTransaction().amount, 7.25);

    // Portfolio > Cash Deposit: refused, then recorded as typed, whatever the sign.
    const struct Recorded { int item; const char* amount; int kind; double value; } recorded[] = {
        {0, "0", kDeposit, 0.0}, {0, "-500", kDeposit, -500.0}, {1, "-20", kWithdr, -20.0},
        {2, "-3", kMargnInt, -3.0}, {3, "-40", kMiscCsh, -40.0}, {0, "1,000", kDeposit, 1000.0},
        {0, "12,345.67", kDeposit, 12345.67}, {1, "$1,000", kWithdr, 1000.0}};
    for (const Recorded& r : recorded) {
        SCOPED_TRACE(r.amount);
        testutil::DriveDialog<CCashDlg>("cash deposit", [&](CCashDlg* dlg) {
            EXPECT_EQ(dlg->focusWidget(), dlg->m_amount);  // typing at once goes into the amount
            refuses(dlg);
            dlg->m_transaction->setCurrentIndex(r.item);
            Type(dlg->m_amount, r.amount);
            QTest::mouseClick(dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        const size_t count = Model().Transactions().size();
        ASSERT_TRUE(commands::Execute({view.get()}, 38022));
        ASSERT_EQ(Model().Transactions().size(), count + 1);
        EXPECT_EQ(LastTransaction().kind, r.kind);
        EXPECT_DOUBLE_EQ(LastTransaction().price, r.value);
        EXPECT_DOUBLE_EQ(LastTransaction().amount, r.value);
    }
}

// A cash amount of 0 is recorded for every cash kind from its menu command; Cash Details >
// New... refuses it (and 0.004, which is 0.00 to the cent) with the dialog kept open, and
// records the same kind with an amount (the investment dialogs refuse a total amount of 0:
// see above).
TEST_F(PortfolioEntryTest, AZeroCashAmountIsRecordedFromTheMenuAndRefusedInCashDetails)
{
    const struct Case {
        int command;
        int item;  // its place in the dialog's Transaction box
        int kind;
        const char* action;  // as the transaction list names it
    } cases[] = {{38022, 0, kDeposit, "Deposit"},
                 {38023, 1, kWithdr, "Withdr"},
                 {38049, 2, kMargnInt, "MargnInt"},
                 {38036, 3, kMiscCsh, "MiscCsh"}};
    const auto typeAmount = [](CCashDlg* dlg, const char* amount) {
        Type(dlg->m_amount, amount);
        QTest::mouseClick(dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    };
    ASSERT_TRUE(SelectCashRow());
    const int32_t cashHolding = Model().Positions()[size_t(view->SelPosition())].positionId;
    const auto expectRecorded = [&](size_t before, int kind, double amount) {
        ASSERT_EQ(Model().Transactions().size(), before + 1);
        const TransactionRecord& t = LastTransaction();
        EXPECT_EQ(t.kind, kind);
        EXPECT_EQ(t.positionId, cashHolding);
        EXPECT_DOUBLE_EQ(t.amount, amount);
        EXPECT_DOUBLE_EQ(t.price, amount);
        EXPECT_DOUBLE_EQ(t.quantity, 1.0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        ASSERT_TRUE(SelectCashRow());

        // The portfolio menu's command, the kind preset.
        testutil::DriveDialog<CCashDlg>("cash command", [&](CCashDlg* dlg) {
            EXPECT_EQ(dlg->Kind(), c.kind);
            typeAmount(dlg, "0");
        });
        size_t before = Model().Transactions().size();
        ASSERT_TRUE(commands::Execute({view.get()}, c.command));
        expectRecorded(before, c.kind, 0.0);

        // Cash Details of the cash row, "New..." with the kind chosen in the dialog: 0 adds
        // nothing, 12.50 adds one more of the kind to the page's list.
        ASSERT_TRUE(SelectCashRow());
        const auto listed = [&](CPPageTransactions* page) {
            int n = 0;
            for (int row = 1; row <= page->List()->GetRowCount(); ++row)
                n += page->List()->CellText(row, 2) == c.action;
            return n;
        };
        std::vector<int> counts;
        before = Model().Transactions().size();
        testutil::DriveDialog<CPortfolioSheet>("cash details", [&](CPortfolioSheet* sheet) {
            auto* page = sheet->findChild<CPPageTransactions*>();
            ASSERT_NE(page, nullptr);
            counts.push_back(listed(page));
            for (const char* amount : {"0", "0.004", "12.50"}) {
                const bool refused = QByteArray(amount) != "12.50";
                testutil::DriveDialog<CCashDlg>("new cash transaction", [&](CCashDlg* dlg) {
                    dlg->m_transaction->setCurrentIndex(c.item);
                    prompts.asked.clear();
                    typeAmount(dlg, amount);
                    if (!refused)
                        return;
                    EXPECT_EQ(prompts.LastText(), "Amount: Please enter an amount other than 0.00.");
                    EXPECT_TRUE(dlg->isVisible());
                    EXPECT_EQ(dlg->m_amount->text(), amount);
                    dlg->reject();
                });
                QTest::mouseClick(page->m_new, Qt::LeftButton);
                counts.push_back(listed(page));
            }
            sheet->accept();
        });
        ASSERT_TRUE(commands::Execute({view.get()}, CPortView::kCmdInvestmentDetails));
        expectRecorded(before, c.kind, 12.5);
        EXPECT_EQ(counts, (std::vector<int>{counts.at(0), counts.at(0), counts.at(0), counts.at(0) + 1}));
    }
}

// Every kind the investment dialog records is kept when its total comes to 0.00 (10 shares
// at 0.000123), in each locale the figures are read in; what would be booked as nothing
// (an income of less than half a cent) or could go to no holding (no symbol) is refused with its
// message and the dialog kept open. Nothing OK takes disappears.
TEST_F(PortfolioEntryTest, ATransactionTypedIsRecordedOrRefusedNeverDropped)
{
    const struct Case {
        const char* what;
        int type;
        int item;  // its place in the Transaction box
        const char* symbol;
        const char *quantity, *price, *amount;  // amount: the commission, or an income's Total Amount
        const char* said;                       // empty: recorded
        int kind;
        double storedQuantity;
    } cases[] = {
        {"buy", kStock, 0, "ACME", "10", "0.000123", "", "", kBuy, 10},
        {"sell", kStock, 1, "IBM", "5", "0.000123", "0", "", kSell, 5},
        {"reinvested dividend", kStock, 9, "IBM", "10", "0.000123", "", "", kReinvDiv, 10},
        {"short", kStock, 17, "SHRT", "10", "0.000123", "", "", kShort, 10},
        {"cover", kStock, 18, "SHRT", "10", "0.000123", "", "", kCover, 10},
        {"expire", kEmployeeStockOption, 1, "ESOP", "10", "0", "0", "", kExpire, 10},
        {"dividend", kStock, 2, "IBM", "", "", "0.0049", "Total Amount: Please enter a total amount of at least 0.01.", kDiv, 0},
        {"bond", kBond, 0, "", "10", "0.000123", "", "You must enter a symbol for this type of security.", kBuy, 0},
    };
    for (const char* name : {"en_US", "en_GB", "de_DE", "fr_FR"}) {
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(name))};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + c.what);
            const size_t transactions = Model().Transactions().size();
            prompts.asked.clear();
            view->SelectRow(1);  // the Brokerage
            testutil::DriveDialog<CBuy>("entry", [&](CBuy* dlg) {
                dlg->m_type->setCurrentIndex(c.type);
                dlg->m_transaction->setCurrentIndex(c.item);
                dlg->m_symbol->setEditText(QString::fromLatin1(c.symbol));
                Type(dlg->m_quantity, QString::fromLatin1(c.quantity));
                Type(dlg->m_price, QString::fromLatin1(c.price));
                Type(dlg->m_commission, QString::fromLatin1(c.amount));
                if (c.kind == kBuy && *c.said == 0) {
                    EXPECT_EQ(dlg->m_total->text(), ".00");
                }
                QTest::mouseClick(dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
                if (!*c.said)
                    return;
                EXPECT_EQ(prompts.LastText(), c.said);
                EXPECT_TRUE(dlg->isVisible());
                dlg->reject();
            });
            commands::Execute({view.get()}, CPortView::kCmdMenuBuy);
            if (*c.said) {
                EXPECT_EQ(Model().Transactions().size(), transactions);
                continue;
            }
            EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
            ASSERT_EQ(Model().Transactions().size(), transactions + 1);
            const TransactionRecord& t = LastTransaction();
            EXPECT_EQ(t.kind, c.kind);
            EXPECT_EQ(t.quantity, c.storedQuantity);
            EXPECT_EQ(t.amount, 0.0);
        }
    }
}

// 37.5 at 16.91 is 634.125, a tie the binary figure holds exactly: the dialog's total, the
// cost booked, the grid's Market Value and Cost Basis and the holding's Summary page all
// show it as it is booked, 634.13, in each locale the figures are read in.
TEST_F(PortfolioEntryTest, AnAmountOnATieShowsAsItIsBookedWhereverItIsShown)
{
    for (const char* name : {"en_US", "en_GB", "de_DE", "fr_FR"}) {
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(name))};
        SCOPED_TRACE(name);
        const QString description = QStringLiteral("Tie ") + QString::fromLatin1(name);
        view->SelectRow(1);  // the Brokerage
        testutil::DriveDialog<CBuy>("buy", [&](CBuy* dlg) {
            dlg->m_type->setCurrentIndex(kOther);  // priced by its purchases
            Type(dlg->m_description, description);
            Type(dlg->m_quantity, "37.5");
            Type(dlg->m_price, "16.91");
            EXPECT_EQ(dlg->m_total->text(), "634.13");
            QTest::mouseClick(dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        commands::Execute({view.get()}, CPortView::kCmdMenuBuy);
        EXPECT_EQ(LastTransaction().amount, 634.13);
        const int row = SelectRowDescribed(description);
        ASSERT_GT(row, 0);
        const auto cell = [&](int column) { return view->ComposeStyle(row, 1 + column).GetValue().trimmed(); };
        EXPECT_EQ(cell(kColMarketValue), "634.13");
        EXPECT_EQ(cell(kColCostBasis), "634.13");
        EXPECT_EQ(cell(kColGain), "0.00");
        const SummaryTexts summary = HoldingSummary(Model(), view->SelPosition());
        EXPECT_EQ(summary.marketValue, "$634.13");
        EXPECT_EQ(summary.gain, "$0.00");
    }
}

// Gain, % Gain and their colours follow the amounts shown: 37.5 at 16.91 is worth 634.125,
// shown and booked as 634.13, so at a typed price of 16.91 the holding gains 0.00, 0.00%.
TEST_F(PortfolioEntryTest, PercentagesAndTheirColoursFollowTheAmountsShown)
{
    const struct {
        const char* price;
        const char* gain;
        const char* percent;
        QColor colour;
        const char* totalReturn;
    } cases[] = {
        {"16.91", "0.00", "0.00", QColor(0, 0, 0), "0.0%"},
        {"26.91", "375.00", "59.14", QColor(0, 128, 0), "59.1%"},  // 1,009.125 shown 1,009.13
    };
    for (const char* name : {"en_US", "en_GB", "de_DE", "fr_FR"}) {
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(name))};
        SCOPED_TRACE(name);
        const QString description = QStringLiteral("Even ") + QString::fromLatin1(name);
        view->SelectRow(1);  // the Brokerage
        testutil::DriveDialog<CBuy>("buy", [&](CBuy* dlg) {
            dlg->m_type->setCurrentIndex(kOther);
            Type(dlg->m_description, description);
            Type(dlg->m_quantity, "37.5");
            Type(dlg->m_price, "16.91");
            dlg->accept();
        });
        commands::Execute({view.get()}, CPortView::kCmdMenuBuy);
        const int row = SelectRowDescribed(description);
        ASSERT_GT(row, 0);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.price);
            view->SelectRow(row);
            testutil::DriveDialog<CPortfolioSheet>("investment details", [&](CPortfolioSheet* sheet) {
                auto* summary = sheet->findChild<CPPageSummary*>();
                ASSERT_NE(summary, nullptr);
                sheet->Tabs()->setCurrentWidget(summary);
                Type(summary->m_price, c.price);
                EXPECT_EQ(summary->m_gain->text(), QStringLiteral("$") + c.gain);
                EXPECT_EQ(summary->m_totalReturn->text(), c.totalReturn);
                sheet->accept();
            });
            ASSERT_TRUE(commands::Execute({view.get()}, CPortView::kCmdInvestmentDetails));
            view->SelectRow(1);  // a selected row shows no colours of its own
            EXPECT_EQ(view->ComposeStyle(row, 1 + kColGain).GetValue().trimmed(), c.gain);
            EXPECT_EQ(view->ComposeStyle(row, 1 + kColGainPercent).GetValue().trimmed(), c.percent);
            EXPECT_EQ(view->ComposeStyle(row, 1 + kColGain).GetTextColor(), c.colour);
            EXPECT_EQ(view->ComposeStyle(row, 1 + kColGainPercent).GetTextColor(), c.colour);
        }
    }
}

// Record a Sell: a quantity no holding can have is refused at entry; a sale that would go
// short is refused after entry and leaves the account's cash as the transactions left
// give it, without an adjustment question for a total the user never typed.
TEST_F(PortfolioEntryTest, ASaleRefusedForGoingShortLeavesTheCashAsItWas)
{
    view->SelectRow(2);  // IBM of the Brokerage: 10 shares
    const int account = view->SelAccount();
    const size_t transactions = Model().Transactions().size();
    const double cash = Model().Accounts()[size_t(account)].cashBalance;
    bool adjustAsked = false;
    QTimer watch;
    AnswerAdjustment(watch, adjustAsked);
    testutil::DriveDialog<CBuy>("sell", [this](CBuy* dlg) {
        EXPECT_EQ(dlg->Kind(), kSell);
        for (const char* quantity : {"99999999999999", "10000000001"}) {
            Type(dlg->m_quantity, quantity);
            Type(dlg->m_price, "15");
            prompts.asked.clear();
            dlg->accept();
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_EQ(prompts.Texts(), QStringList{"Quantity: Please enter a quantity of no more than 10,000,000,000."});
            EXPECT_EQ(dlg->m_quantity->text(), quantity);
        }
        Type(dlg->m_quantity, "10000000000");  // the bound itself is taken
        Type(dlg->m_price, "1500000");
        prompts.asked.clear();
        dlg->accept();
    });
    commands::Execute({view.get()}, CPortView::kCmdMenuSell);
    EXPECT_FALSE(adjustAsked);
    EXPECT_EQ(prompts.Texts(), QStringList{"This transaction will result in a short position (negative share balance)\n"
                                           "at some point. Please review and adjust your transactions."});
    EXPECT_EQ(Model().Transactions().size(), transactions);
    EXPECT_NEAR(Model().Accounts()[size_t(account)].cashBalance, cash, 1e-9);
}

// Alert Details: a click into a shown "0.00" and typing replaces it; a move or volume
// that is not a number, or is below 0, keeps the sheet open on it; mended, OK stores it.
TEST_F(PortfolioEntryTest, AlertFiguresReplaceTheShownValueAndNonsenseIsRefused)
{
    view->SelectRow(2);  // IBM of the Brokerage
    const int p = view->SelPosition();
    ASSERT_GE(p, 0);
    Model().Positions()[size_t(p)].moveDollars = 0.0f;
    Model().Positions()[size_t(p)].alertFlags[kAlertMoveDollars] = 0;
    testutil::DriveDialog<CPortfolioSheet>("investment details", [&](CPortfolioSheet* sheet) {
        auto* page = sheet->findChild<CPPageAlertDetails*>();
        ASSERT_NE(page, nullptr);
        sheet->Tabs()->setCurrentWidget(page);
        QPushButton* ok = sheet->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly)->button(QDialogButtonBox::Ok);
        ASSERT_EQ(page->MoveDollars()->text(), "0.00");
        page->Switch(kAlertMoveDollars)->click();
        QTest::mouseClick(page->MoveDollars(), Qt::LeftButton, {}, page->MoveDollars()->rect().center());
        ASSERT_EQ(sheet->focusWidget(), page->MoveDollars());
        // The user types once the value shown is selected.
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->MoveDollars()->selectedText() == "0.00"; }, 30000))
            << "the click selects the value shown";
        QTest::keyClicks(page->MoveDollars(), "0.5");
        EXPECT_EQ(page->MoveDollars()->text(), "0.5") << "what is typed replaces the value shown";

        const struct Case {
            QLineEdit* edit;
            const char* typed;
            const char* message;
        } cases[] = {
            {page->MoveDollars(), "0.000.5", "Price moves more than ($): Please enter a number."},
            {page->MoveDollars(), "-1", "Price moves more than ($): Please enter a number of 0 or more."},
            {page->MovePercent(), "5 pct", "Price moves more than (%): Please enter a number."},
            {page->Volume(), "15e-1", "Volume Exceeds: Please enter an integer."},
            {page->Volume(), "-300", "Volume Exceeds: Please enter an integer of 0 or more."},
            // Every keystroke is kept, past the fifteenth too (not cut to 1,000,000,000,0).
            {page->Volume(), "1,000,000,000,000", "Volume Exceeds: Please enter an integer between 0 and 2147483647."},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            const QString kept = c.edit->text();
            Type(c.edit, c.typed);
            const size_t asked = prompts.asked.size();
            QTest::mouseClick(ok, Qt::LeftButton);
            ASSERT_EQ(prompts.asked.size(), asked + 1);
            EXPECT_EQ(prompts.LastText(), c.message);
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_EQ(sheet->focusWidget(), c.edit);
            EXPECT_EQ(c.edit->text(), c.typed);
            Type(c.edit, kept);
        }
        Type(page->Volume(), "");
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    ASSERT_TRUE(commands::Execute({view.get()}, CPortView::kCmdInvestmentDetails));
    const PositionRecord& pos = Model().Positions()[size_t(p)];
    EXPECT_FLOAT_EQ(pos.moveDollars, 0.5f);
    EXPECT_EQ(pos.alertFlags[kAlertMoveDollars], 1);
    EXPECT_EQ(pos.volumeLimit, MISSING_INT32) << "an emptied volume is no volume limit";
}

// Alert Details stores the price move and volume as typed in the program's form, grouping
// commas included, on every desktop; a text the desktop reads as another number is refused
// naming the field, and the alert keeps what it had instead of going off at 0.
TEST_F(PortfolioEntryTest, AlertMovesAndVolumeAreStoredAsTypedOrRefused)
{
    view->SelectRow(2);  // IBM of the Brokerage
    const int p = view->SelPosition();
    ASSERT_GE(p, 0);
    PositionRecord& pos = Model().Positions()[size_t(p)];
    const struct Case {
        const char* locale;
        const char* dollars;
        const char* percent;
        const char* volume;
        const char* said; // empty: taken
        float storedDollars, storedPercent;
        int32_t storedVolume;
    } cases[] = {
        {"en_US", "1,000", "2.5", "1,000,000", "", 1000.0f, 2.5f, 1000000},
        {"en_GB", "$1,000.50", "10%", "250,000", "", 1000.5f, 10.0f, 250000},
        {"de_DE", "0.75", "3", "1000000", "", 0.75f, 3.0f, 1000000},
        {"fr_FR", "12.5", "0.5", "2500", "", 12.5f, 0.5f, 2500},
        // A power of ten reads alike on every desktop.
        {"de_DE", "2.5e-1", "1E1", "1.5e6", "", 0.25f, 10.0f, 1500000},
        // A fraction in the desktop's form is no whole number: it is not asked for.
        {"de_DE", "5", "2", "2,5", "Volume Exceeds: Please enter an integer.", 0, 0, 0},
        {"de_DE", "1,000", "2", "500", "Price moves more than ($): \"1,000\" could mean 1000 or 1.", 0, 0, 0},
        {"de_DE", "5", "2,5", "500", "Price moves more than (%): \"2,5\" is not a number as this program reads numbers. Please type 2.5", 0, 0, 0},
        {"de_DE", "5", "2", "1.000.000", "Volume Exceeds: \"1.000.000\" is not a number as this program reads numbers. Please type 1000000", 0, 0, 0},
        {"fr_FR", "5", "2", "1,000", "Volume Exceeds: \"1,000\" could mean 1000 or 1.", 0, 0, 0},
        {"en_US", "5", "2", "abc", "Volume Exceeds: Please enter an integer.", 0, 0, 0},
        {"de_DE", "abc", "2", "5", "Price moves more than ($): Please enter a number.", 0, 0, 0},
    };
    for (const Case& c : cases) {
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        SCOPED_TRACE(std::string(c.locale) + " " + c.dollars + " | " + c.percent + " | " + c.volume);
        pos.moveDollars = 7.0f;
        pos.movePercent = 8.0f;
        pos.volumeLimit = 9;
        prompts.asked.clear();
        testutil::DriveDialog<CPortfolioSheet>("investment details", [&](CPortfolioSheet* sheet) {
            auto* page = sheet->findChild<CPPageAlertDetails*>();
            ASSERT_NE(page, nullptr);
            sheet->Tabs()->setCurrentWidget(page);
            for (auto [edit, text] : {std::pair{page->MoveDollars(), c.dollars}, std::pair{page->MovePercent(), c.percent},
                                      std::pair{page->Volume(), c.volume}})
                Type(edit, QString::fromLatin1(text));
            QPushButton* ok = sheet->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly)->button(QDialogButtonBox::Ok);
            QTest::mouseClick(ok, Qt::LeftButton);
            if (!*c.said)
                return;
            ASSERT_EQ(prompts.asked.size(), 1u);
            EXPECT_TRUE(prompts.LastText().startsWith(QString::fromLatin1(c.said))) << prompts.LastText().toStdString();
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_EQ(page->MoveDollars()->text(), c.dollars);
            EXPECT_EQ(page->MovePercent()->text(), c.percent);
            EXPECT_EQ(page->Volume()->text(), c.volume);
            sheet->reject();
        });
        ASSERT_TRUE(commands::Execute({view.get()}, CPortView::kCmdInvestmentDetails));
        EXPECT_EQ(pos.moveDollars, *c.said ? 7.0f : c.storedDollars);
        EXPECT_EQ(pos.movePercent, *c.said ? 8.0f : c.storedPercent);
        EXPECT_EQ(pos.volumeLimit, *c.said ? 9 : c.storedVolume);
    }
}

// Record a Transaction takes quantity, price and commission in the program's form on every
// desktop, every keystroke of them; where a German or French desktop reads the text as
// another number, or the file would cut it, it is refused naming the field, and nothing is
// recorded.
TEST_F(PortfolioEntryTest, TransactionFiguresTheDesktopReadsOtherwiseAreRefused)
{
    const struct Case {
        const char* locale;
        const char *quantity, *price, *commission;
        const char* said; // empty: recorded
        double storedQuantity, storedPrice, storedCommission;
    } cases[] = {
        {"en_US", "1,000", "12.50", "9.95", "", 1000, 12.5, 9.95},
        {"en_GB", "1,000", "1,250", "0", "", 1000, 1250, 0},
        {"de_DE", "1000", "12.50", "9.95", "", 1000, 12.5, 9.95},
        {"fr_FR", "25", "0.5", "", "", 25, 0.5, 0},
        {"de_DE", "1.000", "10", "0", "Quantity: \"1.000\" could mean 1 or 1000.", 0, 0, 0},
        {"de_DE", "10.000", "10", "0", "Quantity: \"10.000\" could mean 10 or 10000.", 0, 0, 0},
        {"de_DE", "10", "1,250", "0", "Share Price: \"1,250\" could mean 1250 or 1.25.", 0, 0, 0},
        {"de_DE", "10", "10", "9,950", "Commission: \"9,950\" could mean 9950 or 9.95.", 0, 0, 0},
        {"de_DE", "10", "12,50", "0", "Share Price: \"12,50\" is not a number as this program reads numbers. Please type 12.5", 0, 0, 0},
        {"fr_FR", "1.000", "10", "0", "Quantity: \"1.000\" could mean 1 or 1000.", 0, 0, 0},
        {"en_GB", "10", "12,50", "0", "Share Price: Please enter a number.", 0, 0, 0},
        // However long, a figure is recorded as typed, or refused where the file would cut it.
        {"en_US", "10000000.000001", "0.01", "", "", 10000000.000001, 0.01, 0},
        {"en_GB", "1", "100000.000001", "", "", 1, 100000.000001, 0},
        {"de_DE", "1", "1", "1000000.000001", "", 1, 1, 1000000.000001},
        {"fr_FR", "1", "0.000123456789", "",
         "Share Price: The portfolio keeps figures to 6 decimals. Please type no more than 6 decimals, such as 0.000123.", 0, 0, 0},
        {"de_DE", "2.1234567", "1", "",
         "Quantity: The portfolio keeps figures to 6 decimals. Please type no more than 6 decimals, such as 2.123457.", 0, 0, 0},
        {"en_US", "1", "1", "0.0000001",
         "Commission: The portfolio keeps figures to 6 decimals. Please type no more than 6 decimals, such as 0.", 0, 0, 0},
    };
    for (const Case& c : cases) {
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        SCOPED_TRACE(std::string(c.locale) + " " + c.quantity + " | " + c.price + " | " + c.commission);
        const size_t transactions = Model().Transactions().size();
        prompts.asked.clear();
        view->SelectRow(1);  // the Brokerage
        testutil::DriveDialog<CBuy>("buy", [&](CBuy* dlg) {
            dlg->m_symbol->setEditText("ACME");
            Type(dlg->m_quantity, QString::fromLatin1(c.quantity));
            Type(dlg->m_price, QString::fromLatin1(c.price));
            Type(dlg->m_commission, QString::fromLatin1(c.commission));
            dlg->accept();
            if (!*c.said)
                return;
            ASSERT_EQ(prompts.asked.size(), 1u);
            EXPECT_TRUE(prompts.LastText().startsWith(QString::fromLatin1(c.said))) << prompts.LastText().toStdString();
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_EQ(dlg->m_quantity->text(), c.quantity);
            EXPECT_EQ(dlg->m_price->text(), c.price);
            EXPECT_EQ(dlg->m_commission->text(), c.commission);
            dlg->reject();
        });
        commands::Execute({view.get()}, CPortView::kCmdMenuBuy);
        if (*c.said) {
            EXPECT_EQ(Model().Transactions().size(), transactions);
            continue;
        }
        ASSERT_EQ(Model().Transactions().size(), transactions + 1);
        const TransactionRecord& t = LastTransaction();
        EXPECT_EQ(t.quantity, c.storedQuantity);
        EXPECT_EQ(t.price, c.storedPrice);
        EXPECT_EQ(t.commission, c.storedCommission);
        EXPECT_EQ(t.amount, CentsOf(c.storedQuantity * c.storedPrice + c.storedCommission));
    }
}

// "Record a Cash Transaction" names the account it records in, whichever way it opens.
TEST_F(PortfolioEntryTest, TheCashDialogNamesItsAccount)
{
    ASSERT_TRUE(SelectCashRow());
    const QString account = Model().Accounts()[size_t(view->SelAccount())].Name();
    ASSERT_FALSE(account.isEmpty());
    const auto accountShown = [](CCashDlg* dlg) {
        QStringList texts;
        for (QLabel* l : dlg->findChildren<QLabel*>())
            texts << l->text();
        return texts;
    };

    // Cash Details of the cash row, then "New..." on its Transactions page.
    testutil::DriveDialog<CPortfolioSheet>("cash details", [&](CPortfolioSheet* sheet) {
        EXPECT_EQ(sheet->windowTitle(), "Cash Details");
        auto* page = sheet->findChild<CPPageTransactions*>();
        ASSERT_NE(page, nullptr);
        testutil::DriveDialog<CCashDlg>("new cash transaction", [&](CCashDlg* dlg) {
            EXPECT_TRUE(accountShown(dlg).contains(account)) << accountShown(dlg).join('|').toStdString();
            dlg->reject();
        });
        QTest::mouseClick(page->m_new, Qt::LeftButton);
        sheet->reject();
    });
    commands::Execute({view.get()}, CPortView::kCmdInvestmentDetails);

    // Portfolio > Record Other Transaction > Cash Deposit.
    testutil::DriveDialog<CCashDlg>("cash deposit", [&](CCashDlg* dlg) {
        EXPECT_TRUE(accountShown(dlg).contains(account)) << accountShown(dlg).join('|').toStdString();
        dlg->reject();
    });
    commands::Execute({view.get()}, 38022);
}

TEST_F(PortfolioEntryTest, TextWindows1252CannotHoldIsRefusedWhereverANameIsTyped)
{
    const QString text = QStringLiteral("Snow \u2603 Fund");
    const QString symbol = QStringLiteral("SN\u2603W");
    // The message the add calls give for such a text.
    const auto refusal = [this](const QString& typed) {
        EXPECT_FALSE(Model().AddAccount(typed).ok);
        return prompts.LastText();
    };
    const QString refused = refusal(text);
    ASSERT_TRUE(refused.contains(QStringLiteral("\u2603")));
    const struct Case {
        const char* what;
        int row, command, tab;
        QString typed;
        std::function<void(QWidget*, const QString&)> type;
    } cases[] = {
        {"account name", 1, CPortView::kCmdAccountDetails, 0, text,
         [](QWidget* page, const QString& t) { qobject_cast<CPPageAccountDetails*>(page)->m_name->setText(t); }},
        {"holding name", 2, CPortView::kCmdInvestmentDetails, 1, text,
         [](QWidget* page, const QString& t) { qobject_cast<CPPageSummary*>(page)->m_name->setText(t); }},
        {"holding symbol", 2, CPortView::kCmdInvestmentDetails, 1, symbol,
         [](QWidget* page, const QString& t) { qobject_cast<CPPageSummary*>(page)->m_symbol->setText(t); }},
        {"holding comment", 2, CPortView::kCmdInvestmentDetails, 3, text,
         [](QWidget* page, const QString& t) { page->findChild<QPlainTextEdit*>()->setPlainText(t); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString expected = refusal(c.typed);
        view->SelectRow(c.row);
        const auto texts = [this] {
            QStringList out;
            for (const AccountRecord& a : Model().Accounts())
                out << a.Name();
            for (const PositionRecord& p : Model().Positions())
                out << p.Name() << p.Ticker() << p.Notes();
            return out;
        };
        const QStringList before = texts();
        prompts.asked.clear();
        testutil::DriveDialog<CPortfolioSheet>(c.what, [&](CPortfolioSheet* sheet) {
            c.type(sheet->Tabs()->widget(c.tab), c.typed);
            sheet->Tabs()->setCurrentIndex(c.tab == 0 ? 1 : 0);
            sheet->accept();
            EXPECT_TRUE(sheet->isVisible()) << "OK keeps the sheet open";
            EXPECT_EQ(sheet->Tabs()->currentIndex(), c.tab) << "the page that refused comes to the front";
            EXPECT_EQ(prompts.LastText(), expected);
            sheet->reject();
        });
        ASSERT_TRUE(commands::Execute({view.get()}, c.command));
        EXPECT_EQ(texts(), before) << "nothing of the sheet was applied";
    }

    // A bond's description and a stock's symbol in the Buy dialog.
    const struct BuyCase {
        const char* what;
        int type;
        QString symbol, description;
        const QString& typed;
    } buys[] = {
        {"bond description", kBond, "BND", text, text},
        {"stock symbol", kStock, symbol, "", symbol},
    };
    for (const BuyCase& b : buys) {
        SCOPED_TRACE(b.what);
        const QString expected = refusal(b.typed);
        const int positions = int(Model().Positions().size());
        view->SelectRow(1);
        prompts.asked.clear();
        testutil::DriveDialog<CBuy>(b.what, [&](CBuy* dlg) {
            dlg->m_type->setCurrentIndex(b.type);
            dlg->m_symbol->setEditText(b.symbol);
            dlg->m_description->setText(b.description);
            Type(dlg->m_quantity, "10");
            Type(dlg->m_price, "100");
            dlg->accept();
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_EQ(prompts.LastText(), expected);
            dlg->reject();
        });
        commands::Execute({view.get()}, CPortView::kCmdMenuBuy);
        EXPECT_EQ(int(Model().Positions().size()), positions);
    }
    EXPECT_EQ(Holdings(0, "BND"), 0);
}

TEST_F(PortfolioEntryTest, LiveTotalAndWorkedBackQuantityKeepTheDialogsNumberForm)
{
    view->SelectRow(1);
    testutil::DriveDialog<CBuy>("buy", [](CBuy* dlg) {
        dlg->m_symbol->setEditText("ACME");
        const struct {
            const char *quantity, *price, *commission, *total;
        } cases[] = {
            {"1", "12.346", "0", "12.35"},  // to the cent the cash takes
            {"1", "12.3496", "0", "12.35"},
            {"1", "436.425", "0", "436.43"},
            {"1", "0.5", "0", ".50"},       // no leading zero
            {"3", "0.0066", "0", ".02"},
            {"10", "2", "1.5", "21.50"},
        };
        for (const auto& c : cases) {
            Type(dlg->m_quantity, c.quantity);
            Type(dlg->m_price, c.price);
            Type(dlg->m_commission, c.commission);
            EXPECT_EQ(dlg->m_total->text(), c.total) << c.quantity << " x " << c.price;
        }
        // A typed total works the quantity back to four places, the same way.
        Type(dlg->m_commission, "0");
        Type(dlg->m_price, "3");
        Type(dlg->m_total, "1");
        EXPECT_EQ(dlg->m_quantity->text(), ".3333");
        Type(dlg->m_total, "2");
        EXPECT_EQ(dlg->m_quantity->text(), ".6666");
        dlg->reject();
    });
    commands::Execute({view.get()}, CPortView::kCmdMenuBuy);
}

TEST_F(PortfolioEntryTest, PriceAndQuantityCaptionsFollowTheSecurityType)
{
    view->SelectRow(1);
    struct Case {
        int type;
        const char* price;
        const char* quantity;
        bool contracts;
        bool description;
    };
    const Case cases[] = {
        {kBond, "Bond &Price:", "Quantity:", false, true},
        {kCertificateOfDeposit, "Unit &Price", "Face &Value:", false, true},
        {kIndex, "Share &Price", "Quantity:", false, false},
        {kMoneyMarket, "Fund &Price", "Quantity:", false, false},
        {kMutualFund, "Fund &Price", "Quantity:", false, false},
        {kOption, "Share &Price", "Quantity:", true, false},
        {kOther, "Price", "Quantity:", false, true},
        {kStock, "Share &Price", "Quantity:", false, false},
        {kWarrant, "Warrant &Price", "Quantity:", false, false},
    };
    testutil::DriveDialog<CBuy>("captions", [&cases](CBuy* dlg) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.price);
            dlg->m_type->setCurrentIndex(c.type);
            EXPECT_EQ(dlg->m_priceLabel->text(), c.price);
            EXPECT_EQ(dlg->m_quantityLabel->text(), c.quantity);
            EXPECT_EQ(dlg->m_contracts->isVisibleTo(dlg), c.contracts);
            EXPECT_EQ(dlg->m_description->isVisibleTo(dlg), c.description);
            if (c.contracts) {
                EXPECT_EQ(dlg->m_contracts->currentText(), "Contracts");
            }
        }
        // An income kind keeps one amount field: the captions of the others go with them.
        dlg->m_type->setCurrentIndex(kStock);
        dlg->m_transaction->setCurrentIndex(2);  // Dividend
        EXPECT_FALSE(dlg->m_priceLabel->isVisibleTo(dlg));
        EXPECT_FALSE(dlg->m_quantityLabel->isVisibleTo(dlg));
        EXPECT_EQ(dlg->m_commissionLabel->text(), "Total Amount");
        // Employee options: the strike price, then "&Price" for an exercise; no total.
        dlg->m_type->setCurrentIndex(kEmployeeStockOption);
        EXPECT_EQ(dlg->m_priceLabel->text(), "&Price");
        EXPECT_FALSE(dlg->m_total->isVisibleTo(dlg));
        dlg->reject();
    });
    commands::Execute({view.get()}, CPortView::kCmdMenuBuy);
}

// The transaction editor shows the stored figures with every digit they hold; closed, it
// leaves nothing of itself behind.
TEST_F(PortfolioEntryTest, TheTransactionEditorShowsEveryDigitOfTheStoredFigures)
{
    view->SelectRow(2);  // IBM of the Brokerage
    const int32_t id = Model().Positions()[size_t(view->SelPosition())].positionId;
    for (TransactionRecord& t : Model().Transactions())
        if (t.positionId == id) {
            t.price = 12.346;
            t.quantity = 0.5;
            t.commission = 9.999;
            t.amount = 16.172;
        }
    CPPageTransactions page(*view);
    ASSERT_EQ(page.List()->GetRowCount(), 1);
    page.List()->OnLButtonClickedRowCol(1, 1, {}, {});
    bool shown = false;
    testutil::DriveDialog<CBuy>("transaction editor", [&shown](CBuy* dlg) {
        shown = true;
        EXPECT_EQ(dlg->m_price->text(), "12.346");
        EXPECT_EQ(dlg->m_quantity->text(), "0.50");
        EXPECT_EQ(dlg->m_commission->text(), "9.999");
        EXPECT_EQ(dlg->m_total->text(), "16.172");
        dlg->reject();
    });
    const qsizetype windows = QApplication::topLevelWidgets().size();
    page.OnEditTransaction();
    EXPECT_TRUE(shown);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
}

// OK in the transaction editor without a change asks nothing and changes nothing: not the
// price of 12.345 (once shown as "12.34"), not the commission (once "adjusted" to make
// the shown figures add up), not the cash. The price shows in a form the desktop reads
// back as that price: "12.3450" where "12.345" could be twelve thousand.
TEST_F(PortfolioEntryTest, OkOnAnUnchangedTransactionChangesNothing)
{
    view->SelectRow(2);  // IBM of the Brokerage
    const int account = view->SelAccount();
    const int32_t id = Model().Positions()[size_t(view->SelPosition())].positionId;
    const auto record = [&]() -> const TransactionRecord& {
        for (const TransactionRecord& t : Model().Transactions())
            if (t.positionId == id)
                return t;
        throw std::runtime_error("no transaction");
    };
    const int tx = int(&record() - Model().Transactions().data());
    Model().UpdateTransaction(tx, TransactionEntry{record().kind, record().Date(), 10.0, 12.345, 4.95, 128.40});
    const TransactionRecord before = record();
    const double cash = Model().Accounts()[size_t(account)].cashBalance;
    bool adjustAsked = false;
    QTimer watch;
    AnswerAdjustment(watch, adjustAsked);
    CPPageTransactions page(*view);
    ASSERT_EQ(page.List()->GetRowCount(), 1);
    for (const auto& [name, price] : {std::pair{"en_US", "12.345"}, {"en_GB", "12.345"}, {"de_DE", "12.3450"}, {"fr_FR", "12.3450"}}) {
        SCOPED_TRACE(name);
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(name))};
        page.List()->OnLButtonClickedRowCol(1, 1, {}, {});
        testutil::DriveDialog<CBuy>("transaction editor", [price](CBuy* dlg) {
            EXPECT_EQ(dlg->m_price->text(), price);
            const typednumber::Reading shown = typednumber::Read(dlg->m_price->text());
            EXPECT_TRUE(shown.Ok());
            EXPECT_EQ(shown.value, 12.345);
            EXPECT_EQ(dlg->m_commission->text(), "4.95");
            dlg->accept();
        });
        page.OnEditTransaction();
        EXPECT_FALSE(adjustAsked);
        EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        const TransactionRecord& after = record();
        EXPECT_EQ(after.price, before.price);
        EXPECT_EQ(after.quantity, before.quantity);
        EXPECT_EQ(after.commission, before.commission);
        EXPECT_EQ(after.amount, before.amount);
        EXPECT_EQ(Model().Accounts()[size_t(account)].cashBalance, cash);
    }
}

// One rule for cents: a sale of 5 at 87.285 lists a total of 436.43 and the cash takes
// 436.43, so the listed totals add up to what the cash shows.
TEST_F(PortfolioEntryTest, TheCashTakesTheTotalTheTransactionLists)
{
    view->SelectRow(2);  // IBM of the Brokerage: 10 shares
    const int account = view->SelAccount();
    const int p = view->SelPosition();
    const double cash = Model().Accounts()[size_t(account)].cashBalance;
    testutil::DriveDialog<CBuy>("sell", [this](CBuy* dlg) {
        ASSERT_EQ(dlg->Kind(), kSell);
        Type(dlg->m_quantity, "5");
        Type(dlg->m_price, "87.285");
        Type(dlg->m_commission, "0");
        EXPECT_EQ(dlg->m_total->text(), "436.43");
        dlg->accept();
    });
    commands::Execute({view.get()}, CPortView::kCmdMenuSell);
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    EXPECT_EQ(LastTransaction().amount, 436.43);
    const double taken = Model().Accounts()[size_t(account)].cashBalance - cash;
    EXPECT_NEAR(taken, 436.43, 1e-9);
    view->SelectPosition(p);
    CPPageTransactions page(*view);
    ASSERT_EQ(page.List()->GetRowCount(), 2);
    EXPECT_EQ(page.List()->CellText(2, 6), "436.43");
}

// The listed totals are what the cash moves by, however often a holding is worked out
// again: a new account with 1,234.56, CM bought 30 at 12.345 and 20 at 15.10, 25 sold at
// 17.655 (listed 436.43) and a dividend of 3.33 leave 992.07 and a realised gain of
// 123.68 (436.43 less 25/30 of 375.30); OK on every transaction unchanged leaves port2.ini
// as it was, and a split and another dividend move the cash by what they list.
TEST_F(PortfolioEntryTest, TheCashIsTheSumOfTheListedTotalsHoweverOftenAHoldingIsWorkedOut)
{
    testutil::DriveDialog<CPortNewDlg1>("wizard page 1", [](CPortNewDlg1* dlg) {
        testutil::DriveDialog<CPortNewDlg2>("wizard page 2", [](CPortNewDlg2* page) {
            page->m_name->setText("Trading");
            page->m_linkCash->setChecked(true);
            Type(page->m_initialCash, "1,234.56");
            testutil::DriveDialog<CBuy>("first investment", [](CBuy* buy) {
                buy->m_symbol->setEditText("CM");
                Type(buy->m_quantity, "30");
                Type(buy->m_price, "12.345");
                Type(buy->m_commission, "4.95");
                buy->accept();
            });
            page->accept();
        });
        dlg->accept();
    });
    commands::Execute({view.get()}, CPortView::kCmdNewAccount);
    ASSERT_EQ(Model().Accounts().size(), 3u);
    const int account = 2;
    int cm = -1;
    for (int i = 0; i < int(Model().Positions().size()); ++i)
        if (Model().Positions()[size_t(i)].accountId == Model().Accounts()[account].id
            && Model().Positions()[size_t(i)].Ticker().trimmed() == "CM")
            cm = i;
    ASSERT_GE(cm, 0);
    const auto cash = [&] { return Model().Accounts()[account].cashBalance; };
    const auto trade = [&](int command, const char* quantity, const char* price, const char* total) {
        view->SelectPosition(cm);
        testutil::DriveDialog<CBuy>("trade", [&](CBuy* dlg) {
            Type(dlg->m_quantity, quantity);
            Type(dlg->m_price, price);
            Type(dlg->m_commission, "4.95");
            EXPECT_EQ(dlg->m_total->text(), total);
            dlg->accept();
        });
        commands::Execute({view.get()}, command);
    };
    const auto dividend = [&](const char* amount) {
        view->SelectPosition(cm);
        testutil::DriveDialog<CBuy>("dividend", [&](CBuy* dlg) {
            Type(dlg->m_commission, amount);
            dlg->accept();
        });
        commands::Execute({view.get()}, 38024);
    };
    trade(CPortView::kCmdMenuBuy, "20", "15.10", "306.95");
    trade(CPortView::kCmdMenuSell, "25", "17.655", "436.43");
    dividend("3.33");
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    EXPECT_NEAR(cash(), 1234.56 - 375.30 - 306.95 + 436.43 + 3.33, 1e-9);
    EXPECT_NEAR(Model().Positions()[size_t(cm)].realizedGain, 123.68, 1e-9);
    view->SelectAccount(account);
    testutil::DriveDialog<CPortfolioSheet>("account details", [](CPortfolioSheet* sheet) {
        auto* page = qobject_cast<CPPageAccountDetails*>(sheet->Tabs()->widget(0));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->m_cashBalance->text(), "$992.07");
        EXPECT_EQ(page->m_realized->text(), "$123.68");
        sheet->reject();
    });
    commands::Execute({view.get()}, CPortView::kCmdAccountDetails);

    // OK on each transaction as it stands, then OK on the sheet: nothing to save.
    ASSERT_TRUE(doc->SaveAll().ok);
    const QByteArray saved = testutil::ReadAll(QDir(dir.path()).filePath("port2.ini"));
    view->SelectPosition(cm);
    testutil::DriveDialog<CPortfolioSheet>("investment details", [](CPortfolioSheet* sheet) {
        auto* page = qobject_cast<CPPageTransactions*>(sheet->Tabs()->widget(0));
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->List()->GetRowCount(), 4);
        EXPECT_EQ(page->List()->CellText(3, 6), "436.43");
        for (int row = 1; row <= 4; ++row) {
            page->List()->OnLButtonClickedRowCol(row, 1, {}, {});
            testutil::DriveDialog<CBuy>("transaction editor", [](CBuy* dlg) { dlg->accept(); });
            page->OnEditTransaction();
        }
        sheet->accept();
    });
    commands::Execute({view.get()}, CPortView::kCmdInvestmentDetails);
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    EXPECT_NEAR(cash(), 992.07, 1e-9);
    EXPECT_FALSE(doc->HasUnsavedChanges());
    ASSERT_TRUE(doc->SaveAll().ok);
    EXPECT_EQ(testutil::ReadAll(QDir(dir.path()).filePath("port2.ini")), saved);

    view->SelectPosition(cm);
    testutil::DriveDialog<CPortfolioSheet>("split", [](CPortfolioSheet* sheet) {
        auto* page = qobject_cast<CPPageTransactions*>(sheet->Tabs()->widget(0));
        ASSERT_NE(page, nullptr);
        SplitTwoForOne(*page);
        sheet->accept();
    });
    commands::Execute({view.get()}, CPortView::kCmdInvestmentDetails);
    EXPECT_NEAR(cash(), 992.07, 1e-9);
    EXPECT_DOUBLE_EQ(Model().Positions()[size_t(cm)].quantity, 50.0);
    dividend("1.00");
    EXPECT_NEAR(cash(), 993.07, 1e-9);
    EXPECT_NEAR(Model().Positions()[size_t(cm)].realizedGain, 123.68, 1e-9);

    // An amount typed with a fraction of a cent is booked as the list shows it.
    dividend("1.005");
    EXPECT_NEAR(cash(), 994.08, 1e-9);
    view->SelectPosition(cm);
    testutil::DriveDialog<CPortfolioSheet>("listed dividend", [](CPortfolioSheet* sheet) {
        auto* page = qobject_cast<CPPageTransactions*>(sheet->Tabs()->widget(0));
        ASSERT_NE(page, nullptr);
        QStringList amounts;
        for (int row = 1; row <= page->List()->GetRowCount(); ++row)
            amounts << page->List()->CellText(row, 6);
        EXPECT_TRUE(amounts.contains("1.01")) << amounts.join(' ').toStdString();
        EXPECT_FALSE(amounts.contains("1.005")) << amounts.join(' ').toStdString();
        sheet->reject();
    });
    commands::Execute({view.get()}, CPortView::kCmdInvestmentDetails);
    ASSERT_TRUE(doc->SaveAll().ok);
    EXPECT_TRUE(testutil::ReadAll(QDir(dir.path()).filePath("port2.ini")).contains("994.080000"));
}

TEST_F(PortfolioEntryTest, SplitsOnTheTransactionsPageAndEditCancelKeepsThem)
{
    view->SelectRow(2);  // IBM of the Brokerage: 10 shares
    const int ibm = view->SelPosition();
    CPPageTransactions page(*view);
    ASSERT_EQ(page.List()->GetRowCount(), 1);
    SplitTwoForOne(page);
    ASSERT_EQ(page.List()->GetRowCount(), 2);
    EXPECT_EQ(page.List()->CellText(2, 2), "Split");
    EXPECT_EQ(page.List()->CellText(2, 6), "2 for 1");
    EXPECT_DOUBLE_EQ(Model().Positions()[size_t(ibm)].quantity, 20.0);

    page.List()->OnLButtonClickedRowCol(2, 1, {}, {});
    testutil::DriveDialog<CSplitInfoDlg>("split edit", [](CSplitInfoDlg* dlg) {
        EXPECT_EQ(dlg->m_newShares->text(), "2");
        dlg->reject();
    });
    page.OnEditTransaction();
    EXPECT_EQ(page.List()->GetRowCount(), 2);
    EXPECT_DOUBLE_EQ(Model().Positions()[size_t(ibm)].quantity, 20.0);

    testutil::DriveDialog<CSplitInfoDlg>("split edit 3 for 1", [](CSplitInfoDlg* dlg) {
        dlg->m_newShares->setText("3");
        dlg->accept();
    });
    page.OnEditTransaction();
    EXPECT_EQ(page.List()->CellText(2, 6), "3 for 1");  // the holding keeps the exact ratio of 3 for 1
    EXPECT_NEAR(Model().Positions()[size_t(ibm)].quantity, 30.0, 1e-3);

    page.OnDeleteTransaction();
    EXPECT_EQ(page.List()->GetRowCount(), 1);
    EXPECT_DOUBLE_EQ(Model().Positions()[size_t(ibm)].quantity, 10.0);
    page.OnDeleteTransaction();
    EXPECT_EQ(page.List()->GetRowCount(), 0);
    EXPECT_FALSE(page.m_edit->isEnabled());
}

// The Split dialog, for a new split and in the editor of one, refuses shares that are not
// a number above 0, or that the file would cut, and stays open with what was typed; nothing
// is recorded. A count of any length is taken whole.
TEST_F(PortfolioEntryTest, SplitRefusesSharesThatAreNotANumberAboveZero)
{
    view->SelectRow(2);  // IBM of the Brokerage: 10 shares
    const int ibm = view->SelPosition();
    CPPageTransactions page(*view);
    ASSERT_EQ(page.List()->GetRowCount(), 1);
    const struct {
        const char* newShares;
        const char* oldShares;
        const char* said;
    } cases[] = {
        {"abc", "1", "Split (new shares): Please enter a number."},
        {"2", "-1", "Split (old shares): Please enter a number of shares above 0."},
        {"2", "0", "Split (old shares): Please enter a number of shares above 0."},
        {"0", "1", "Split (new shares): Please enter a number of shares above 0."},
        {"", "1", "Split (new shares): Please enter a number."},
        {"2", "1.5.2", "Split (old shares): Please enter a number."},
        {"1.0000001", "1",
         "Split (new shares): The portfolio keeps figures to 6 decimals. Please type no more than 6 decimals, such as 1."},
    };
    const auto refused = [this](const char* newShares, const char* oldShares, const char* said) {
        testutil::DriveDialog<CSplitInfoDlg>("split", [=, this](CSplitInfoDlg* dlg) {
            dlg->m_newShares->setText(newShares);
            dlg->m_oldShares->setText(oldShares);
            prompts.asked.clear();
            dlg->accept();
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_EQ(prompts.Texts(), QStringList{said});
            EXPECT_EQ(dlg->m_newShares->text(), newShares);
            EXPECT_EQ(dlg->m_oldShares->text(), oldShares);
            dlg->reject();
        });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.newShares) + " for " + c.oldShares);
        refused(c.newShares, c.oldShares, c.said);
        page.OnSplit();
        EXPECT_EQ(page.List()->GetRowCount(), 1);
        EXPECT_DOUBLE_EQ(Model().Positions()[size_t(ibm)].quantity, 10.0);
    }

    SplitTwoForOne(page);
    ASSERT_EQ(page.List()->GetRowCount(), 2);
    page.List()->OnLButtonClickedRowCol(2, 1, {}, {});
    refused("2", "-1", "Split (old shares): Please enter a number of shares above 0.");
    page.OnEditTransaction();
    EXPECT_EQ(page.List()->CellText(2, 6), "2 for 1");
    EXPECT_DOUBLE_EQ(Model().Positions()[size_t(ibm)].quantity, 20.0);

    // Six digits typed are six digits recorded.
    testutil::DriveDialog<CSplitInfoDlg>("split 100000 for 1", [](CSplitInfoDlg* dlg) {
        QTest::keyClicks(dlg->m_newShares, "100000");
        QTest::keyClicks(dlg->m_oldShares, "1");
        dlg->accept();
    });
    page.OnSplit();
    EXPECT_EQ(LastTransaction().quantity, 100000.0);
    EXPECT_DOUBLE_EQ(Model().Positions()[size_t(ibm)].quantity, 2000000.0);
}

TEST_F(PortfolioEntryTest, NewAccountWizardThenTheTransactionReportToPdf)
{
    Profile::User().WriteInt("Portfolio", "Default", 0);
    testutil::DriveDialog<CPortNewDlg1>("wizard page 1", [](CPortNewDlg1* dlg) {
        EXPECT_EQ(dlg->Choice(), 0);
        testutil::DriveDialog<CPortNewDlg2>("wizard page 2", [](CPortNewDlg2* page) {
            page->accept();  // no name: refused
            EXPECT_TRUE(page->isVisible());
            page->m_name->setText("College, IRA");
            testutil::DriveDialog<CBuy>("first investment", [](CBuy* buy) {
                EXPECT_EQ(buy->Kind(), kBuy);
                buy->reject();
            });
            page->accept();
        });
        dlg->accept();
    });
    commands::Execute({view.get()}, CPortView::kCmdNewAccount);
    EXPECT_EQ(prompts.Texts().count("You must enter a name for this account."), 1);
    ASSERT_EQ(Model().Accounts().size(), 3u);
    const AccountRecord& added = Model().Accounts().back();
    EXPECT_EQ(added.Name(), "College  IRA") << "each comma becomes a blank";
    EXPECT_STREQ(added.emailAddress, "<Enter email address>");
    EXPECT_EQ(Holdings(added.id, "<CASH>"), 1);
    EXPECT_EQ(LastTransaction().kind, kDeposit);
    EXPECT_EQ(LastTransaction().amount, 0.0);

    // Printed at 17:07: dated as every printout is, the hour 00-23 before its marker.
    Model().SetClock([] { return QDateTime(QDate(2026, 12, 13), QTime(17, 7)); });
    const QString pdf = QDir(dir.path()).filePath("report.pdf");
    gridprint::SetDeviceProvider([&](QWidget*, const QString&) -> std::unique_ptr<QPagedPaintDevice> {
        return std::make_unique<QPdfWriter>(pdf);
    });
    testutil::DriveDialog<CTransactionDlg>("report", [this](CTransactionDlg* dlg) {
        EXPECT_EQ(dlg->Grid()->GetRowCount(), int(Model().Transactions().size()));
        EXPECT_EQ(dlg->Grid()->Headers().size(), 10);
        dlg->OnPrint();
        dlg->reject();
    });
    commands::Execute({view.get()}, CPortView::kCmdTransactionReport);
    gridprint::SetDeviceProvider({});
    const QByteArray printed = testutil::ReadAll(pdf);
    EXPECT_TRUE(printed.startsWith("%PDF"));
    // Every column of the report fits across the page: a few transactions print on one page.
    EXPECT_EQ(printed.count("/Type /Page\n") + printed.count("/Type /Page\r"), 1);
    QPdfDocument document;
    ASSERT_EQ(document.load(pdf), QPdfDocument::Error::None);
    const QString text = document.getAllText(0).text();
    EXPECT_TRUE(text.contains("Dec 13, 2026 17:07 PM")) << text.toStdString();
}

TEST_F(PortfolioEntryTest, AccountDetailsSheetShowsBuyingPowerAndClosesAccounts)
{
    view->SelectRow(1);
    testutil::DriveDialog<CPortfolioSheet>("account details", [](CPortfolioSheet* sheet) {
        auto* page = qobject_cast<CPPageAccountDetails*>(sheet->Tabs()->widget(0));
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->m_buyingPower->text().startsWith("$"));
        EXPECT_EQ(page->m_name->text(), "Brokerage");
        page->m_closed->setChecked(true);
        sheet->accept();
    });
    commands::Execute({view.get()}, CPortView::kCmdAccountDetails);
    EXPECT_EQ(Model().Accounts()[0].isClosed, 1);
    EXPECT_EQ(view->GetRowCount(), 5);  // the closed account is hidden now

    view->SelectRow(2);  // IBM of the Retirement
    testutil::DriveDialog<CPortfolioSheet>("investment details", [](CPortfolioSheet* sheet) {
        EXPECT_EQ(sheet->windowTitle(), "Investment Details");
        EXPECT_EQ(sheet->Tabs()->count(), 4);  // Transactions, Summary, Alert Details, Comments
        auto* summary = qobject_cast<CPPageSummary*>(sheet->Tabs()->widget(1));
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ(summary->m_symbol->text(), "IBM");
        sheet->reject();
    });
    commands::Execute({view.get()}, CPortView::kCmdInvestmentDetails);
}

} // namespace

} // namespace portfolio_entry_test

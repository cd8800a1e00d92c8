// The portfolio window's detail sheets as a user closes them: Cancel leaves the portfolio as
// it was when the sheet opened, whatever its pages did meanwhile; OK on a sheet nobody
// changed leaves the portfolio files as they were, byte for byte; OK after a change stores
// that change and nothing else.
#include "platform/core/Missing.h"
#include "platform/core/Profile.h"
#include "portfolio/core/HoldingPages.h"
#include "portfolio/core/PortfolioAlerts.h"
#include "portfolio/core/PortfolioPreferences.h"
#include "platform/ui/DateField.h"
#include "portfolio/ui/CBuy.h"
#include "portfolio/ui/CGridListCtrl.h"
#include "portfolio/ui/CPPageAlertDetails.h"
#include "portfolio/ui/CPPageAlerts.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/CPortfolioPreferences.h"
#include "portfolio/ui/PortfolioSheets.h"
#include "portfolio/ui/PortfolioWindow.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/TestUtil.h"
#include "tests/portfolio/PortfolioFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace detail_sheets_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

// Every byte of the portfolio's tables.
QByteArray Tables(const PortfolioModel& m)
{
    QByteArray out;
    const auto add = [&out](const auto& records) {
        out += QByteArray(reinterpret_cast<const char*>(records.data()), qsizetype(records.size() * sizeof records[0]));
    };
    add(m.Accounts());
    add(m.Positions());
    add(m.Transactions());
    return out;
}

void Type(QLineEdit* edit, const char* text)
{
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(text));
}

// OK on a transaction dialog; one that stays open (it refused) fails the test and is closed.
void Close(QDialog* dlg)
{
    dlg->accept();
    if (dlg->isVisible()) {
        ADD_FAILURE() << "the dialog stayed open";
        dlg->reject();
    }
}

void PressOk(QDialog* sheet)
{
    QTest::mouseClick(sheet->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly)->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
}

class DetailSheets : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SaveWindowFixture(dir.path()));
        InstallPortfolioWindows();
        doc = std::make_unique<CPortDoc>(dir.path());
        doc->OnNewDocument();
        view = std::make_unique<CPortView>(*doc);
    }

    PortfolioModel& Model() { return doc->Model(); }
    // Selects the first grid row of the kind whose holding has `ticker` (any for an account row).
    bool Select(int kind, const QString& ticker = {}, int32_t account = 0)
    {
        for (int row = 1; row <= view->GetRowCount(); ++row) {
            view->SelectRow(row);
            if (view->SelRowKind() != kind)
                continue;
            if (kind == ROWKIND_ACCOUNT ? view->SelAccount() == account
                                        : view->SelPosition() >= 0 &&
                                              Model().Positions()[size_t(view->SelPosition())].accountId == account &&
                                              (ticker.isEmpty() || Model().Positions()[size_t(view->SelPosition())].Ticker().trimmed() == ticker))
                return true;
        }
        return false;
    }
    QByteArray File(const char* name) const { return testutil::ReadAll(dir.filePath(QString::fromLatin1(name))); }

    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPortDoc> doc;
    std::unique_ptr<CPortView> view;
};

// What the Transactions page of Investment Details and Cash Details does goes into the
// portfolio at once (the grid and the Summary page show it); Cancel takes every bit of it
// back out (transactions, the holding's figures, the account's cash), OK keeps it.
TEST_F(DetailSheets, CancelUndoesWhatTheTransactionsPageDidAndOkKeepsIt)
{
    const struct Case {
        const char* what;
        bool cash;  // the Cash Details sheet of the cash row
        std::function<void(CPPageTransactions*)> act;
    } cases[] = {
        {"New", false,
         [](CPPageTransactions* page) {
             testutil::DriveDialog<CBuy>("buy", [](CBuy* dlg) {
                 Type(dlg->m_quantity, "5");
                 Type(dlg->m_price, "100");
                 Close(dlg);
             });
             page->m_new->click();
         }},
        {"Edit", false,
         [](CPPageTransactions* page) {
             testutil::DriveDialog<CBuy>("edit", [](CBuy* dlg) {
                 Type(dlg->m_quantity, "7");
                 Close(dlg);
             });
             page->m_edit->click();
         }},
        {"Split", false,
         [](CPPageTransactions* page) {
             testutil::DriveDialog<CSplitInfoDlg>("split", [](CSplitInfoDlg* dlg) {
                 dlg->m_newShares->setText("2");
                 dlg->m_oldShares->setText("1");
                 dlg->accept();
             });
             page->m_split->click();
         }},
        {"Deposit", true,
         [](CPPageTransactions* page) {
             testutil::DriveDialog<CCashDlg>("deposit", [](CCashDlg* dlg) {
                 dlg->m_amount->setText("250");
                 dlg->accept();
             });
             page->m_new->click();
         }},
        {"Delete", false, [](CPPageTransactions* page) { page->m_delete->click(); }},
    };
    for (const Case& c : cases) {
        for (const bool ok : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (ok ? " then OK" : " then Cancel"));
            ASSERT_TRUE(c.cash ? Select(ROWKIND_CASH) : Select(ROWKIND_INVESTMENT, QStringLiteral("IBM")));
            const int holding = view->SelPosition();
            const QByteArray before = Tables(Model());
            const double cash = Model().Accounts()[0].cashBalance;
            const bool unsaved = doc->HasUnsavedChanges();
            QByteArray during;
            testutil::DriveDialog<CPortfolioSheet>(c.what, [&](CPortfolioSheet* sheet) {
                auto* page = sheet->findChild<CPPageTransactions*>();
                ASSERT_NE(page, nullptr);
                c.act(page);
                during = Tables(Model());
                if (ok)
                    PressOk(sheet);
                else
                    QTest::mouseClick(sheet->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly)
                                          ->button(QDialogButtonBox::Cancel),
                                      Qt::LeftButton);
            });
            ASSERT_TRUE(commands::Execute({view.get()}, CPortView::kCmdInvestmentDetails));
            ASSERT_NE(during, before) << "the page changed the portfolio at once";
            if (ok) {
                EXPECT_EQ(Tables(Model()), during);
                EXPECT_TRUE(doc->HasUnsavedChanges());
                continue;
            }
            EXPECT_EQ(Tables(Model()), before);
            EXPECT_EQ(Model().Accounts()[0].cashBalance, cash);
            EXPECT_EQ(doc->HasUnsavedChanges(), unsaved);
            EXPECT_EQ(view->SelPosition(), holding);
        }
    }
}

// OK on a sheet nobody changed is no change of the portfolio: nothing is saved, and
// port2.ini and cache2.kwp stay as they were to the byte, but for the equity that Account
// Details works out and keeps. The holding and account carry what the pages show only in
// part (no limits, no alert figures, a wait the list does not hold, switches stored as 2,
// a comment with commas, an account with empty alert texts, and stored alert defaults that
// are placeholders).
TEST_F(DetailSheets, OkOnAnUnchangedSheetLeavesThePortfolioFilesAsTheyWere)
{
    Profile& user = Profile::User();
    user.WriteInt("Portfolio", "Default", 1);
    user.WriteString("Portfolio", "Pin", "<Enter PIN Here>");
    user.WriteString("Portfolio", "Address", "<Enter Email address here>");
    ASSERT_TRUE(Select(ROWKIND_INVESTMENT, QStringLiteral("ZZZ")));
    PositionRecord& zzz = Model().Positions()[size_t(view->SelPosition())];
    ASSERT_TRUE(IsMissing(zzz.highLimit) && IsMissing(zzz.lowLimit) && IsMissing(zzz.moveDollars) &&
                zzz.volumeLimit == MISSING_INT32);
    zzz.alertWait = 7;
    zzz.alertFlags[kAlertNews] = 2;
    zzz.SetNotes(QStringLiteral("Bought on the dip, add below 9"));
    ASSERT_TRUE(Select(ROWKIND_INVESTMENT, QStringLiteral("IBM")));
    PositionRecord& ibm = Model().Positions()[size_t(view->SelPosition())];
    ibm.highLimit = 150.125;
    ibm.lowLimit = 90.0625;
    ibm.marginRequirement = 37.25f;
    ibm.moveDollars = 2.5f;
    ibm.movePercent = 3.125f;
    ibm.volumeLimit = 1500000;
    Model().Accounts()[0].isModel = 2;
    Model().Accounts()[0].totalEquity = 1234.5;
    ASSERT_TRUE(doc->SaveAll().ok);
    QByteArray portfolio = File("port2.ini");
    const QByteArray cache = File("cache2.kwp");
    ASSERT_FALSE(portfolio.isEmpty());
    ASSERT_FALSE(cache.isEmpty());
    const PortfolioPreferences defaults = PortfolioPreferences::Read(user);

    const struct Case {
        const char* what;
        int kind;
        const char* ticker;
        int command;
    } cases[] = {
        {"Investment Details of a holding without limits", ROWKIND_INVESTMENT, "ZZZ", CPortView::kCmdInvestmentDetails},
        {"Investment Details of a holding with every figure", ROWKIND_INVESTMENT, "IBM", CPortView::kCmdInvestmentDetails},
        {"Cash Details", ROWKIND_CASH, "", CPortView::kCmdInvestmentDetails},
        {"Account Details", ROWKIND_ACCOUNT, "", CPortView::kCmdAccountDetails},
        {"Preferences", ROWKIND_ACCOUNT, "", CPortView::kCmdPreferences},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Select(c.kind, QString::fromLatin1(c.ticker)));
        const QByteArray tables = Tables(Model());
        const auto everyPage = [](QDialog* sheet) {
            // Each page is shown as a user looking through the sheet would.
            if (auto* tabs = sheet->findChild<QTabWidget*>())
                for (int i = 0; i < tabs->count(); ++i)
                    tabs->setCurrentIndex(i);
            PressOk(sheet);
        };
        if (c.command == CPortView::kCmdPreferences)
            testutil::DriveDialog<CPortfolioPreferences>(c.what, [&](CPortfolioPreferences* s) { everyPage(s); });
        else
            testutil::DriveDialog<CPortfolioSheet>(c.what, [&](CPortfolioSheet* s) { everyPage(s); });
        ASSERT_TRUE(commands::Execute({view.get()}, c.command));
        // (OK on Preferences quotes the status bar, which says the program is offline.)
        if (c.command != CPortView::kCmdPreferences) {
            EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        }
        prompts.asked.clear();
        if (c.command == CPortView::kCmdAccountDetails) {
            // The one figure the page works out itself, the equity, is kept as last computed
            // there: the account's cash and the value of its securities.
            const AccountRecord& a = Model().Accounts()[0];
            EXPECT_EQ(a.totalEquity, a.cashBalance + a.securitiesValue);
            ASSERT_NE(a.totalEquity, 1234.5);
            EXPECT_TRUE(doc->HasUnsavedChanges());
            ASSERT_EQ(portfolio.count(",1234.500000,"), 1);
            portfolio.replace(",1234.500000,", "," + QByteArray::number(a.totalEquity, 'f', 6) + ",");
        } else {
            EXPECT_FALSE(doc->HasUnsavedChanges());
        }
        EXPECT_EQ(Tables(Model()).size(), tables.size());
        ASSERT_TRUE(doc->SaveAll().ok);
        EXPECT_EQ(File("port2.ini"), portfolio);
        EXPECT_EQ(File("cache2.kwp"), cache);
        const PortfolioPreferences after = PortfolioPreferences::Read(user);
        EXPECT_EQ(after.pin, defaults.pin);
        EXPECT_EQ(after.address, defaults.address);
        EXPECT_EQ(after.service, defaults.service);
        EXPECT_EQ(after.useAsDefault, defaults.useAsDefault);
    }
}

// OK after changing one thing stores that thing only: a comment leaves the limits missing
// (not 0) and the shown price as it was; a rename leaves the account's empty alert texts
// (not the placeholders the page shows in them), its equity being the page's own figure.
TEST_F(DetailSheets, OkStoresWhatTheUserChangedAndNothingElse)
{
    Profile& user = Profile::User();
    user.WriteInt("Portfolio", "Default", 1);
    ASSERT_TRUE(Select(ROWKIND_INVESTMENT, QStringLiteral("ZZZ")));
    const int zzz = view->SelPosition();
    Model().Positions()[size_t(zzz)].lastPrice = 10.123456;
    PositionRecord expected = Model().Positions()[size_t(zzz)];
    testutil::DriveDialog<CPortfolioSheet>("comment", [](CPortfolioSheet* sheet) {
        sheet->Tabs()->setCurrentIndex(1);
        sheet->Tabs()->setCurrentIndex(3);
        auto* comments = sheet->findChild<CPPageComments*>();
        ASSERT_NE(comments, nullptr);
        comments->Notes()->setPlainText("Watch the spin-off");
        PressOk(sheet);
    });
    ASSERT_TRUE(commands::Execute({view.get()}, CPortView::kCmdInvestmentDetails));
    expected.SetNotes(QStringLiteral("Watch the spin-off"));
    const PositionRecord& now = Model().Positions()[size_t(zzz)];
    EXPECT_EQ(now.highLimit, MISSING_DOUBLE);
    EXPECT_EQ(now.lowLimit, MISSING_DOUBLE);
    EXPECT_EQ(now.lastPrice, 10.123456);
    EXPECT_EQ(now.moveDollars, MISSING_VALUE);
    EXPECT_EQ(now.volumeLimit, MISSING_INT32);
    EXPECT_EQ(std::memcmp(now.notes, expected.notes, sizeof now.notes), 0);
    ASSERT_TRUE(doc->SaveAll().ok);
    EXPECT_TRUE(File("port2.ini").contains(",-9999.000000,")) << "the missing limit is written as missing";

    ASSERT_TRUE(Select(ROWKIND_ACCOUNT));
    AccountRecord account = Model().Accounts()[0];
    testutil::DriveDialog<CPortfolioSheet>("rename", [](CPortfolioSheet* sheet) {
        auto* details = qobject_cast<CPPageAccountDetails*>(sheet->Tabs()->widget(0));
        ASSERT_NE(details, nullptr);
        auto* alerts = qobject_cast<CPPageAlerts*>(sheet->Tabs()->widget(1));
        ASSERT_NE(alerts, nullptr);
        sheet->Tabs()->setCurrentIndex(1);
        EXPECT_EQ(alerts->Address()->text(), "<Enter Email address here>");
        EXPECT_EQ(alerts->Pin()->text(), "<Enter PIN Here>");
        details->m_name->setText("Trading");
        PressOk(sheet);
    });
    ASSERT_TRUE(commands::Execute({view.get()}, CPortView::kCmdAccountDetails));
    account.SetName(QStringLiteral("Trading"));
    const AccountRecord& renamed = Model().Accounts()[0];
    EXPECT_EQ(renamed.Name(), "Trading");
    EXPECT_EQ(renamed.totalEquity, renamed.cashBalance + renamed.securitiesValue);
    EXPECT_STREQ(renamed.emailAddress, "");
    EXPECT_STREQ(renamed.pagerPin, "");
    EXPECT_STREQ(renamed.emailGreeting, "");
    EXPECT_EQ(renamed.isModel, account.isModel);
    EXPECT_EQ(renamed.tracksCash, account.tracksCash);
    EXPECT_EQ(renamed.isMargin, account.isMargin);
    EXPECT_EQ(renamed.isClosed, account.isClosed);
    EXPECT_EQ(renamed.emailAlerts, account.emailAlerts);
    EXPECT_EQ(renamed.pagerCarrier, account.pagerCarrier);
}

// The Investment Details list shows each transaction's date as the Edit dialog's date box
// shows it: the user's short date with the year in full, so that en_GB's 15/05/2024 is the
// 15th of May in both. The Transaction Report shows it so too.
TEST_F(DetailSheets, TheTransactionListShowsDatesAsTheDateBoxDoes)
{
    struct Locale {
        ~Locale() { QLocale::setDefault(QLocale::c()); }
    } restore;
    const struct Case {
        const char* locale;
        const char* date;  // IBM's purchase, 15 May 2024
    } cases[] = {{"en_US", "5/15/2024"}, {"en_GB", "15/05/2024"}, {"de_DE", "15.05.2024"}, {"fr_FR", "15/05/2024"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        ASSERT_TRUE(Select(ROWKIND_INVESTMENT, QStringLiteral("IBM")));
        QString listed, boxed;
        testutil::DriveDialog<CPortfolioSheet>("investment details", [&](CPortfolioSheet* sheet) {
            auto* page = sheet->findChild<CPPageTransactions*>();
            ASSERT_NE(page, nullptr);
            listed = page->List()->CellText(1, 1);
            testutil::DriveDialog<CBuy>("edit", [&](CBuy* dlg) {
                boxed = dlg->m_date->Edit()->text();
                dlg->reject();
            });
            page->m_edit->click();
            sheet->reject();
        });
        ASSERT_TRUE(commands::Execute({view.get()}, CPortView::kCmdInvestmentDetails));
        EXPECT_EQ(listed.toStdString(), c.date);
        EXPECT_EQ(boxed.toStdString(), c.date);
        int reported = 0;
        for (const QStringList& row : TransactionReportRows(Model()))
            if (row[3] == QLatin1String("International Machines")) {
                EXPECT_EQ(row[0].toStdString(), c.date);
                ++reported;
            }
        EXPECT_EQ(reported, 2);
    }
}

// A holding without a limit or move (missing) raises no limit or move alert however its
// switches stand; 0 is no figure either.
TEST(AlertCheck, AMissingLimitOrMoveRaisesNothing)
{
    const struct Case {
        double high, low;
        float dollars, percent;
        int32_t volume;
    } cases[] = {
        {MISSING_DOUBLE, MISSING_DOUBLE, MISSING_VALUE, MISSING_VALUE, MISSING_INT32},
        {0.0, 0.0, 0.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.high);
        PositionRecord p = NewPositionRecord(0, OleFromDateTime(kNow.addDays(-1)));
        p.SetTicker(QStringLiteral("ZZZ"));
        p.lastPrice = 10.0;
        p.change = -0.5;
        p.changePercent = -5.0;
        p.volume = 100;
        p.highLimit = c.high;
        p.lowLimit = c.low;
        p.moveDollars = c.dollars;
        p.movePercent = c.percent;
        p.volumeLimit = c.volume;
        for (int slot = 0; slot < 6; ++slot)
            p.alertFlags[slot] = 1;
        EXPECT_TRUE(IssueAlerts(p, kNow).isEmpty()) << IssueAlerts(p, kNow).join('|').toStdString();
    }
}

} // namespace

} // namespace detail_sheets_test

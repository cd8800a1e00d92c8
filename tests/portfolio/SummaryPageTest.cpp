// The Summary page's account box and its figures while a price is typed.
#include "portfolio/core/HoldingPages.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/PortfolioSheets.h"
#include "portfolio/ui/PortfolioWindow.h"
#include "portfolio/ui/CBuy.h"
#include "portfolio/ui/CGridListCtrl.h"
#include "tests/common/TestUtil.h"
#include "tests/portfolio/PortfolioFixture.h"
#include "tests/common/ScriptedPrompts.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QScrollBar>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace summary_page_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

// Only quantity and cost basis are set, so each text follows from these and the price alone. In
// the first row 10 x 120 = 1200 is the value, 1200 - 1000 = 200 the gain and 200 / 1000 = 20% the
// return. In the short row the gain matches 400 - 500 = -100, while the percentage takes the
// signed value: (-400 - 500) / 500 = -180%.
TEST(SummaryAtPrice, FiguresOfATypedPrice)
{
    PositionRecord p{};
    const struct {
        double quantity, cost, price;
        const char *value, *gain, *total;
    } cases[] = {
        {10, 1000, 120, "$1200.00", "$200.00", "20.0%"},
        {10, 0, 3, "$30.00", "$30.00", "3000.0%"},  // no cost: the value itself in percent
        {-10, 500, 40, "$-400.00", "$-100.00", "-180.0%"},
    };
    for (const auto& c : cases) {
        p.quantity = c.quantity;
        p.costBasis = c.cost;
        const PriceTexts t = SummaryAtPrice(p, c.price);
        EXPECT_EQ(t.marketValue, c.value);
        EXPECT_EQ(t.gain, c.gain);
        EXPECT_EQ(t.totalReturn, c.total);
    }
    // A missing quantity leaves nothing to multiply, so the text is empty instead of a figure
    // worked out from the marker value. The cost basis is still the 500 of the last row.
    p.quantity = MISSING_DOUBLE;
    EXPECT_TRUE(SummaryAtPrice(p, 10).marketValue.isEmpty());
}

// A portfolio window's document and view over the test portfolio.
class SummaryPage : public ::testing::Test {
protected:
    // The order matters: the fixture files have to be in the folder before the document opens it,
    // and the view takes a reference to a document that must already exist. A failed ASSERT here
    // ends the set-up with doc and view still null.
    void SetUp() override
    {
        ASSERT_TRUE(SaveWindowFixture(dir.path()));
        InstallPortfolioWindows();
        doc = std::make_unique<CPortDoc>(dir.path());
        doc->OnNewDocument();
        view = std::make_unique<CPortView>(*doc);
    }

    // Members are destroyed in reverse order, so the view goes before the document it refers to,
    // and the folder goes last, after whatever reads from it.
    QTemporaryDir dir;
    // Collects the messages the program would show: asked grows by one for each, and LastText
    // gives the newest. The tests compare the size of asked to tell a refusal from silence.
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPortDoc> doc;
    std::unique_ptr<CPortView> view;
};

TEST_F(SummaryPage, AccountBoxMovesToTheSameHoldingOfTheOtherAccount)
{
    PortfolioModel& model = doc->Model();
    // Gives the index into Positions, or -1 when there is none. Ticker and account are both
    // compared because IBM is held in two accounts; the ticker is trimmed first, as the stored
    // text may be padded.
    auto find = [&](const char* ticker, int32_t account) {
        for (int i = 0; i < int(model.Positions().size()); ++i)
            if (model.Positions()[size_t(i)].Ticker().trimmed() == ticker && model.Positions()[size_t(i)].accountId == account)
                return i;
        return -1;
    };
    const int ibm0 = find("IBM", 0), ibm1 = find("IBM", 1);
    // Stops the test here if a holding is missing, since an index of -1 cast to size_t further
    // down would read far outside the vector.
    ASSERT_GE(ibm0, 0);
    ASSERT_GE(ibm1, 0);
    view->SelectPosition(ibm0);

    // Built straight on the view, without the sheet around it. The selection comes first because
    // the page fills its fields from the holding the view has selected.
    CPPageSummary page(*view);
    ASSERT_EQ(page.m_account->count(), 2);
    EXPECT_EQ(page.m_account->itemText(0), "Brokerage");
    EXPECT_EQ(page.m_account->itemText(1), "Retirement");
    EXPECT_EQ(page.m_account->currentText(), "Brokerage");
    EXPECT_EQ(page.m_quantity->text(), "10");
    EXPECT_EQ(page.m_totalReturn->text(), "10.0%");  // 10 bought at 100, last 110
    page.resize(360, 380);
    // The picture is for people to look at: the test checks that it could be written, not what it
    // shows. It goes to the folder named by the environment variable, or to the temporary folder
    // when that is not set.
    EXPECT_TRUE(page.grab().save(QDir(qEnvironmentVariable("PRYX_BINARY_DIR", QDir::tempPath())).filePath("summary-page.png")));

    // The typed price shows its figures; the holding keeps its price until Apply.
    page.m_price->clear();
    // Real key events are sent, so the figures are worked out again on the way a user's typing
    // takes. 10 x 120 gives 1200, and a gain of 200 follows from the cost of 1000.
    QTest::keyClicks(page.m_price, "$120");
    EXPECT_EQ(page.m_marketValue->text(), "$1200.00");
    EXPECT_EQ(page.m_gain->text(), "$200.00");
    EXPECT_EQ(page.m_totalReturn->text(), "20.0%");
    EXPECT_DOUBLE_EQ(model.Positions()[size_t(ibm0)].lastPrice, 110.0);
    page.m_symbol->clear();
    // Typed in lower case, the symbol must show in capitals straight away, with no Apply in
    // between.
    QTest::keyClicks(page.m_symbol, "ibm");
    EXPECT_EQ(page.m_symbol->text(), "IBM");

    // Retirement holds International Machines too: the page moves to that holding.
    page.m_account->setCurrentIndex(1);
    // The handler is called by hand because Qt sends a combo box's activated signal only for a
    // choice made by the user, not for setCurrentIndex.
    page.OnAccountChange(1);
    EXPECT_EQ(view->SelPosition(), ibm1);
    EXPECT_EQ(view->SelAccount(), 1);
    EXPECT_EQ(page.m_quantity->text(), "5");
    EXPECT_EQ(page.m_name->text(), "International Machines");

    // Brokerage holds no Acme Widgets: the account changes, the holding stays.
    page.m_name->setText("Acme Widgets");
    // Brokerage does hold IBM, so with the old name the page would have gone back to ibm0; the
    // changed name is what makes the search fail. The combo box is not moved first, so the handler
    // has to go by its argument. Afterwards the view has account 0 selected together with a
    // holding of account 1.
    page.OnAccountChange(0);
    EXPECT_EQ(view->SelAccount(), 0);
    EXPECT_EQ(view->SelPosition(), ibm1);
    EXPECT_EQ(page.m_name->text(), "Acme Widgets");
    EXPECT_EQ(page.m_quantity->text(), "5");
}

TEST_F(SummaryPage, ASplitEnteredOnTheSheetShowsOnTheSummaryPage)
{
    view->SelectRow(2);  // IBM of the Brokerage: 10 shares at 110
    ASSERT_EQ(doc->Model().Positions()[size_t(view->SelPosition())].Ticker().trimmed(), "IBM");
    // Tab 0 holds the transactions and tab 1 the summary. The tab is brought to the front before
    // its page is returned, so the figures read are those a user would see after switching. The
    // cast gives null if another page sits there.
    const auto summaryOf = [](CPortfolioSheet* sheet) {
        sheet->Tabs()->setCurrentIndex(1);
        return qobject_cast<CPPageSummary*>(sheet->Tabs()->widget(1));
    };
    // The driver is set up before the command that opens the sheet, because that command returns
    // only once the sheet is closed. The steps in the lambda therefore run while Execute further
    // down is still waiting.
    testutil::DriveDialog<CPortfolioSheet>("investment details", [&](CPortfolioSheet* sheet) {
        auto* transactions = qobject_cast<CPPageTransactions*>(sheet->Tabs()->widget(0));
        // An ASSERT inside the lambda leaves only the lambda, not the whole test.
        ASSERT_NE(transactions, nullptr);
        CPPageSummary* summary = summaryOf(sheet);
        EXPECT_EQ(summary->m_quantity->text(), "10");
        sheet->Tabs()->setCurrentIndex(0);
        // The same order one level deeper: the answer to the split dialog must be ready before the
        // click on the button that opens it.
        testutil::DriveDialog<CSplitInfoDlg>("split", [](CSplitInfoDlg* split) {
            // Two new shares for one old: 10 x 2 / 1 = 20 shares. The price stays at 110, which is
            // why the value expected below is 20 x 110 = 2200 and not the former 1100.
            split->m_newShares->setText("2");
            split->m_oldShares->setText("1");
            split->accept();
        });
        transactions->m_split->click();
        // Switches back to the page after the split, so that its figures are read as they stand
        // now and not as they were before.
        summary = summaryOf(sheet);
        EXPECT_EQ(summary->m_quantity->text(), "20");
        EXPECT_EQ(summary->m_marketValue->text(), "$2200.00");
        // The grid behind the sheet already shows the new quantity while the sheet is open, before
        // OK. Grid columns lie one above the kCol constants, hence the 1 +.
        EXPECT_EQ(view->ComposeStyle(2, 1 + kColQuantity).GetValue().trimmed(), "20.0000");
        sheet->accept();
    });
    ASSERT_TRUE(commands::Execute({view.get()}, CPortView::kCmdInvestmentDetails));
    // Opened again, the sheet shows the same.
    testutil::DriveDialog<CPortfolioSheet>("investment details again", [&](CPortfolioSheet* sheet) {
        EXPECT_EQ(summaryOf(sheet)->m_quantity->text(), "20");
        sheet->reject();
    });
    ASSERT_TRUE(commands::Execute({view.get()}, CPortView::kCmdInvestmentDetails));
}

TEST_F(SummaryPage, CancelKeepsTheTypedPriceAndNameOutOfTheHolding)
{
    view->SelectRow(2);  // IBM of the Brokerage at 110
    // A reference into the model's own vector, so the checks after the sheet has closed read the
    // stored holding and not a copy taken before.
    const PositionRecord& ibm = doc->Model().Positions()[size_t(view->SelPosition())];
    testutil::DriveDialog<CPortfolioSheet>("investment details", [](CPortfolioSheet* sheet) {
        sheet->Tabs()->setCurrentIndex(1);
        auto* summary = qobject_cast<CPPageSummary*>(sheet->Tabs()->widget(1));
        ASSERT_NE(summary, nullptr);
        summary->m_price->clear();
        QTest::keyClicks(summary->m_price, "$150");
        // 10 x 150 = 1500 proves that the typed price had reached the page; without this the
        // checks after Cancel would also pass if the typing had done nothing.
        EXPECT_EQ(summary->m_marketValue->text(), "$1500.00");
        summary->m_name->setText("Renamed");
        sheet->reject();
    });
    ASSERT_TRUE(commands::Execute({view.get()}, CPortView::kCmdInvestmentDetails));
    EXPECT_DOUBLE_EQ(ibm.lastPrice, 110.0);
    EXPECT_EQ(ibm.Name(), "International Machines");
    // 10 x 110, the value from before the typing. The grid writes a thousands comma and no "$",
    // unlike the page.
    EXPECT_EQ(view->ComposeStyle(2, 1 + kColMarketValue).GetValue().trimmed(), "1,100.00");
}

// Hi Limit, Lo Limit, Margin Requirement and Current Price take a number with or without
// its "$" or "%"; anything else is refused with the sheet kept open on it and the holding
// untouched. An emptied limit or margin is no figure (missing, shown empty); an empty price
// leaves the price as it was.
TEST_F(SummaryPage, FiguresTakeNumbersAndRefuseTheRest)
{
    view->SelectRow(2);  // IBM of the Brokerage at 110
    PositionRecord& ibm = doc->Model().Positions()[size_t(view->SelPosition())];
    ibm.highLimit = 70.0;
    ibm.lowLimit = 20.0;
    ibm.marginRequirement = 50.0f;
    // The value doubles as the index into names and fields below, so the order here and in those
    // two arrays must stay the same.
    enum Field { kNone, kHigh, kLow, kMargin, kPrice };
    // The rows run in order on one holding that is not reset between them, so the last row's empty
    // price expects the 1250 stored by the row before it. In each refused row just one field is
    // bad: "$60" is a good high limit in the second row, yet it must not be stored when the low
    // limit fails. A comma is taken in "1,250" but not in "1,5".
    const struct Case {
        const char *high, *low, *margin, *price;
        Field refused;
        double storedHigh = 0.0, storedLow = 0.0, storedMargin = 0.0, storedPrice = 0.0;
    } cases[] = {
        {"abc", "$10", "50%", "$110", kHigh},
        {"$60", "1,5", "50", "$110", kLow},
        {"$60", "$10", "x%", "$110", kMargin},
        {"$60", "$10", "50%", "abc", kPrice},
        {"$60", "$10", "50%", "12.5.1", kPrice},
        {"$60.50", "10", "75.5%", "$120.50", kNone, 60.5, 10.0, 75.5, 120.5},
        {"$1,000.25", "-2", "0%", "1,250", kNone, 1000.25, -2.0, 0.0, 1250.0},
        {"", " ", "", "", kNone, MISSING_DOUBLE, MISSING_DOUBLE, MISSING_VALUE, 1250.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.high) + " | " + c.low + " | " + c.margin + " | " + c.price);
        // Taken before the sheet opens, as a refused row must leave exactly these, whatever the
        // earlier rows have stored.
        const double high = ibm.highLimit, low = ibm.lowLimit, margin = ibm.marginRequirement, price = ibm.lastPrice;
        const size_t asked = prompts.asked.size();
        testutil::DriveDialog<CPortfolioSheet>("investment details", [&](CPortfolioSheet* sheet) {
            sheet->Tabs()->setCurrentIndex(1);
            auto* summary = qobject_cast<CPPageSummary*>(sheet->Tabs()->widget(1));
            ASSERT_NE(summary, nullptr);
            summary->m_highLimit->setText(c.high);
            summary->m_lowLimit->setText(c.low);
            summary->m_margin->setText(c.margin);
            summary->m_price->setText(c.price);
            // OK is clicked rather than accept() called, so the checks of the input run as they do
            // for a user.
            QTest::mouseClick(sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            if (c.refused == kNone)
                return;
            // One message only: the first bad field is reported, and nothing further is asked in
            // the same attempt.
            ASSERT_EQ(prompts.asked.size(), asked + 1);
            const char* const names[] = {"", "Hi Limit", "Lo Limit", "Margin Requirement", "Current Price"};
            EXPECT_EQ(prompts.LastText(), QString::fromLatin1(names[c.refused]) + ": Please enter a number.");
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_EQ(sheet->Tabs()->currentWidget(), summary);
            QLineEdit* const fields[] = {nullptr, summary->m_highLimit, summary->m_lowLimit, summary->m_margin, summary->m_price};
            // The field at fault has the focus, so the user can correct it at once.
            EXPECT_EQ(sheet->focusWidget(), fields[c.refused]);
            // A refused sheet is still open; without this the command that opened it would not
            // return.
            sheet->reject();
        });
        ASSERT_TRUE(commands::Execute({view.get()}, CPortView::kCmdInvestmentDetails));
        if (c.refused != kNone) {
            EXPECT_DOUBLE_EQ(ibm.highLimit, high);
            EXPECT_DOUBLE_EQ(ibm.lowLimit, low);
            EXPECT_FLOAT_EQ(ibm.marginRequirement, float(margin));
            EXPECT_DOUBLE_EQ(ibm.lastPrice, price);
            continue;
        }
        EXPECT_EQ(prompts.asked.size(), asked);
        EXPECT_DOUBLE_EQ(ibm.highLimit, c.storedHigh);
        EXPECT_DOUBLE_EQ(ibm.lowLimit, c.storedLow);
        // The margin is held as a float and the limits as doubles, so the expected value is
        // narrowed first. That is also why the last row uses MISSING_VALUE for the margin but
        // MISSING_DOUBLE for the limits.
        EXPECT_FLOAT_EQ(ibm.marginRequirement, float(c.storedMargin));
        EXPECT_DOUBLE_EQ(ibm.lastPrice, c.storedPrice);
    }
}

// Typed on a German or French desktop, a limit that this program would read as another
// number than the desktop does is refused, naming the field, and the holding keeps its
// figures; the program's own form is stored as typed on every desktop.
TEST_F(SummaryPage, LimitsThatTheDesktopReadsOtherwiseAreRefusedNotMisread)
{
    view->SelectRow(2);  // IBM of the Brokerage at 110
    PositionRecord& ibm = doc->Model().Positions()[size_t(view->SelPosition())];
    // German and French write the decimal comma, so "1,250" is 1.25 there and 1250 here. "12.250"
    // is 12250 in German and 12.25 here. "12,50" has a meaning only on the desktop, so the message
    // offers 12.5 instead. Where both readings agree, as for "1250" or on an English desktop, the
    // text is taken. The stored values are not used in refused rows.
    const struct Case {
        const char* locale;
        const char* high;
        const char* low;
        const char* said; // empty: taken
        double storedHigh, storedLow;
    } cases[] = {
        {"de_DE", "1,250", "$10", "Hi Limit: \"1,250\" could mean 1250 or 1.25.", 0, 0},
        {"de_DE", "$60", "12.250", "Lo Limit: \"12.250\" could mean 12.25 or 12250.", 0, 0},
        {"de_DE", "$60", "12,50", "Lo Limit: \"12,50\" is not a number as this program reads numbers. Please type 12.5", 0, 0},
        {"fr_FR", "1,250", "$10", "Hi Limit: \"1,250\" could mean 1250 or 1.25.", 0, 0},
        {"en_GB", "1,250", "12.250", "", 1250, 12.25},
        {"en_US", "$1,250.50", "12.25", "", 1250.5, 12.25},
        {"de_DE", "1250", "12.5", "", 1250, 12.5},
        {"fr_FR", "$60.75", "0.5", "", 60.75, 0.5},
    };
    for (const Case& c : cases) {
        // Lives for one pass of the loop, so it is in force from before the sheet opens until the
        // results have been compared.
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        SCOPED_TRACE(std::string(c.locale) + " " + c.high + " | " + c.low);
        // Put back in each pass, so 70 and 20 are what a refused row has to leave, whatever the
        // row before it stored.
        ibm.highLimit = 70.0;
        ibm.lowLimit = 20.0;
        prompts.asked.clear();
        testutil::DriveDialog<CPortfolioSheet>("investment details", [&](CPortfolioSheet* sheet) {
            sheet->Tabs()->setCurrentIndex(1);
            auto* summary = qobject_cast<CPPageSummary*>(sheet->Tabs()->widget(1));
            ASSERT_NE(summary, nullptr);
            for (auto [edit, text] : {std::pair{summary->m_highLimit, c.high}, std::pair{summary->m_lowLimit, c.low}}) {
                // With the old text selected, the first key replaces it. Keys are used here and
                // not setText because Qt marks a line edit as modified, and sends textEdited, only
                // for input by the user.
                edit->selectAll();
                QTest::keyClicks(edit, QString::fromLatin1(text));
            }
            QTest::mouseClick(sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            if (!*c.said)
                return;
            ASSERT_EQ(prompts.asked.size(), 1u);
            // Compares the beginning only, so the table holds the field's name and the two
            // readings without the rest of the wording.
            EXPECT_TRUE(prompts.LastText().startsWith(QString::fromLatin1(c.said))) << prompts.LastText().toStdString();
            EXPECT_TRUE(sheet->isVisible());
            // Both texts stay as typed, so the user can mend the one at fault without entering the
            // other again.
            EXPECT_EQ(summary->m_highLimit->text(), c.high);
            EXPECT_EQ(summary->m_lowLimit->text(), c.low);
            sheet->reject();
        });
        ASSERT_TRUE(commands::Execute({view.get()}, CPortView::kCmdInvestmentDetails));
        // A refused row keeps both limits, including the one whose text was good.
        EXPECT_DOUBLE_EQ(ibm.highLimit, *c.said ? 70.0 : c.storedHigh);
        EXPECT_DOUBLE_EQ(ibm.lowLimit, *c.said ? 20.0 : c.storedLow);
    }
}

// A margin requirement is stored as typed, whatever its size ("2,000,000", "150%", "-1"), as
// the field feeds only the page and the files; a figure beyond what its float holds is
// refused, naming the field, and the page kept open on it.
TEST_F(SummaryPage, AMarginRequirementIsStoredAsTypedWhateverItsSize)
{
    view->SelectRow(2);  // IBM of the Brokerage
    PositionRecord& ibm = doc->Model().Positions()[size_t(view->SelPosition())];
    // The largest float is about 3.4e38, so 1e39 and -4e38 are good doubles that no float can
    // hold. The accepted values are all exact in a float, which allows the plain comparison at the
    // end of the loop.
    const struct {
        const char* typed;
        bool taken;
        float stored;
    } cases[] = {{"2,000,000", true, 2000000.0f}, {"100.5%", true, 100.5f}, {"-1", true, -1.0f}, {"150%", true, 150.0f},
                 {"0", true, 0.0f}, {"37.5", true, 37.5f}, {"1e3", true, 1000.0f}, {"1e39", false, 0}, {"-4e38", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A known value that no row stores, so a refused row can be told from one that was wrongly
        // taken.
        ibm.marginRequirement = 50.0f;
        prompts.asked.clear();
        testutil::DriveDialog<CPortfolioSheet>("investment details", [&](CPortfolioSheet* sheet) {
            sheet->Tabs()->setCurrentIndex(1);
            auto* summary = qobject_cast<CPPageSummary*>(sheet->Tabs()->widget(1));
            ASSERT_NE(summary, nullptr);
            summary->m_margin->setText(c.typed);
            QTest::mouseClick(sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            if (c.taken) {
                EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
                return;
            }
            ASSERT_EQ(prompts.asked.size(), 1u);
            EXPECT_EQ(prompts.LastText(), "Margin Requirement: The number is too large.");
            EXPECT_TRUE(sheet->isVisible());
            // The text is left in the field instead of being cut down to the nearest value that
            // fits.
            EXPECT_EQ(summary->m_margin->text(), c.typed);
            sheet->reject();
        });
        ASSERT_TRUE(commands::Execute({view.get()}, CPortView::kCmdInvestmentDetails));
        EXPECT_EQ(ibm.marginRequirement, c.taken ? c.stored : 50.0f);
    }
    // A margin stored beyond the range before is kept by OK on the unchanged page.
    ibm.marginRequirement = 150.0f;
    prompts.asked.clear();
    testutil::DriveDialog<CPortfolioSheet>("investment details", [](CPortfolioSheet* sheet) {
        sheet->Tabs()->setCurrentIndex(1);
        QTest::mouseClick(sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    ASSERT_TRUE(commands::Execute({view.get()}, CPortView::kCmdInvestmentDetails));
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    EXPECT_EQ(ibm.marginRequirement, 150.0f);
}

// OK on the page as it opened stores every figure again as it was, to the last digit.
TEST_F(SummaryPage, OkWithoutAChangeKeepsEveryDigit)
{
    view->SelectRow(2);  // IBM of the Brokerage
    PositionRecord& ibm = doc->Model().Positions()[size_t(view->SelPosition())];
    // These fractions are exact in binary and have up to four decimals, so a page that rounded to
    // two on the way out or in would fail the exact comparisons below.
    ibm.highLimit = 70.125;
    ibm.lowLimit = 20.0625;
    ibm.marginRequirement = 37.25f;
    ibm.lastPrice = 110.3125;
    // On a German desktop a point groups thousands, so a limit shown as 70.125 would raise the
    // same doubt as the typed "12.250" above. On an unchanged page it must not lead to a question.
    // The second pass also starts from what the first one stored, so a small drift would show.
    for (const char* name : {"en_US", "de_DE"}) {
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(name))};
        testutil::DriveDialog<CPortfolioSheet>("investment details", [](CPortfolioSheet* sheet) {
            sheet->Tabs()->setCurrentIndex(1);
            QTest::mouseClick(sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        ASSERT_TRUE(commands::Execute({view.get()}, CPortView::kCmdInvestmentDetails));
        EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        EXPECT_EQ(ibm.highLimit, 70.125);
        EXPECT_EQ(ibm.lowLimit, 20.0625);
        EXPECT_EQ(ibm.marginRequirement, 37.25f);
        EXPECT_EQ(ibm.lastPrice, 110.3125);
    }
}

// A price that came in single precision shows the digits it was given ("$31.790", not
// "$31.790000915527344"), a price of double precision every digit it holds, and OK on the
// unchanged page stores each again as it was.
TEST_F(SummaryPage, APriceShowsTheDigitsItWasGiven)
{
    view->SelectRow(2);  // IBM of the Brokerage
    PositionRecord& ibm = doc->Model().Positions()[size_t(view->SelPosition())];
    // At least three decimals are shown: 0.1 becomes "$0.100". Beyond that come only the digits
    // needed, as in "$12.3456789". The first and third rows show the same text for two different
    // stored values.
    const struct {
        double price;
        const char* shown;
    } cases[] = {{double(31.79f), "$31.790"}, {double(0.1f), "$0.100"}, {31.79, "$31.790"}, {12.3456789, "$12.3456789"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        ibm.lastPrice = c.price;
        // Kept outside the lambda because the sheet and its fields are only at hand while the
        // driver runs.
        QString shown;
        testutil::DriveDialog<CPortfolioSheet>("investment details", [&](CPortfolioSheet* sheet) {
            sheet->Tabs()->setCurrentIndex(1);
            auto* summary = qobject_cast<CPPageSummary*>(sheet->Tabs()->widget(1));
            ASSERT_NE(summary, nullptr);
            shown = summary->m_price->text();
            QTest::mouseClick(sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        ASSERT_TRUE(commands::Execute({view.get()}, CPortView::kCmdInvestmentDetails));
        EXPECT_EQ(shown, QString::fromLatin1(c.shown));
        // "$31.790" read back as a double is 31.79, which is not the widened 31.79f. The exact
        // comparison therefore holds only if OK leaves the stored price alone when the text was
        // not changed.
        EXPECT_EQ(ibm.lastPrice, c.price);
    }
}

// While the price typed is not a number the figures it drives show nothing, not those of
// a price of 0.
TEST_F(SummaryPage, APriceThatIsNotANumberShowsNoFigures)
{
    view->SelectRow(2);  // IBM of the Brokerage: 10 shares at 110
    testutil::DriveDialog<CPortfolioSheet>("investment details", [](CPortfolioSheet* sheet) {
        sheet->Tabs()->setCurrentIndex(1);
        auto* summary = qobject_cast<CPPageSummary*>(sheet->Tabs()->widget(1));
        ASSERT_NE(summary, nullptr);
        summary->m_price->clear();
        // 10 x 12 = 120: the figures are there first, so the empty texts below show that they were
        // cleared and not that they had never been filled.
        QTest::keyClicks(summary->m_price, "$12");
        EXPECT_EQ(summary->m_marketValue->text(), "$120.00");
        // The field now reads "$12x". The figures must not stay at those of "$12", the last text
        // that was a number.
        QTest::keyClicks(summary->m_price, "x");
        EXPECT_EQ(summary->m_marketValue->text(), "");
        EXPECT_EQ(summary->m_gain->text(), "");
        EXPECT_EQ(summary->m_totalReturn->text(), "");
        sheet->reject();
    });
    ASSERT_TRUE(commands::Execute({view.get()}, CPortView::kCmdInvestmentDetails));
}

} // namespace

// Sets up its own folder, document and view in the order the fixture above uses, since it is no
// part of that fixture. The transactions page is the first tab, so no switch is needed.
TEST(TransactionsPage, EveryColumnOfTheListShowsWholeInTheSheet)
{
    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    ASSERT_TRUE(SaveWindowFixture(dir.path()));
    InstallPortfolioWindows();
    CPortDoc doc(dir.path());
    doc.OnNewDocument();
    CPortView view(doc);
    view.SelectRow(2);
    testutil::DriveDialog<CPortfolioSheet>("investment details", [&](CPortfolioSheet* sheet) {
        auto* transactions = qobject_cast<CPPageTransactions*>(sheet->Tabs()->widget(0));
        ASSERT_NE(transactions, nullptr);
        CGridTransCtrl* list = transactions->List();
        // With no rows the width checks below would pass without looking at anything.
        ASSERT_GT(list->GetRowCount(), 0);
        // Lets pending layout and resize events run first, so the widths measured are the final
        // ones of the visible sheet.
        QApplication::processEvents();
        // Each text fits its column, and the last column (Total) ends inside the list.
        for (int c = 1; c <= list->GetColCount(); ++c) {
            // Rows and columns of the grid count from 1, while Headers() and Qt's own columns
            // count from 0, hence the c - 1 below. The 4 pixels added to each text leave it some
            // room inside its cell.
            const QFontMetrics cells(list->FontFor(list->StandardStyle()));
            for (int r = 1; r <= list->GetRowCount(); ++r)
                EXPECT_LE(cells.horizontalAdvance(list->CellText(r, c)) + 4, list->GetColWidth(c))
                    << list->Headers()[c - 1].toStdString() << " row " << r;
        }
        const int last = list->GetColCount() - 1;
        EXPECT_LE(list->columnViewportPosition(last) + list->columnWidth(last), list->viewport()->width());
        // A maximum of 0 means there is nothing to scroll to sideways, so all the columns are in
        // view together.
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
        sheet->reject();
    });
    ASSERT_TRUE(commands::Execute({&view}, CPortView::kCmdInvestmentDetails));
}

} // namespace summary_page_test

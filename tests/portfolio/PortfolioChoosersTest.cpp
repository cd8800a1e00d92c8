// The New Account wizard's model portfolio and import choices and the Import command, driven
// as a user drives them.
#include "appservices/core/CTextToSpeech.h"
#include "appservices/core/PryxAppBase.h"
#include "online/core/OnlineFlags.h"
#include "companydb/core/CompanyList.h"
#include "platform/core/Profile.h"
#include "platform/core/ProgramEnding.h"
#include "portfolio/core/HoldingPages.h"
#include "portfolio/core/PortfolioGrid.h"
#include "portfolio/core/PortfolioImport.h"
#include "portfolio/ui/CBuy.h"
#include "portfolio/ui/CImportPortfolioDlg.h"
#include "portfolio/ui/CModelPortfolioDlg.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortNewDlg.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/PortfolioWindow.h"
#include "tests/common/RecordingVoice.h"
#include "tests/common/TestUtil.h"
#include "tests/portfolio/PortfolioFixture.h"
#include "tests/common/ScriptedPrompts.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <cstring>
#include <map>
#include <tuple>
#include <vector>

namespace portfolio_choosers_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

const QByteArray kModelFile = "model portfolio\n"
                              "<ACCOUNT>0,\"Above Average Potential\",1,0,1,0,0,0.0,1\n"
                              "<CASH>0\n"
                              "<POSITION>ACME,0,0,100,40,0,0,0,8,\"Acme Widgets\",\"\",\"\",0,0,0,0,0,0,4000,0,0,0,0,0,0,0,0\n"
                              "<TRANS>0,2024,1,2,100,40,0,4000,0,0,1\n";

const QByteArray kInvestorFile = "investor\n"
                                 "<ACCOUNT>7,\"Old Broker\",0,0,1,0,0,0.0,1\n"
                                 "<CASH>250.5\n"
                                 "<POSITION>ZETA,7,0,10,20,0,0,0,10,\"Zeta\",\"\",\"\",0,0,0,0,0,0,200,0,0,0,0,0,0,0,9\n"
                                 "<TRANS>1,2023,4,5,10,20,0,200,0,0,1\n";

QString Shot(const char* name)
{
    return QDir(qEnvironmentVariable("PRYX_BINARY_DIR", QDir::tempPath())).filePath(QString::fromLatin1(name));
}

class PortfolioChoosersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SaveWindowFixture(dir.path()));
        InstallPortfolioWindows();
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
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(dir.path()).filePath(name);
        EXPECT_TRUE(testutil::WriteAll(path, bytes));
        return path;
    }
    PortfolioModel& Model() { return doc->Model(); }
    // Import > Quicken of a file with a buy and no securities: refused, with the refusal's
    // pause over when this returns. `answering`: the prompts installed in place of the fixture's.
    void ImportAQuickenFileWithNoSecurities(prompts::ScriptedPrompts* answering = nullptr)
    {
        prompts::ScriptedPrompts& service = answering ? *answering : prompts;
        service.fileAnswers.push_back(Write(QStringLiteral("No Securities.QIF"),
                                            "!Type:Invst\r\nD4/ 1' 4\r\nNBuy\r\nYBlue Growth Fund\r\nI10\r\nQ50\r\nT500\r\n^\r\n"));
        testutil::DriveDialog<CImportPortfolioDlg>("import chooser, Quicken", [](CImportPortfolioDlg* chooser) {
            chooser->SetChoice(2);
            chooser->accept();
        });
        commands::Execute({view.get()}, CPortView::kCmdImport);
    }

    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPortDoc> doc;
    std::unique_ptr<CPortView> view;
    int online = 0;
};

TEST_F(PortfolioChoosersTest, WizardModelChoiceImportsTheModelPortfolioOfTheDataFolder)
{
    Write(ModelPortfolioFileName(0), kModelFile);
    testutil::DriveDialog<CPortNewDlg1>("wizard page 1", [](CPortNewDlg1* page) {
        page->SetChoice(1);
        testutil::DriveDialog<CModelPortfolioDlg>("model chooser", [](CModelPortfolioDlg* chooser) {
            EXPECT_EQ(chooser->windowTitle(), "Create Model Account");
            EXPECT_EQ(chooser->List()->count(), 4);
            EXPECT_EQ(chooser->List()->itemText(3), "User List");
            EXPECT_EQ(chooser->AmountEdit()->text(), "$10,000.00");
            EXPECT_FALSE(chooser->AmountEdit()->isEnabled());
            for (QAbstractButton* b : chooser->SetupGroup()->buttons())
                EXPECT_FALSE(b->isEnabled());
            EXPECT_TRUE(chooser->Path().endsWith("/portfolio_1.ini"));
            EXPECT_TRUE(chooser->grab().save(Shot("model-chooser.png")));
            chooser->accept();
        });
        page->accept();
    });
    commands::Execute({view.get()}, CPortView::kCmdNewAccount);
    ASSERT_EQ(Model().Accounts().size(), 3u);
    EXPECT_EQ(Model().Accounts().back().Name(), "Above Average Potential");
    EXPECT_EQ(Model().Accounts().back().isModel, 1);
    EXPECT_EQ(view->SelAccount(), 2);

    // The second model is not there: the file does not open and nothing changes.
    testutil::DriveDialog<CPortNewDlg1>("wizard page 1 again", [](CPortNewDlg1* page) {
        page->SetChoice(1);
        testutil::DriveDialog<CModelPortfolioDlg>("model chooser again", [](CModelPortfolioDlg* chooser) {
            chooser->List()->setCurrentIndex(1);
            EXPECT_TRUE(chooser->Path().endsWith("/portfolio_2.ini"));
            chooser->accept();
        });
        page->accept();
    });
    commands::Execute({view.get()}, CPortView::kCmdNewAccount);
    EXPECT_EQ(prompts.LastText(), "Import Portfolio file failed to open");
    EXPECT_EQ(Model().Accounts().size(), 3u);
}

TEST_F(PortfolioChoosersTest, UserListChoiceAsksForATickerListAndOffersTheWeightings)
{
    const QString list = Write("Picks.kwt", QByteArray(8, '\0'));
    prompts.fileAnswers.push_back(list);
    CModelPortfolioDlg chooser(dir.path(), dir.path());
    chooser.List()->setCurrentIndex(CModelPortfolioDlg::kUserList);
    ASSERT_FALSE(prompts.fileRequests.empty());
    EXPECT_EQ(prompts.fileRequests.back().caption, "Open Custom Ticker List");
    EXPECT_EQ(chooser.Path(), list);
    EXPECT_FALSE(chooser.List()->isEnabled());
    EXPECT_TRUE(chooser.AmountEdit()->isEnabled());
    chooser.SetupGroup()->button(2)->click();
    EXPECT_FALSE(chooser.AmountEdit()->isEnabled());
    EXPECT_EQ(chooser.Setup(), 2);
    chooser.SetupGroup()->button(0)->click();
    // The equally weighted total: a sum of money, or the chooser stays open on it.
    for (const char* typed : {"1,5", "abc", ""}) {
        chooser.show();
        chooser.AmountEdit()->setText(typed);
        chooser.accept();
        EXPECT_TRUE(chooser.isVisible()) << typed;
        EXPECT_EQ(prompts.LastText(), "Equally weighted to a total of: Please enter a number.") << typed;
    }
    chooser.AmountEdit()->setText("$12,500.00");
    chooser.accept();
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_DOUBLE_EQ(chooser.Amount(), 12500.0);
}

TEST_F(PortfolioChoosersTest, TickerListBuysAreEnteredAtTheListsPricesToFourDecimals)
{
    // The company list keeps last prices as floats: 16.13 is 16.1299991607666. A price in
    // 32nds (10 1/32) is a tie at the fourth decimal, rounded half away from zero as money is.
    CompanyList companies;
    const struct {
        int32_t id;
        const char* ticker;
        float price;
        double entered, amount;
    } listed[] = {{17, "KOA", 16.13f, 16.13, 1613.0}, {18, "TRD", 10.03125f, 10.0313, 1003.13}};
    QByteArray ids;
    for (const auto& l : listed) {
        CompanyListEntry e;
        e.id = l.id;
        std::strcpy(e.ticker, l.ticker);
        e.lastPrice = l.price;
        companies.Entries().push_back(e);
        ids.append(reinterpret_cast<const char*>(&l.id), 4);
    }
    CPortView::SetCompanyListProvider([&] { return static_cast<const CompanyList*>(&companies); });
    prompts.fileAnswers.push_back(Write("Picks.kwt", ids));
    testutil::DriveDialog<CPortNewDlg1>("wizard page 1", [](CPortNewDlg1* page) {
        page->SetChoice(1);
        testutil::DriveDialog<CModelPortfolioDlg>("model chooser", [](CModelPortfolioDlg* chooser) {
            chooser->List()->setCurrentIndex(CModelPortfolioDlg::kUserList);
            chooser->SetupGroup()->button(2)->click();  // 100 shares each
            chooser->accept();
        });
        page->accept();
    });
    commands::Execute({view.get()}, CPortView::kCmdNewAccount);
    CPortView::SetCompanyListProvider({});
    for (const auto& l : listed) {
        SCOPED_TRACE(l.ticker);
        const TransactionRecord* buy = nullptr;
        for (const TransactionRecord& t : Model().Transactions())
            if (t.kind == kBuy && Model().Positions()[size_t(Model().FindPosition(t.positionId))].Ticker().trimmed() == l.ticker)
                buy = &t;
        ASSERT_NE(buy, nullptr);
        EXPECT_EQ(buy->price, l.entered);
        EXPECT_EQ(buy->quantity, 100.0);
        EXPECT_EQ(buy->amount, l.amount);
    }
    QStringList reported;
    for (const QStringList& row : TransactionReportRows(Model()))
        if (row[2] == "Buy" && row[1] == "Picks")
            reported.append(row[5]);
    reported.sort();
    EXPECT_EQ(reported, (QStringList{"10.0313", "16.13"}));
}

// A ticker list bought while working offline: each holding shows its name from the company
// data at once, and keeps it after a restart; one the data names with nothing shows its
// ticker until quotes bring its name.
TEST_F(PortfolioChoosersTest, ATickerListBoughtOfflineShowsEachHoldingsNameFromTheCompanyData)
{
    ASSERT_EQ(g_bOnline, 0);
    CompanyList companies;
    const struct {
        int32_t id;
        const char* ticker;
        const char* name;
    } listed[] = {{17, "KOA", "Koala Foods"}, {18, "ZED", ""}};
    QByteArray ids;
    for (const auto& c : listed) {
        CompanyListEntry e;
        e.id = c.id;
        std::strcpy(e.ticker, c.ticker);
        std::strcpy(e.name, c.name);
        e.lastPrice = 16.13f;
        companies.Entries().push_back(e);
        ids.append(reinterpret_cast<const char*>(&c.id), 4);
    }
    CPortView::SetCompanyListProvider([&] { return static_cast<const CompanyList*>(&companies); });
    prompts.fileAnswers.push_back(Write("Picks.kwt", ids));
    testutil::DriveDialog<CPortNewDlg1>("wizard page 1", [](CPortNewDlg1* page) {
        page->SetChoice(1);
        testutil::DriveDialog<CModelPortfolioDlg>("model chooser", [](CModelPortfolioDlg* chooser) {
            chooser->List()->setCurrentIndex(CModelPortfolioDlg::kUserList);
            chooser->SetupGroup()->button(2)->click();
            chooser->accept();
        });
        page->accept();
    });
    commands::Execute({view.get()}, CPortView::kCmdNewAccount);
    CPortView::SetCompanyListProvider({});
    // What the Company column shows for each holding of that ticker.
    const auto shown = [this](const char* ticker) {
        const std::vector<int>& columns = view->Grid().Columns();
        const int col = int(std::find(columns.begin(), columns.end(), kColCompany) - columns.begin()) + 1;
        QStringList texts;
        for (int row = 1; row <= int(view->Grid().Rows().size()); ++row) {
            const GridRow& r = view->Grid().Rows()[size_t(row - 1)];
            if (r.type == GridRow::Investment && Model().Positions()[size_t(r.position)].Ticker().trimmed() == QLatin1String(ticker))
                texts << view->Grid().Cell(row, col).text;
        }
        return texts;
    };
    EXPECT_EQ(shown("KOA"), QStringList{"Koala Foods"});
    EXPECT_EQ(shown("ZED"), QStringList{"ZED"});

    ASSERT_TRUE(Model().SaveFiles(dir.path()).ok);
    CPortDoc again(dir.path());
    again.OnNewDocument();
    QStringList names;
    for (const PositionRecord& p : again.Model().Positions())
        if (p.Ticker().trimmed() == "KOA")
            names << p.Name();
    EXPECT_EQ(names, QStringList{"Koala Foods"});
}

// Each import that buys holdings at prices of four decimals (the earlier version's
// portfolios, a ticker list in each weighting, a model portfolio) lists totals that add up
// to the account's cash to the cent: right after the import, and after a restart rebuilt
// the cash from the transactions. 10000/3 dollars at 16.13 lists 3333.33, not 3333.3333.
TEST_F(PortfolioChoosersTest, EachImportsCashIsTheSumOfTheTotalsItLists)
{
    CompanyList companies;
    for (const auto& [id, ticker, price] : {std::tuple{17, "KOA", 16.13f}, std::tuple{18, "ACME", 33.33f}, std::tuple{19, "ZETA", 7.77f}}) {
        CompanyListEntry e;
        e.id = id;
        std::strcpy(e.ticker, ticker);
        e.lastPrice = price;
        companies.Entries().push_back(e);
    }
    CPortView::SetCompanyListProvider([&] { return static_cast<const CompanyList*>(&companies); });
    QByteArray ids;
    for (int32_t id : {17, 18, 19})
        ids.append(reinterpret_cast<const char*>(&id), 4);

    // The earlier version's file: 3 shares at 1.23456 (3.7037 at four decimals) and 7 at 16.129999.
    QByteArray survey(kSurveyRecordSize, '\0');
    std::memcpy(survey.data() + 4, "Old Growth", 10);
    const int16_t held = 2;
    std::memcpy(survey.data() + 92, &held, 2);
    const struct {
        int32_t id;
        double quantity, price;
    } holdings[] = {{18, 3.0, 1.23456}, {17, 7.0, 16.129999}};
    for (int i = 0; i < 2; ++i) {
        std::memcpy(survey.data() + 96 + 4 * i, &holdings[i].id, 4);
        std::memcpy(survey.data() + 10096 + 11 * i, "3/15/99", 7);
        std::memcpy(survey.data() + 12296 + 8 * i, &holdings[i].quantity, 8);
        std::memcpy(survey.data() + 17096 + 8 * i, &holdings[i].price, 8);
    }
    prompts.fileAnswers.push_back(Write("port2.kws", survey));
    testutil::DriveDialog<CImportPortfolioDlg>("import chooser", [](CImportPortfolioDlg* chooser) {
        chooser->SetChoice(0);
        chooser->accept();
    });
    commands::Execute({view.get()}, CPortView::kCmdImport);

    // A ticker list in each of the three weightings, from the wizard.
    for (int setup = 0; setup < 3; ++setup) {
        prompts.fileAnswers.push_back(Write(QStringLiteral("Picks %1.kwt").arg(setup), ids));
        testutil::DriveDialog<CPortNewDlg1>("wizard page 1", [setup](CPortNewDlg1* page) {
            page->SetChoice(1);
            testutil::DriveDialog<CModelPortfolioDlg>("model chooser", [setup](CModelPortfolioDlg* chooser) {
                chooser->List()->setCurrentIndex(CModelPortfolioDlg::kUserList);
                chooser->SetupGroup()->button(setup)->click();
                chooser->accept();
            });
            page->accept();
        });
        commands::Execute({view.get()}, CPortView::kCmdNewAccount);
    }
    CPortView::SetCompanyListProvider({});

    // A model portfolio that lists a purchase at four decimals, with no cash written.
    Write(ModelPortfolioFileName(0), "model portfolio\n"
                                     "<ACCOUNT>0,\"Model Picks\",1,0,1,0,0,0.0,1\n"
                                     "<CASH>0\n"
                                     "<POSITION>ACME,0,0,100,33.333333,0,0,0,8,\"Acme\",\"\",\"\",0,0,0,0,0,0,3333.3333,0,0,0,0,0,0,0,0\n"
                                     "<TRANS>0,2024,1,2,100,33.333333,0,3333.3333,0,0,1\n");
    testutil::DriveDialog<CPortNewDlg1>("wizard page 1, model", [](CPortNewDlg1* page) {
        page->SetChoice(1);
        testutil::DriveDialog<CModelPortfolioDlg>("model chooser", [](CModelPortfolioDlg* chooser) { chooser->accept(); });
        page->accept();
    });
    commands::Execute({view.get()}, CPortView::kCmdNewAccount);

    // A Quicken account whose file gives totals a cent off its figures: a purchase of 30 at
    // 12.345 with 4.95 commission (375.30) written 375.31, a sale of 25 at 17.655 less 4.95
    // (436.425) written 436.42.
    prompts.fileAnswers.push_back(Write("Broker Q.QIF", "!Type:Security\r\nNCommon Metals\r\nSCM\r\nTStock\r\n^\r\n"
                                                        "!Type:Invst\r\n"
                                                        "D1/ 5' 4\r\nNBuy\r\nYCommon Metals\r\nI12.345\r\nQ30\r\nO4.95\r\nT375.31\r\n^\r\n"
                                                        "D2/ 5' 4\r\nNSell\r\nYCommon Metals\r\nI17.655\r\nQ25\r\nO4.95\r\nT436.42\r\n^\r\n"));
    testutil::DriveDialog<CImportPortfolioDlg>("import chooser, Quicken", [](CImportPortfolioDlg* chooser) {
        chooser->SetChoice(2);
        chooser->accept();
    });
    commands::Execute({view.get()}, CPortView::kCmdImport);
    const QStringList imported = {"Old Growth", "Picks 0", "Picks 1", "Picks 2", "Broker Q", "Model Picks"};

    // The Transaction Report's totals of an account, with the sign of what each does to the cash.
    const auto listed = [](const PortfolioModel& model, const QString& account) {
        double sum = 0.0;
        for (const QStringList& row : TransactionReportRows(model)) {
            if (row[1] != account)
                continue;
            EXPECT_TRUE(row[2] == "Buy" || row[2] == "Sell" || row[2] == "Deposit") << row.join('|').toStdString();
            sum += (row[2] == "Buy" ? -1.0 : 1.0) * row[8].toDouble();
        }
        return sum;
    };
    const auto cashOf = [](const PortfolioModel& model, const QString& account) {
        for (const AccountRecord& a : model.Accounts())
            if (a.Name() == account)
                return a.cashBalance;
        ADD_FAILURE() << "no account " << account.toStdString();
        return 0.0;
    };
    // The model wrote no cash: its account's cash is what its purchases leave, as the next
    // start gives it.
    std::map<QString, double> cashAfterImport;
    for (const QString& account : imported) {
        SCOPED_TRACE(account.toStdString());
        EXPECT_NEAR(cashOf(Model(), account), listed(Model(), account), 1e-6);
        cashAfterImport[account] = cashOf(Model(), account);
    }
    for (const TransactionRecord& t : Model().Transactions())
        EXPECT_EQ(t.amount, CentsOf(t.amount)) << t.amount;

    // After a restart every account keeps the cash it had.
    ASSERT_TRUE(doc->SaveAll().ok);
    view.reset();
    doc = std::make_unique<CPortDoc>(dir.path());
    doc->OnNewDocument();
    view = std::make_unique<CPortView>(*doc);
    for (const QString& account : imported) {
        SCOPED_TRACE(account.toStdString());
        EXPECT_NEAR(cashOf(Model(), account), cashAfterImport[account], 1e-9);
        EXPECT_NEAR(cashOf(Model(), account), listed(Model(), account), 1e-6);
    }
    EXPECT_NEAR(cashOf(Model(), "Picks 0"), -9999.99, 1e-6);  // 3333.33 three times
    EXPECT_NEAR(cashOf(Model(), "Broker Q"), 61.13, 1e-6);     // 436.43 - 375.30
}

// Amounts read from another program's file are booked as typed ones are, to the cent: a
// Quicken dividend of 1.005, a deposit of 1,000.005 and an expense of 0.125, an investor
// file's dividend of 1.005 and its cash of 1000.005. Each account's cash, as its Cash row
// shows it, is the sum of the totals its transactions list, before and after a restart; the
// investor file's cash is the account's, through an opening deposit of what its
// transactions leave out.
TEST_F(PortfolioChoosersTest, ImportedAmountsAreBookedToTheCent)
{
    prompts.fileAnswers.push_back(Write("Cents Q.QIF", "!Type:Security\r\nNCommon Metals\r\nSCM\r\nTStock\r\n^\r\n"
                                                       "!Type:Invst\r\n"
                                                       "D1/ 5/25\r\nNBuy\r\nYCommon Metals\r\nI12.345\r\nQ30\r\nO4.95\r\nT375.30\r\n^\r\n"
                                                       "D2/ 1/25\r\nNDiv\r\nYCommon Metals\r\nT1.005\r\n^\r\n"
                                                       "D2/ 2/25\r\nNXIn\r\nT1,000.005\r\n^\r\n"
                                                       "D2/ 3/25\r\nNDiv\r\nYCommon Metals\r\nT2.345\r\n^\r\n"
                                                       "D2/ 4/25\r\nNMiscExp\r\nT0.125\r\n^\r\n"));
    testutil::DriveDialog<CImportPortfolioDlg>("import chooser, Quicken", [](CImportPortfolioDlg* chooser) {
        chooser->SetChoice(2);
        chooser->accept();
    });
    commands::Execute({view.get()}, CPortView::kCmdImport);
    prompts.fileAnswers.push_back(Write("Cents MSN.inv", "investor\n"
                                                         "<ACCOUNT>7,\"Cents MSN\",0,0,1,0,0,0.0,1\n"
                                                         "<CASH>1000.005\n"
                                                         "<POSITION>CM,7,0,30,12.345,0,0,0,10,\"Common Metals\",\"\",\"\",0,0,0,0,0,0,370.35,0,0,0,0,0,0,0,11\n"
                                                         "<TRANS>1,2025,1,5,30,12.345,4.95,375.3,0,0,1\n"
                                                         "<TRANS>3,2025,5,13,1,1.005,0,1.005,0,0,2\n"));
    testutil::DriveDialog<CImportPortfolioDlg>("import chooser, investor file", [](CImportPortfolioDlg* chooser) {
        chooser->SetChoice(1);
        chooser->accept();
    });
    commands::Execute({view.get()}, CPortView::kCmdImport);

    // The Transaction Report's totals of an account, with the sign of what each does to the cash.
    const auto listed = [this](const QString& account) {
        double sum = 0.0;
        for (const QStringList& row : TransactionReportRows(Model())) {
            if (row[1] != account)
                continue;
            const bool out = row[2] == "Buy" || row[2] == "Withdr" || row[2] == "MiscExp";
            EXPECT_TRUE(out || row[2] == "Div" || row[2] == "Deposit") << row.join('|').toStdString();
            const double total = row[8].toDouble();
            EXPECT_EQ(total, CentsOf(total)) << row.join('|').toStdString();
            sum += out ? -total : total;
        }
        return sum;
    };
    // The account's Cash row and Total Account Value as the grid shows them.
    const auto shown = [this](const QString& account) {
        const auto cell = [&](int row, int column) { return view->ComposeStyle(row, 1 + column).GetValue().trimmed(); };
        QStringList texts;
        bool inAccount = false;
        for (int row = 1; row <= view->GetRowCount(); ++row) {
            if (cell(row, kColNews) == account)
                inAccount = true;
            else if (inAccount && (cell(row, kColCompany) == "Cash" || cell(row, kColCompany) == "Total Account Value"))
                texts << cell(row, kColCompany) + " " + cell(row, kColMarketValue);
            if (texts.size() == 2)
                break;
        }
        return texts.join(", ");
    };
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        const struct {
            QString account;
            double cash;
            const char* shown;
        } accounts[] = {{"Cents Q", 627.94, "Cash 627.94, Total Account Value 627.94"},  // -375.30 + 1.01 + 1000.01 + 2.35 - 0.13
                        {"Cents MSN", 1000.01, "Cash 1,000.01, Total Account Value 1,000.01"}};
        for (const auto& a : accounts) {
            SCOPED_TRACE(a.account.toStdString());
            const AccountRecord* record = nullptr;
            for (const AccountRecord& r : Model().Accounts())
                if (r.Name() == a.account)
                    record = &r;
            ASSERT_NE(record, nullptr) << prompts.Texts().join("\n").toStdString();
            EXPECT_NEAR(record->cashBalance, a.cash, 1e-9);
            EXPECT_NEAR(listed(a.account), a.cash, 1e-9);
            EXPECT_EQ(shown(a.account).toStdString(), a.shown);
        }
        // The dividend counts in the cash only, not in what the shares cost.
        for (const PositionRecord& p : Model().Positions())
            if (p.Ticker().trimmed() == "CM" && Model().Accounts()[size_t(Model().FindAccount(p.accountId))].Name() == "Cents MSN") {
                EXPECT_NEAR(p.costBasis, 375.30, 1e-9);
            }
    };
    check("imported");
    ASSERT_TRUE(doc->SaveAll().ok);
    view.reset();
    doc = std::make_unique<CPortDoc>(dir.path());
    doc->OnNewDocument();
    view = std::make_unique<CPortView>(*doc);
    check("after a restart");
}

TEST_F(PortfolioChoosersTest, ImportCommandAsksForTheInvestorFileInTheUsersDocuments)
{
    const QString inv = Write("Old Broker.inv", kInvestorFile);
    prompts.fileAnswers.push_back(inv);
    testutil::DriveDialog<CImportPortfolioDlg>("import chooser", [](CImportPortfolioDlg* chooser) {
        EXPECT_EQ(chooser->windowTitle(), "Import Existng Portfolio");
        chooser->SetChoice(1);
        EXPECT_TRUE(chooser->grab().save(Shot("import-chooser.png")));
        chooser->accept();
    });
    commands::Execute({view.get()}, CPortView::kCmdImport);
    ASSERT_EQ(prompts.fileRequests.size(), 1u);
    EXPECT_EQ(prompts.fileRequests.back().directory, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_TRUE(prompts.fileRequests.back().filter.contains("*.inv"));
    ASSERT_EQ(Model().Accounts().size(), 3u);
    EXPECT_EQ(Model().Accounts().back().Name(), "Old Broker");
    EXPECT_DOUBLE_EQ(Model().Accounts().back().cashBalance, 250.5);
    EXPECT_EQ(prompts.LastText(), "Because Microsoft Investor does not allow cash deposits or\nwithdrawals, you may have "
                                  "to adjust your cash balance by manually entering cash transactions.");

    // A damaged file, or one with a date the portfolio cannot keep: its name and line in the
    // message, and nothing imported.
    // A year of two digits is not taken for the year 26.
    const QString inFull = QStringLiteral("a year is written in full, from 1900 to %1.").arg(QDate::currentDate().year() + 50);
    const struct {
        const char* name;
        QByteArray line;
        QString said;
    } damaged[] = {
        {"Damaged.inv", "<POSITION>X,99\n", "Damaged.inv could not be imported: line 6 is not an investment the program can read."},
        {"Year Zero.inv", "<TRANS>1,0,1,5,10,5,0,50,0,0,2\n", "Year Zero.inv could not be imported: line 6 holds a transaction without a valid date."},
        {"Before Christ.inv", "<TRANS>1,-5,1,5,10,5,0,50,0,0,2\n",
         "Before Christ.inv could not be imported: line 6 holds a transaction without a valid date."},
        {"Short Year.inv", "<TRANS>1,26,1,5,10,5,0,50,0,0,2\n",
         "Short Year.inv could not be imported: line 6 holds a transaction of the year 26; " + inFull},
        {"Far Year.inv", "<TRANS>1,9026,1,5,10,5,0,50,0,0,2\n",
         "Far Year.inv could not be imported: line 6 holds a transaction of the year 9026; " + inFull},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        prompts.fileAnswers.push_back(Write(QString::fromLatin1(d.name), kInvestorFile + d.line));
        testutil::DriveDialog<CImportPortfolioDlg>("import chooser again", [](CImportPortfolioDlg* chooser) {
            chooser->SetChoice(1);
            chooser->accept();
        });
        const QByteArray before = Model().PortfolioText();
        commands::Execute({view.get()}, CPortView::kCmdImport);
        EXPECT_EQ(prompts.LastText(), d.said + " Nothing was imported.");
        EXPECT_EQ(Model().PortfolioText(), before);
    }

    // No file chosen: said so, nothing done.
    const std::size_t asked = prompts.asked.size();
    testutil::DriveDialog<CImportPortfolioDlg>("import chooser, Quicken", [](CImportPortfolioDlg* chooser) {
        chooser->SetChoice(2);
        chooser->accept();
    });
    commands::Execute({view.get()}, CPortView::kCmdImport);
    EXPECT_EQ(prompts.fileRequests.back().caption, "Import Quicken File");
    ASSERT_EQ(prompts.asked.size(), asked + 1);
    EXPECT_EQ(prompts.LastText(), "Unable to find a portfolio to import.");
    EXPECT_EQ(Model().Accounts().size(), 3u);
}

// A file of another kind, or an empty one, chosen as a portfolio to import names itself and
// imports nothing; the note about cash movements belongs to an import that took place.
TEST_F(PortfolioChoosersTest, ImportRefusesAFileThatIsNoPortfolioOfTheChosenKind)
{
    const struct {
        const char* name;
        QByteArray bytes;
        int choice;  // 0 the earlier version's portfolios, 1 Investor
    } cases[] = {{"Letter.inv", "Dear broker,\nplease sell everything.\n", 1}, {"Empty.inv", QByteArray(), 1},
                 {"Empty.kws", QByteArray(), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.asked.clear();
        prompts.fileAnswers.push_back(Write(QString::fromLatin1(c.name), c.bytes));
        testutil::DriveDialog<CImportPortfolioDlg>("import chooser", [&c](CImportPortfolioDlg* chooser) {
            chooser->SetChoice(c.choice);
            chooser->accept();
        });
        const QByteArray before = Model().PortfolioText();
        commands::Execute({view.get()}, CPortView::kCmdImport);
        ASSERT_EQ(prompts.asked.size(), 1u) << prompts.Texts().join("\n").toStdString();
        EXPECT_EQ(prompts.LastText(), QString::fromLatin1(c.name) + " could not be imported: it is not a portfolio file "
                                      "of the kind chosen (it holds no account). Nothing was imported.");
        EXPECT_EQ(Model().PortfolioText(), before);
    }
}

// An imported account has no e-mail address until the user gives one: the prompt text of
// the alert page is never stored as one.
TEST_F(PortfolioChoosersTest, AnImportedQuickenAccountHasNoEmailAddress)
{
    Profile::User().WriteInt("Portfolio", "Default", 0);
    const QByteArray qif = "!Type:Security\r\nNInternational Machines\r\nSibm\r\nTStock\r\n^\r\n"
                           "!Type:Invst\r\n"
                           "D1/ 5' 4\r\nNBuy\r\nYInternational Machines\r\nI100.00\r\nQ10\r\nO15\r\nT1,015.00\r\n^\r\n";
    prompts.fileAnswers.push_back(Write("Broker.QIF", qif));
    testutil::DriveDialog<CImportPortfolioDlg>("import chooser, Quicken", [](CImportPortfolioDlg* chooser) {
        chooser->SetChoice(2);
        chooser->accept();
    });
    commands::Execute({view.get()}, CPortView::kCmdImport);
    ASSERT_EQ(Model().Accounts().size(), 3u) << prompts.Texts().join("\n").toStdString();
    EXPECT_STREQ(Model().Accounts().back().emailAddress, "");
}

// A two-digit year in an imported file is the year the date box makes of it: in 2026 "47" is
// 1947 (not 2047) and "46" is 2046.
TEST_F(PortfolioChoosersTest, AnImportedTwoDigitYearIsTheYearTheDateBoxReads)
{
    const int first = QDate::currentDate().year() - 79, last = QDate::currentDate().year() + 20;
    const auto buy = [](int year) {
        return QStringLiteral("D6/ 1/%1\r\nNBuy\r\nYInternational Machines\r\nI100.00\r\nQ10\r\nT1,000.00\r\n^\r\n")
            .arg(year % 100, 2, 10, QLatin1Char('0'))
            .toLatin1();
    };
    const QByteArray qif = "!Type:Security\r\nNInternational Machines\r\nSibm\r\nTStock\r\n^\r\n!Type:Invst\r\n" + buy(first) + buy(last);
    prompts.fileAnswers.push_back(Write("Years.QIF", qif));
    testutil::DriveDialog<CImportPortfolioDlg>("import chooser, Quicken", [](CImportPortfolioDlg* chooser) {
        chooser->SetChoice(2);
        chooser->accept();
    });
    const auto dated = [this](int year) {
        int n = 0;
        for (const TransactionRecord& t : Model().Transactions())
            n += t.kind == kBuy && t.year == year && t.month == 6 && t.day == 1 ? 1 : 0;
        return n;
    };
    const int before[] = {dated(first), dated(last)};
    commands::Execute({view.get()}, CPortView::kCmdImport);
    EXPECT_EQ(dated(first), before[0] + 1) << prompts.Texts().join("\n").toStdString();
    EXPECT_EQ(dated(last), before[1] + 1);
}

// A Quicken file without its lists, and one with funds that have no symbol: the warning
// is read aloud for a user with speech on as well as shown. A file that is no Quicken
// investment account is explained in a plain box, and the program pauses two seconds after
// it before it goes on.
TEST_F(PortfolioChoosersTest, QuickenImportWarningsAreSpokenAsWellAsShown)
{
    Profile::User().WriteInt("Settings", "UseSpeech", 1);
    testutil::VoiceLog voice;
    CTextToSpeech speech([&] { return std::make_unique<testutil::RecordingVoice>(&voice); }, 0);
    ASSERT_EQ(speech.Initialize(), 0);
    theApp().m_pSpeech = &speech;
    // When the box was answered.
    struct TimedPrompts : prompts::ScriptedPrompts {
        prompts::Answer Ask(const prompts::Message& message) override
        {
            answered.start();
            return ScriptedPrompts::Ask(message);
        }
        QElapsedTimer answered;
    } timed;
    const QByteArray fund = "NBlue Growth Fund\r\nTMutual Fund\r\n^\r\n";
    const QByteArray buy = "D4/ 1' 4\r\nNBuy\r\nYBlue Growth Fund\r\nI10\r\nQ50\r\nT500\r\n^\r\n";
    const struct {
        const char* name;
        QByteArray qif;
        QString shown, spoken;
        QString caption;
        prompts::Icon icon;
        bool pause;
    } cases[] = {
        {"No Securities.QIF", "!Type:Invst\r\n" + buy, kQuickenNoSecurities, kQuickenNoSecurities, QString(), prompts::Icon::None, true},
        {"No Transactions.QIF", "!Type:Security\r\n" + fund, kQuickenNoTransactions, kQuickenNoTransactions, QString(),
         prompts::Icon::None, true},
        {"Funds.QIF", "!Type:Security\r\n" + fund + "!Type:Invst\r\n" + buy,
         "It appears that some securities may be missing symbols. Please review securities with symbols denoted by a ? "
         "and edit as neccessary.",
         "It appears that some securities may be missing symbols. Please review securities with symbols denoted by a "
         "question mark and edit as neccessary.",
         "Message", prompts::Icon::Warning, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        timed.asked.clear();
        timed.fileAnswers.push_back(Write(QString::fromLatin1(c.name), c.qif));
        testutil::DriveDialog<CImportPortfolioDlg>("import chooser, Quicken", [](CImportPortfolioDlg* chooser) {
            chooser->SetChoice(2);
            chooser->accept();
        });
        commands::Execute({view.get()}, CPortView::kCmdImport);
        const qint64 afterBox = timed.answered.elapsed();
        EXPECT_EQ(timed.Texts(), QStringList{c.shown});
        ASSERT_EQ(timed.asked.size(), 1u);
        EXPECT_EQ(timed.asked.back().caption, c.caption);
        EXPECT_EQ(timed.asked.back().icon, c.icon);
        if (c.pause) {
            EXPECT_GE(afterBox, kQuickenRefusalPauseMs);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return voice.Spoken().contains(c.spoken); }, 30000)) << voice.Spoken().join('\n').toStdString();
    }
    EXPECT_EQ(voice.Spoken().size(), 3);
    theApp().m_pSpeech = nullptr;
    Profile::User().WriteInt("Settings", "UseSpeech", 0);
}

// The pause after a Quicken file is refused takes no click and no key: what the user does
// meanwhile, delivered by the window system as any click or key is, is dropped, not acted on
// once the pause is over; what the user does after it is taken as usual.
TEST_F(PortfolioChoosersTest, TheQuickenRefusalsPauseTakesNoClickOrKey)
{
    view->resize(800, 150);
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QWindow* window = view->windowHandle();
    ASSERT_NE(window, nullptr);
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the rows must scroll for Down to show";
    ASSERT_EQ(bar->value(), 0);
    ASSERT_NE(view->SelectedRow(), 2);
    ASSERT_NE(view->SelectedRow(), 3);
    const int col = view->GetFrozenCols() + 1;
    // The middle of a cell of grid row `row`, in the window.
    const auto cell = [&](int row) {
        const QRect r = view->visualRect(view->model()->index(row - 1, col - 1));
        EXPECT_TRUE(view->viewport()->rect().contains(r.center())) << row;
        return QPointF(view->viewport()->mapTo(view.get(), r.center()));
    };
    using Queued = QWindowSystemInterface::AsynchronousDelivery;
    const auto click = [&](int row) {
        const QPointF at = cell(row);
        const QPointF global = window->mapToGlobal(at.toPoint());
        QWindowSystemInterface::handleMouseEvent<Queued>(window, at, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
        QWindowSystemInterface::handleMouseEvent<Queued>(window, at, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
    };
    // The row each click that reached the grid left selected.
    struct ClickLog : QObject {
        CPortView* view = nullptr;
        std::vector<int> selected;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::MouseButtonRelease)
                selected.push_back(view->SelectedRow());
            return false;
        }
    } log;
    log.view = view.get();
    view->viewport()->installEventFilter(&log);
    const auto pausing = [this] {
        const auto* pause = view->findChild<QTimer*>(QStringLiteral("quickenRefusalPause"));
        return pause && pause->isActive();
    };
    // Once the pause has begun: a click on row 2 and Down, queued as the window system queues them.
    bool posted = false;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (posted || !pausing())
            return;
        posted = true;
        click(2);
        QWindowSystemInterface::handleKeyEvent<Queued>(window, QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QWindowSystemInterface::handleKeyEvent<Queued>(window, QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    });
    user.start();
    ImportAQuickenFileWithNoSecurities();
    user.stop();
    EXPECT_EQ(prompts.Texts(), QStringList{kQuickenNoSecurities});
    EXPECT_TRUE(posted) << "the pause never began";
    // A click on row 3 after the pause comes behind anything the window system still held.
    click(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.selected.empty(); }, 30000));
    EXPECT_EQ(log.selected, std::vector<int>{3}) << "a click made during the pause was acted on after it";
    EXPECT_EQ(view->SelectedRow(), 3);
    EXPECT_EQ(bar->value(), 0) << "a key pressed during the pause was acted on after it";
    view->viewport()->removeEventFilter(&log);
}

// The program ending by itself after a Quicken file was refused (a logout), during the pause
// or while the refusal's box is up (the ending closes the box, and the pause begins with the
// program already ending): the pause ends then, not when its two seconds are up.
TEST_F(PortfolioChoosersTest, TheQuickenRefusalsPauseEndsWithTheProgram)
{
    // The box, closed by the ending when it begins there.
    struct EndedAtTheBox : prompts::ScriptedPrompts {
        prompts::Answer Ask(const prompts::Message& message) override
        {
            if (endHere)
                programending::SetUnderway(true);
            closed.start();
            return ScriptedPrompts::Ask(message);
        }
        bool endHere = false;
        QElapsedTimer closed;
    } box;
    for (const bool atTheBox : {false, true}) {
        SCOPED_TRACE(atTheBox ? "ended at the box" : "ended during the pause");
        box.asked.clear();
        box.endHere = atTheBox;
        bool paused = false, pauseRanOut = false;
        QTimer user;
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto* pause = view->findChild<QTimer*>(QStringLiteral("quickenRefusalPause"));
            if (!pause || !pause->isActive() || std::exchange(paused, true))
                return;
            QObject::connect(pause, &QTimer::timeout, [&] { pauseRanOut = true; });
            programending::SetUnderway(true);
        });
        if (!atTheBox)
            user.start();
        ImportAQuickenFileWithNoSecurities(&box);
        const qint64 afterBox = box.closed.elapsed();
        user.stop();
        programending::SetUnderway(false);
        EXPECT_EQ(box.Texts(), QStringList{kQuickenNoSecurities});
        if (!atTheBox) {
            EXPECT_TRUE(paused) << "the pause never began";
        }
        EXPECT_FALSE(pauseRanOut) << "the pause ran its two seconds";
        EXPECT_LT(afterBox, kQuickenRefusalPauseMs) << "the pause ran its two seconds";
    }
}

// The wizard's opening cash is a number of 0 or more; anything else keeps the page open
// with what was typed.
TEST_F(PortfolioChoosersTest, WizardRefusesAnOpeningCashThatIsNotAnAmount)
{
    testutil::DriveDialog<CPortNewDlg1>("wizard page 1", [this](CPortNewDlg1* first) {
        first->SetChoice(0);
        testutil::DriveDialog<CPortNewDlg2>("wizard page 2", [this](CPortNewDlg2* page) {
            page->m_name->setText("Savings");
            page->m_linkCash->setChecked(true);
            const struct {
                const char* typed;
                const char* message;
            } refused[] = {{"abc", "Initial cash balance: Please enter a number."}, {"12.5.1", "Initial cash balance: Please enter a number."},
                           {"1,5", "Initial cash balance: Please enter a number."}, {"1,00,0", "Initial cash balance: Please enter a number."},
                           {"-40", "Initial cash balance: Please enter an amount of 0 or more."}};
            for (const auto& r : refused) {
                page->m_initialCash->setText(QString::fromLatin1(r.typed));
                page->accept();
                EXPECT_TRUE(page->isVisible()) << r.typed;
                EXPECT_EQ(prompts.LastText(), QString::fromLatin1(r.message)) << r.typed;
                EXPECT_EQ(page->m_initialCash->text(), QString::fromLatin1(r.typed));
            }
            page->m_initialCash->setText("$1,250.00");
            testutil::DriveDialog<CBuy>("first investment", [](CBuy* buy) { buy->reject(); });
            page->accept();
        });
        first->accept();
    });
    commands::Execute({view.get()}, CPortView::kCmdNewAccount);
    ASSERT_EQ(Model().Accounts().size(), 3u);
    EXPECT_DOUBLE_EQ(Model().Accounts().back().cashBalance, 1250.0);
}

// The wizard's opening cash typed on a German or French desktop as "1.000" (a thousand
// there) is refused naming the field rather than opened with $1.00; the program's form is
// taken on every desktop.
TEST_F(PortfolioChoosersTest, WizardRefusesAnOpeningCashTheDesktopReadsOtherwise)
{
    const struct {
        const char* locale;
        const char* typed;
        const char* said; // empty: taken
        double cash;
    } cases[] = {
        {"de_DE", "1.000", "Initial cash balance: \"1.000\" could mean 1 or 1000.", 0},
        {"fr_FR", "2,500", "Initial cash balance: \"2,500\" could mean 2500 or 2.5.", 0},
        {"de_DE", "1.000,50", "Initial cash balance: \"1.000,50\" is not a number as this program reads numbers. Please type 1000.5", 0},
        {"de_DE", "1000.50", "", 1000.5},
        {"en_GB", "$2,500", "", 2500},
    };
    for (const auto& c : cases) {
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        const size_t accounts = Model().Accounts().size();
        prompts.asked.clear();
        testutil::DriveDialog<CPortNewDlg1>("wizard page 1", [&](CPortNewDlg1* first) {
            first->SetChoice(0);
            testutil::DriveDialog<CPortNewDlg2>("wizard page 2", [&](CPortNewDlg2* page) {
                page->m_name->setText(QStringLiteral("Savings %1").arg(accounts));
                page->m_linkCash->setChecked(true);
                page->m_initialCash->clear();
                QTest::keyClicks(page->m_initialCash, QString::fromLatin1(c.typed));
                if (*c.said) {
                    // Were the cash taken, the first investment would be asked for next.
                    bool taken = false;
                    QTimer watch;
                    QObject::connect(&watch, &QTimer::timeout, [&taken] {
                        if (CBuy* buy = testutil::FindModal<CBuy>()) {
                            taken = true;
                            buy->reject();
                        }
                    });
                    watch.start(10);
                    page->accept();
                    EXPECT_FALSE(taken);
                    EXPECT_TRUE(page->isVisible());
                    ASSERT_EQ(prompts.asked.size(), 1u);
                    EXPECT_TRUE(prompts.LastText().startsWith(QString::fromLatin1(c.said))) << prompts.LastText().toStdString();
                    EXPECT_EQ(page->m_initialCash->text(), QString::fromLatin1(c.typed));
                    page->reject();
                    return;
                }
                testutil::DriveDialog<CBuy>("first investment", [](CBuy* buy) { buy->reject(); });
                page->accept();
            });
            first->accept();
        });
        commands::Execute({view.get()}, CPortView::kCmdNewAccount);
        if (*c.said) {
            EXPECT_EQ(Model().Accounts().size(), accounts);
            continue;
        }
        ASSERT_EQ(Model().Accounts().size(), accounts + 1);
        EXPECT_DOUBLE_EQ(Model().Accounts().back().cashBalance, c.cash);
    }
}

} // namespace

} // namespace portfolio_choosers_test

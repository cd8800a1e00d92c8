// The User-Defined Field Editor and the User-Defined Fields list on a company list window.
#include "appservices/core/PryxAppBase.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CompanyListServices.h"
#include "tests/common/ListWindowHost.h"
#include "platform/core/Help.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/ui/HelpPopups.h"
#include "tests/common/TestUtil.h"
#include "tests/userfields/UserFieldsFixture.h"
#include "userfields/ui/CUserDefinedDlg.h"
#include "userfields/ui/CUserDlg.h"
#include "tests/common/CompanyFixtures.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QPushButton>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWhatsThis>
#include <gtest/gtest.h>

namespace user_field_dialogs_test {

namespace {

constexpr float kMissingCell = MISSING_VALUE;

class UserFieldDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.Settings().dataFolder = dir.path();
        app.m_ShowMaximized = 0;
        Profile::SetUserFile(QDir(dir.path()).filePath("profile.ini"));
        ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
        CompanyTable companies;
        struct Row { int32_t id; const char* name; float price; float sales; };
        for (const Row& r : {Row{1, "Able", 10, 2}, Row{2, "Baker", 20, 4}, Row{3, "Carter", 30, kMissingCell}}) {
            CompanyRecord c = fixture::Company(r.id, r.name);
            c.lastPrice = r.price;
            c.priceToSalesRatio = r.sales;
            testutil::Append(companies, c);
        }
        ASSERT_TRUE(companies.SaveFile(QDir(dir.path()).filePath("static.kwd")));
        frame = lists.Open();
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override
    {
        if (frame)
            frame->close();
    }

    CQLView& View() { return *frame->view; }
    // The formula editor opened on one field, as the list dialog opens it.
    static void OpenEditor(CUserDefinedDlg& editor, int field)
    {
        editor.currentField = field;
        editor.OnInitDialog();
    }
    QString Path(const char* name) const { return QDir(dir.path()).filePath(QString::fromLatin1(name)); }

    std::vector<float> Slots(CompanyTable& table, int field)
    {
        std::vector<float> out;
        for (const auto& r : table.Records())
            out.push_back(r->userValues[field]);
        return out;
    }

    static QTreeWidgetItem* FindEntry(QTreeWidget* tree, const QString& text)
    {
        const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }

    CPryxAppBase app;
    QTemporaryDir dir;
    ListWindowHost lists;
    CQLChildFrame* frame = nullptr;
    prompts::ScriptedPrompts prompts;
};

TEST_F(UserFieldDialogs, EditorBuildsAFormulaAndCalculatesTheColumn)
{
    CUserDefinedDlg editor(View());
    OpenEditor(editor, 0);
    EXPECT_EQ(editor.nameEdit->text(), "User-Defined 1");
    EXPECT_EQ(editor.fieldTree->topLevelItemCount(), 28);

    // Verify on an empty formula.
    editor.OnVerify();
    EXPECT_EQ(prompts.LastText(), "You must enter a formula!");

    // Double-clicks append the field's formula name and an operator.
    QTreeWidgetItem* ratio = FindEntry(editor.fieldTree, QStringLiteral("Price/Sales Ratio"));
    ASSERT_NE(ratio, nullptr);
    editor.fieldTree->setCurrentItem(ratio);
    editor.OnFieldDblClk();
    EXPECT_EQ(editor.formulaEdit->toPlainText(), "Price to Sales Ratio");
    editor.operatorList->setCurrentItem(editor.operatorList->findItems(QStringLiteral("* (Multiply)"), Qt::MatchExactly)[0]);
    editor.OnOperatorDblClk();
    EXPECT_EQ(editor.formulaEdit->toPlainText(), "Price to Sales Ratio *");
    editor.formulaEdit->setPlainText(editor.formulaEdit->toPlainText() + " 10");
    editor.nameEdit->setText(QStringLiteral("Ten Times PS"));

    prompts.asked.clear();
    editor.OnCalculate();
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    EXPECT_EQ(Slots(View().table, 0), (std::vector<float>{20, 40, kMissingCell}));

    // The values and the definition survive a restart.
    CompanyTable reloaded;
    ASSERT_TRUE(reloaded.LoadStaticFile(dir.path()).opened);
    EXPECT_EQ(Slots(reloaded, 0), (std::vector<float>{20, 40, kMissingCell}));
    UserFieldDefinitions defs;
    ASSERT_TRUE(userfieldfile::Read(Path("udv30.kwu"), defs));
    EXPECT_EQ(defs[0].Name(), "Ten Times PS");
    EXPECT_EQ(defs[0].FormulaText(), "Price to Sales Ratio * 10");

    // Done takes a formula typed since the last calculation.
    editor.formulaEdit->setPlainText(QStringLiteral("Stock Price"));
    editor.OnDone();
    ASSERT_TRUE(userfieldfile::Read(Path("udv30.kwu"), defs));
    EXPECT_EQ(defs[0].FormulaText(), "Stock Price");
    EXPECT_EQ(editor.fieldName, "Ten Times PS");
}

TEST_F(UserFieldDialogs, TreeEntriesAndRefillsKeepEdits)
{
    app.Settings().intradayPricesDate = 1104580800;  // 2005-01-01 12:00 UTC
    CUserDefinedDlg editor(View());
    OpenEditor(editor, 19);
    EXPECT_EQ(editor.nameEdit->text(), "User-Defined 20");
    EXPECT_NE(FindEntry(editor.fieldTree, QStringLiteral("Total Return 2004")), nullptr);
    EXPECT_NE(FindEntry(editor.fieldTree, QStringLiteral("Total Return 1995")), nullptr);
    EXPECT_NE(FindEntry(editor.fieldTree, QStringLiteral("Avg Annual Price 3-5 Year")), nullptr);
    EXPECT_EQ(CUserDefinedDlg::FormulaName(QStringLiteral("Market Cap $ (Mil)")), "Market Cap $  Mil ");
    EXPECT_EQ(CUserDefinedDlg::FormulaName(QStringLiteral("Avg Annual Price 3-5 Year")), "Avg Annual Price 3 5 Year");
    struct Trail { const char* typed; const char* run; };
    for (const Trail& t : {Trail{"Beta +", "Beta "}, Trail{"Beta ++", "Beta +"}, Trail{"(Beta)", "(Beta)"},
                           Trail{"Beta 1.", "Beta 1."}, Trail{"Beta", "Beta"}, Trail{"", ""}})
        EXPECT_EQ(CUserDefinedDlg::DropTrailingPunctuation(QString::fromLatin1(t.typed)), QString::fromLatin1(t.run)) << t.typed;

    // A refill while the name and formula are being edited loses neither.
    editor.nameEdit->setText(QStringLiteral("Unsaved"));
    editor.formulaEdit->setPlainText(QStringLiteral("Beta"));
    editor.OnVerify();
    editor.alphabetical->click();
    EXPECT_EQ(Profile::User().GetInt("User Defined", "ListBy", 0), 1);
    EXPECT_EQ(editor.Fields().Definitions()[19].Name(), "Unsaved");
    EXPECT_EQ(editor.Fields().Definitions()[19].FormulaText(), "Beta");
    // Capitals sort before small letters.
    QStringList texts;
    for (int i = 0; i < editor.fieldTree->topLevelItemCount(); ++i)
        texts << editor.fieldTree->topLevelItem(i)->text(0);
    EXPECT_LT(texts.indexOf("EPS Growth 1-Year"), texts.indexOf("Earnings Predictability"));

    editor.OnClear();
    EXPECT_EQ(editor.nameEdit->text(), "User-Defined 20");
    EXPECT_TRUE(editor.formulaEdit->toPlainText().isEmpty());
    editor.OnDone();
}

// A formula written with a decimal comma is refused by &Verify and by &Calculate, instead
// of being taken as the number before the comma; a comma between arguments stays one.
TEST_F(UserFieldDialogs, AFormulaWithADecimalCommaIsRefused)
{
    CUserDefinedDlg editor(View());
    OpenEditor(editor, 0);
    for (const char* formula : {"2,5 * 4", "Stock Price * 1,5"}) {
        SCOPED_TRACE(formula);
        editor.formulaEdit->setPlainText(QString::fromLatin1(formula));
        prompts.asked.clear();
        editor.OnVerify();
        EXPECT_EQ(prompts.Texts(), QStringList{"Error: syntax error!\n"});
        prompts.asked.clear();
        editor.OnCalculate();
        EXPECT_EQ(prompts.Texts(), QStringList{"Error: syntax error!\n"});
        EXPECT_EQ(Slots(View().table, 0), (std::vector<float>{kMissingCell, kMissingCell, kMissingCell}));
    }
    editor.formulaEdit->setPlainText(QStringLiteral("SUM(2,5) * 4"));
    prompts.asked.clear();
    editor.OnVerify();
    EXPECT_EQ(prompts.Texts(), QStringList{"Formula is valid.\n"});
}

// A formula's numbers take "." before the decimals on every desktop, so that a formula reads
// alike wherever its file is opened; one that the desktop reads as another number ("1.000" on
// a German or French desktop) is refused by Verify and Calculate naming both readings, the
// column and the saved formula left as they were. A power of ten after the digits is a number
// as in every field.
TEST_F(UserFieldDialogs, AFormulaConstantTheDesktopReadsOtherwiseIsRefused)
{
    const QString refusal = QStringLiteral("Formula: \"1.000\" could mean 1 or 1000. Please type 1 for the first or 1000 for "
                                           "the second, with \".\" before the decimals and no separator between thousands.");
    const struct {
        const char* locale;
        const char* formula;
        float value; // 0: refused
    } cases[] = {
        {"en_US", "1.000 * 3", 3}, {"en_GB", "1.000 * 3", 3}, {"de_DE", "1.000 * 3", 0}, {"fr_FR", "1.000 * 3", 0},
        {"en_US", "1e3 + 0", 1000}, {"en_GB", "2.5E-2 * 4", 0.1f}, {"de_DE", "1e3 + 0", 1000}, {"fr_FR", "2.5E-2 * 4", 0.1f},
        {"de_DE", "Stock Price * 0.5 + 1", 0}, // "0.5" reads alike: the column is 6, 11 and 16
    };
    CUserDefinedDlg editor(View());
    OpenEditor(editor, 0);
    for (const auto& c : cases) {
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        SCOPED_TRACE(std::string(c.locale) + " " + c.formula);
        editor.formulaEdit->setPlainText(QStringLiteral("7"));
        editor.OnCalculate();
        editor.formulaEdit->setPlainText(QString::fromLatin1(c.formula));
        prompts.asked.clear();
        editor.OnVerify();
        const bool refused = c.value == 0 && QByteArray(c.formula).startsWith("1.000");
        EXPECT_EQ(prompts.Texts(), QStringList{refused ? refusal : QStringLiteral("Formula is valid.\n")});
        prompts.asked.clear();
        editor.OnCalculate();
        if (refused) {
            EXPECT_EQ(prompts.Texts(), QStringList{refusal});
            EXPECT_EQ(Slots(View().table, 0), (std::vector<float>{7, 7, 7}));
            // Done refuses it too, the editor left open and the saved formula kept.
            prompts.asked.clear();
            editor.OnDone();
            EXPECT_EQ(prompts.Texts(), QStringList{refusal});
            UserFieldDefinitions defs;
            ASSERT_TRUE(userfieldfile::Read(Path("udv30.kwu"), defs));
            EXPECT_EQ(defs[0].FormulaText(), "7");
        } else if (c.value == 0) {
            EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
            EXPECT_EQ(Slots(View().table, 0), (std::vector<float>{6, 11, 16}));
        } else {
            EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
            EXPECT_EQ(Slots(View().table, 0), (std::vector<float>{c.value, c.value, c.value}));
        }
    }
    editor.OnDone();

    // A formula of the file reads as it always has, on a German desktop too, when a list
    // recomputes it unattended.
    testutil::ScopedLocale german{QLocale(QStringLiteral("de_DE"))};
    UserFieldDefinitions defs;
    ASSERT_TRUE(userfieldfile::Read(Path("udv30.kwu"), defs));
    defs[0].SetFormula(QStringLiteral("1.000 * 3"));
    ASSERT_TRUE(bool(userfieldfile::Write(Path("udv30.kwu"), defs)));
    prompts.asked.clear();
    View().LoadAndRecalculate();
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    EXPECT_EQ(Slots(View().table, 0), (std::vector<float>{3, 3, 3}));
}

// A figure typed with the desktop's decimal comma stops a formula, where "," separates the
// arguments of a function: the editor says so instead of a bare syntax error, and a comma
// between arguments is still taken.
TEST_F(UserFieldDialogs, AFormulaFigureWithTheDesktopsDecimalCommaIsExplained)
{
    const QString comma = QStringLiteral("Formula: \"%1\" is not a number in a formula: there \".\" is the decimal sign and "
                                         "\",\" separates the arguments of a function. Please type %2.");
    const QString syntax = QStringLiteral("Error: syntax error!\n");
    const struct {
        const char* locale;
        const char* formula;
        QString said;
    } cases[] = {
        {"de_DE", "1,5 + 1", comma.arg("1,5", "1.5")},
        {"fr_FR", "1,5 + 1", comma.arg("1,5", "1.5")},
        {"de_DE", "2 * 1,500", comma.arg("1,500", "1.5")},
        {"en_US", "1,5 + 1", syntax}, // no desktop reading with a decimal comma
        {"en_GB", "1,5 + 1", syntax},
        {"de_DE", "MAX(1,5) + 1", QStringLiteral("Formula is valid.\n")},
        {"fr_FR", "MAX(1,5) + 1", QStringLiteral("Formula is valid.\n")},
    };
    CUserDefinedDlg editor(View());
    OpenEditor(editor, 0);
    for (const auto& c : cases) {
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        SCOPED_TRACE(std::string(c.locale) + " " + c.formula);
        editor.formulaEdit->setPlainText(QString::fromLatin1(c.formula));
        prompts.asked.clear();
        editor.OnVerify();
        EXPECT_EQ(prompts.Texts(), QStringList{c.said});
    }
    // Calculate says it too and leaves the column as it was.
    testutil::ScopedLocale german{QLocale(QStringLiteral("de_DE"))};
    editor.formulaEdit->setPlainText(QStringLiteral("7"));
    editor.OnCalculate();
    editor.formulaEdit->setPlainText(QStringLiteral("1,5 + 1"));
    prompts.asked.clear();
    editor.OnCalculate();
    EXPECT_EQ(prompts.Texts(), QStringList{comma.arg("1,5", "1.5")});
    EXPECT_EQ(Slots(View().table, 0), (std::vector<float>{7, 7, 7}));
    editor.formulaEdit->setPlainText(QStringLiteral("7"));
    editor.OnDone();
}

TEST_F(UserFieldDialogs, ListDialogEditsLoadsSavesAndResets)
{
    CUserDlg dlg(View());
    ASSERT_EQ(dlg.list->count(), 20);
    dlg.list->setCurrentRow(2);
    dlg.runEditor = [](CUserDefinedDlg& editor) {
        editor.OnInitDialog();
        editor.nameEdit->setText(QStringLiteral("Price Doubled"));
        editor.formulaEdit->setPlainText(QStringLiteral("Stock Price * 2"));
        editor.OnCalculate();
        editor.OnDone();
    };
    dlg.OnCreateEdit();
    EXPECT_EQ(dlg.list->item(2)->text(), "Price Doubled");
    EXPECT_EQ(dlg.list->currentRow(), 2);
    EXPECT_EQ(Slots(View().table, 2), (std::vector<float>{20, 40, 60}));

    // Save As: a cancel writes nothing; a name gets ".kwu".
    const QDateTime before = QFileInfo(Path("static.kwd")).lastModified();
    dlg.OnSave();
    EXPECT_EQ(QDir(dir.path()).entryList({"*.kwu"}), QStringList{"udv30.kwu"});
    prompts.fileAnswers.push_back(Path("mine"));
    dlg.OnSave();
    EXPECT_TRUE(QFile::exists(Path("mine.kwu")));
    (void)before;

    // Load of a short file says so and changes nothing.
    testutil::WriteAll(Path("short.kwu"), QByteArray(1128 * 3, '\0'));
    const QByteArray working = testutil::ReadAll(Path("udv30.kwu"));
    prompts.fileAnswers.push_back(Path("short.kwu"));
    prompts.asked.clear();
    dlg.OnLoad();
    EXPECT_EQ(prompts.Texts(), QStringList{"Unable to load User-defined file -  read failure - 002!"});
    EXPECT_EQ(testutil::ReadAll(Path("udv30.kwu")), working);
    EXPECT_EQ(dlg.list->item(2)->text(), "Price Doubled");

    // Reset All acts at once, without a question.
    prompts.asked.clear();
    QPushButton* reset = nullptr;
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == "&Reset All")
            reset = b;
    ASSERT_NE(reset, nullptr);
    reset->click();
    EXPECT_TRUE(prompts.asked.empty());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(dlg.list->item(i)->text(), QStringLiteral("User-Defined %1").arg(i + 1));
    EXPECT_EQ(Slots(View().table, 2), (std::vector<float>{kMissingCell, kMissingCell, kMissingCell}));

    // Nothing selected.
    dlg.list->setCurrentRow(-1);
    dlg.OnCreateEdit();
    EXPECT_EQ(prompts.LastText(), "Please select an item to edit");
}

TEST_F(UserFieldDialogs, EditorControlsShowPopUpHelp)
{
    app.Settings().installFolder = Path("install");
    QDir().mkpath(Path("install/Docs"));
    QFile text(Path("install/Docs/pryx3.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(".topic 0x81880510\nThe formula of the field.\n");
    text.close();
    std::vector<std::pair<QWidget*, QString>> shown;
    HelpPopups::Observer previous = HelpPopups::SetObserver([&](QWidget* w, const QString& t) { shown.emplace_back(w, t); });
    {
        CUserDefinedDlg editor(View());
        for (QWidget* w : {static_cast<QWidget*>(editor.formulaEdit->viewport()), static_cast<QWidget*>(editor.verifyButton)}) {
            QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), QPoint(2, 2));
            QApplication::sendEvent(w, &click);
            QWhatsThis::hideText();
        }
    }
    HelpPopups::SetObserver(previous);

    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].second, "The formula of the field.");
    EXPECT_EQ(shown[1].second, help::kNoPopupText);
}

} // namespace

TEST_F(UserFieldDialogs, SavingUserValuesKeepsAnOnlineUpdateWrittenMeanwhile)
{
    // An Online Update rewrote static.kwd after the list was loaded: new ratios, a new company.
    CompanyTable updated;
    struct Row { int32_t id; const char* name; float price; float sales; };
    for (const Row& r : {Row{1, "Able", 10, 7}, Row{2, "Baker", 20, 8}, Row{3, "Carter", 30, 9}, Row{4, "Dover", 40, 1}}) {
        CompanyRecord c = fixture::Company(r.id, r.name);
        c.lastPrice = r.price;
        c.priceToSalesRatio = r.sales;
        testutil::Append(updated, c);
    }
    ASSERT_TRUE(updated.SaveFile(Path("static.kwd")));

    CUserDefinedDlg editor(View());
    OpenEditor(editor, 1);
    editor.formulaEdit->setPlainText(QStringLiteral("Stock Price * 2"));
    editor.OnCalculate();
    editor.OnDone();

    CompanyTable saved;
    ASSERT_EQ(saved.LoadStaticFile(dir.path()).count, 4);
    std::vector<float> ratios;
    for (const auto& r : saved.Records())
        ratios.push_back(r->priceToSalesRatio);
    EXPECT_EQ(ratios, (std::vector<float>{7, 8, 9, 1})) << "the update's figures stay";
    EXPECT_EQ(Slots(saved, 1), (std::vector<float>{20, 40, 60, kMissingCell}));
}

TEST_F(UserFieldDialogs, AFormulaSavedWithATrailingOperatorStillComputesAtTheNextRecalculation)
{
    // Done keeps the formula as typed, stray operator and all.
    CUserDefinedDlg editor(View());
    OpenEditor(editor, 0);
    editor.formulaEdit->setPlainText(QStringLiteral("Stock Price +"));
    editor.OnDone();
    UserFieldDefinitions defs;
    ASSERT_TRUE(userfieldfile::Read(Path("udv30.kwu"), defs));
    EXPECT_EQ(defs[0].FormulaText(), "Stock Price +");

    // The next recomputation, as a list runs it, computes the field as Calculate would.
    View().LoadAndRecalculate();
    EXPECT_EQ(Slots(View().table, 0), (std::vector<float>{10, 20, 30}));
}

// A list reruns the user-defined fields as it opens only with intraday prices to merge:
// without alertd.kwd or intraday.kwd its records keep the values they were loaded with.
TEST_F(UserFieldDialogs, OpeningAListWithoutIntradayFilesLeavesTheUserFieldsAsLoaded)
{
    UserFieldDefinitions defs = userfieldfile::Defaults();
    defs[0].SetFormula(QStringLiteral("Stock Price * 2"));
    ASSERT_TRUE(bool(userfieldfile::Write(Path("udv30.kwu"), defs)));
    const std::vector<float> loaded(3, kMissingCell);
    struct Case { const char* name; bool alerts; bool prices; };
    for (const Case& c : {Case{"neither file", false, false}, Case{"no intraday.kwd", true, false},
                          Case{"no alertd.kwd", false, true}, Case{"both files", true, true}}) {
        QFile::remove(Path("alertd.kwd"));
        QFile::remove(Path("intraday.kwd"));
        if (c.alerts) {
            ASSERT_TRUE(testutil::WriteAll(Path("alertd.kwd"), QByteArray()));
        }
        if (c.prices) {
            ASSERT_TRUE(testutil::WriteAll(Path("intraday.kwd"), QByteArray(4, '\0')));  // a date, no prices
        }
        QPointer<CQLChildFrame> list = lists.Open();
        ASSERT_NE(list, nullptr);
        const bool merged = c.alerts && c.prices;
        const std::vector<float> computed{20, 40, 60};
        EXPECT_EQ(Slots(list->view->table, 0), merged ? computed : loaded) << c.name;
        EXPECT_EQ(QFile::exists(Path("alertd.kwd")), c.alerts) << c.name;
        list->close();
    }
}

TEST_F(UserFieldDialogs, CloseInTheUserDefinedFieldsDialogWritesTheListView)
{
    userfields::AttachUserFieldCommands(View());
    QFile::remove(Path("default3.kwv"));
    testutil::DriveDialog<CUserDlg>("User-Defined Fields", [](CUserDlg* dlg) { dlg->OnCloseButton(); });
    ASSERT_TRUE(View().OnCmdMsg(userfields::kCmdUserDefinedFields));
    EXPECT_TRUE(QFile::exists(Path("default3.kwv")));

    // Cancel (the window's close box) writes nothing.
    QFile::remove(Path("default3.kwv"));
    testutil::DriveDialog<CUserDlg>("User-Defined Fields", [](CUserDlg* dlg) { dlg->reject(); });
    ASSERT_TRUE(View().OnCmdMsg(userfields::kCmdUserDefinedFields));
    EXPECT_FALSE(QFile::exists(Path("default3.kwv")));
}

TEST_F(UserFieldDialogs, ANameLongerThanSixtyCharactersIsRefusedWithTheMessage)
{
    CUserDefinedDlg editor(View());
    OpenEditor(editor, 4);
    editor.show();
    // Typing stops at 60 characters.
    editor.nameEdit->clear();
    QTest::keyClicks(editor.nameEdit, QString(70, QLatin1Char('n')));
    EXPECT_EQ(editor.nameEdit->text().size(), 60);

    // A longer name already there (a stored one) is shown whole; taking it says so, and
    // the action goes on with the name as it stands.
    const QString stored = QString(66, QLatin1Char('s'));
    editor.nameEdit->setText(stored);
    EXPECT_EQ(editor.nameEdit->text(), stored);
    editor.formulaEdit->setPlainText(QStringLiteral("Stock Price"));
    prompts.asked.clear();
    editor.OnCalculate();
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked.front().text, "Please enter no more than 60 characters.");
    EXPECT_EQ(editor.Fields().Definitions()[4].Name(), stored);
    EXPECT_EQ(Slots(View().table, 4), (std::vector<float>{10, 20, 30}));
    // Shortening it is always allowed.
    QTest::keyClick(editor.nameEdit, Qt::Key_Backspace);
    EXPECT_EQ(editor.nameEdit->text().size(), 65);
    editor.OnDone();
}

TEST_F(UserFieldDialogs, ACancelledSaveStillWritesTheCompanyData)
{
    CUserDlg dlg(View());
    // Values computed in memory only (as the intraday recomputation leaves them).
    for (auto& r : View().table.Records())
        r->userValues[5] = float(r->id) * 3;
    const QStringList before = QDir(dir.path()).entryList({"*.kwu"});
    dlg.OnSave();  // the file dialog is cancelled
    EXPECT_EQ(QDir(dir.path()).entryList({"*.kwu"}), before);
    CompanyTable saved;
    ASSERT_EQ(saved.LoadStaticFile(dir.path()).count, 3);
    EXPECT_EQ(Slots(saved, 5), (std::vector<float>{3, 6, 9}));
}

} // namespace user_field_dialogs_test

// The help that ships with the program, as the built program finds it (share/pryx beside
// the build's bin): the guide and the tutorial are well-formed local pages whose links all
// land; every help context the code opens leads to a section of the guide; every control
// a dialog maps to a pop-up has its text, shown by a right click as a user asks for it.
#include "app/ui/CChildFrame.h"
#include "app/ui/CHTMLView.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "appservices/core/AppSettings.h"
#include "chart/ui/CPriceSeries.h"
#include "chart/ui/CTechDlg.h"
#include "chart/ui/CTechView.h"
#include "chart/ui/ChartViewCommands.h"
#include "companydb/core/CompanyExport.h"
#include "companydb/core/ListCommands.h"
#include "companydb/ui/CArchiveData.h"
#include "companydb/ui/CCustomizeColumns.h"
#include "companydb/ui/CExport.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CSearchByTickerDlg.h"
#include "companydb/ui/CStatisticsDlg.h"
#include "indicators/core/IndicatorCatalog.h"
#include "online/ui/CLoginDlg.h"
#include "platform/core/Help.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/ui/CMDIChildWnd.h"
#include "platform/ui/HelpPopups.h"
#include "platform/ui/HelpWindow.h"
#include "platform/ui/MyStatusBar.h"
#include "portfolio/ui/CBuy.h"
#include "portfolio/ui/CCustomizePortfolioColumns.h"
#include "portfolio/ui/CFindSymbol.h"
#include "portfolio/ui/CImportPortfolioDlg.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"
#include "reports/ui/CFundamentalChartDlg.h"
#include "reports/ui/CQLDlg.h"
#include "reports/ui/CReportGenerator.h"
#include "resources/core/CommandIds.h"
#include "screening/ui/CAddtoFilterDlg.h"
#include "screening/ui/CFilterDlg.h"
#include "screening/ui/CSortDlg.h"
#include "screening/ui/TickerListCommands.h"
#include "tests/common/AppTestSupport.h"
#include "tests/common/SampleData.h"
#include "tests/common/TestUtil.h"
#include "userfields/ui/CUserDefinedDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QListWidget>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <QWhatsThis>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWindow>
#include <QXmlStreamReader>
#include <map>
#include <set>

namespace help_pages_test {

namespace {

// The folder the built program takes as its install folder.
QString BuiltInstallFolder()
{
    const QString binary = qEnvironmentVariable("PRYX_BINARY_DIR");
    const QString base = binary.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/..") : binary;
    return QDir::cleanPath(base + QStringLiteral("/share/pryx"));
}

QString SourceFolder()
{
    const QString source = qEnvironmentVariable("PRYX_SOURCE_DIR");
    return source.isEmpty() ? QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../..")) : source;
}

QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The ids a page defines.
QSet<QString> IdsOf(const QString& page)
{
    QSet<QString> ids;
    QXmlStreamReader xml(ReadText(page));
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.attributes().hasAttribute(QStringLiteral("id")))
            ids.insert(xml.attributes().value(QStringLiteral("id")).toString());
    return ids;
}

// Empty when `address` (a page path, or a file: address with an anchor) names a page that
// is there and, with an anchor, an element of that page with that id; else what is wrong.
QString SectionProblem(const QString& address)
{
    const QUrl url = address.startsWith(QLatin1String("file:")) ? QUrl(address) : QUrl::fromLocalFile(address);
    if (!url.isLocalFile())
        return QStringLiteral("not a local page: ") + address;
    const QString file = url.toLocalFile();
    if (!QFileInfo(file).isFile())
        return QStringLiteral("no page ") + file;
    if (url.hasFragment() && !IdsOf(file).contains(url.fragment()))
        return QStringLiteral("no section #%1 in %2").arg(url.fragment(), file);
    return {};
}

// Every source file of the program (not its tests or tools).
QStringList ProgramSources()
{
    QStringList files;
    for (const char* folder : {"app", "chart", "companydb", "indicators", "online", "platform", "portfolio", "reports",
                               "screening", "userfields"}) {
        QDirIterator it(SourceFolder() + QLatin1Char('/') + QLatin1String(folder), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    return files;
}

TEST(HelpPages, GuideAndTutorialAreWellFormedLocalPagesWhoseLinksLand)
{
    const QString install = BuiltInstallFolder();
    QStringList pages;
    for (const char* folder : {"Docs", "Tutorial"}) {
        QDirIterator it(install + QLatin1Char('/') + QLatin1String(folder), {"*.htm", "*.html"}, QDir::Files);
        while (it.hasNext())
            pages << it.next();
    }
    ASSERT_TRUE(pages.contains(install + "/Docs/index.htm")) << install.toStdString();
    ASSERT_TRUE(pages.contains(install + "/Tutorial/index.htm"));

    int links = 0;
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        QXmlStreamReader xml(ReadText(page));
        QSet<QString> ids;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QString element = xml.name().toString().toLower();
            EXPECT_NE(element, "script");
            EXPECT_NE(element, "iframe");
            EXPECT_NE(element, "object");
            for (const QXmlStreamAttribute& a : xml.attributes()) {
                const QString name = a.name().toString().toLower();
                const QString value = a.value().toString();
                EXPECT_FALSE(name.startsWith("on")) << "an event handler: " << name.toStdString();
                if (name == "id") {
                    EXPECT_FALSE(ids.contains(value)) << "id twice: " << value.toStdString();
                    ids.insert(value);
                }
                if (name != "href" && name != "src")
                    continue;
                // Local, relative references only: no scheme, no host.
                EXPECT_FALSE(value.contains(QLatin1Char(':')) || value.startsWith(QLatin1String("//")))
                    << "not a local reference: " << value.toStdString();
                const qsizetype hash = value.indexOf(QLatin1Char('#'));
                const QString file = hash < 0 ? value : value.left(hash);
                const QString target = file.isEmpty() ? page : QFileInfo(QFileInfo(page).dir().filePath(file)).absoluteFilePath();
                QUrl url = QUrl::fromLocalFile(QDir::cleanPath(target));
                if (hash >= 0)
                    url.setFragment(value.mid(hash + 1));
                EXPECT_EQ(SectionProblem(url.toString()), QString()) << "from " << value.toStdString();
                ++links;
            }
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line " << xml.lineNumber();
    }
    EXPECT_GT(links, 40);
}

// The user's manual is made from the guide when the program is built: every page of the
// guide is in it, the indicators' page starting a sheet of its own.
TEST(HelpPages, TheUserManualIsTheGuideAsAPdf)
{
    QPdfDocument manual;
    ASSERT_EQ(manual.load(BuiltInstallFolder() + "/Docs/UserManual.pdf"), QPdfDocument::Error::None);
    ASSERT_GT(manual.pageCount(), 3);
    EXPECT_TRUE(manual.getAllText(0).text().contains("Marrowby Tallyvane Help"));
    QString all;
    int indicatorsPage = -1;
    for (int page = 0; page < manual.pageCount(); ++page) {
        const QString text = manual.getAllText(page).text();
        if (indicatorsPage < 0 && text.trimmed().startsWith("Technical indicators"))
            indicatorsPage = page;
        all += text;
    }
    EXPECT_GT(indicatorsPage, 0);
    for (const char* heading : {"The Custom Filter", "User-defined fields", "Keyboard keys", "Help in dialogs"})
        EXPECT_TRUE(all.contains(QLatin1String(heading))) << heading;
}

// The help contexts the code opens: the constants and literal contexts of the calls to
// ShowContext and ContextPage, the contexts a file's own lookup returns, and for "Tell me
// more..." the id of every indicator.
TEST(HelpPages, EveryHelpContextTheCodeOpensLandsOnItsSection)
{
    const QRegularExpression constant(QStringLiteral(R"(\bkHelpContext\s*=\s*([0-9xXa-fA-F +]+);)"));
    const QRegularExpression call(QStringLiteral(R"((?:ShowContext|ContextPage)\((?:[^;()]|\([^;()]*\))*?,\s*(\w+)\s*\))"));
    const QRegularExpression lookup(QStringLiteral(R"(\breturn\s+(\d{5,6})\s*;)"));
    std::map<int, QString> contexts; // id -> where it came from
    int calls = 0;
    bool tellMeMore = false;
    for (const QString& path : ProgramSources()) {
        if (path.contains(QLatin1String("platform/core/Help.")))
            continue;
        const QString text = ReadText(path);
        const QString name = QFileInfo(path).fileName();
        for (const auto& m : constant.globalMatch(text)) {
            int id = 0;
            for (const QString& term : m.captured(1).split(QLatin1Char('+')))
                id += term.trimmed().toInt(nullptr, 0);
            contexts[id] = name;
        }
        for (const auto& m : call.globalMatch(text)) {
            ++calls;
            const QString arg = m.captured(1);
            bool literal = false;
            const int id = arg.toInt(&literal, 0);
            if (literal) {
                contexts[id] = name;
            } else if (arg == QLatin1String("kHelpContext")) {
                // Read above, from the class's header or source.
            } else if (arg == QLatin1String("windowContext")) {
                // F1 in a window: the help context of every kind of window.
                for (int resource : {res::IDR_HTMLTYPE, res::IDR_CYTYPE, res::IDR_QLTYPE, res::IDR_GVTYPE, res::IDR_CHARTTYPE,
                                     res::IDR_PORTTYPE, res::IDR_REPORTTYPE, res::IDR_WHATSNEWTYPE, res::IDR_ALERTTYPE})
                    contexts[CPryxApp::kWindowHelpBase + resource] = name;
            } else if (arg == QLatin1String("topic")) {
                tellMeMore = true;
            } else if (arg == QLatin1String("context")) {
                const int before = int(contexts.size());
                for (const auto& r : lookup.globalMatch(text))
                    contexts[r.captured(1).toInt()] = name;
                EXPECT_GT(int(contexts.size()), before) << name.toStdString() << ": no context returned";
            } else {
                ADD_FAILURE() << name.toStdString() << " opens help context " << arg.toStdString()
                              << ", which this test cannot read";
            }
        }
    }
    EXPECT_GE(calls, 10);
    ASSERT_TRUE(tellMeMore) << "the chart's Tell me more was not found";
    for (const indicators::IndicatorInfo& info : indicators::Catalog())
        contexts[info.id] = QStringLiteral("the indicator catalog");
    // Those the windows' Help buttons and F1 are known to open.
    for (int id : {41001, 41002, 41003, 41004, 41012, 43001, 43002, 43003, 43004, 70001, 0x2011F})
        EXPECT_TRUE(contexts.count(id)) << id << " was not found in the code";

    const QString install = BuiltInstallFolder();
    const QString index = QDir(install).filePath("Docs/index.htm");
    for (const auto& [id, where] : contexts) {
        SCOPED_TRACE(QStringLiteral("context %1 (%2)").arg(id).arg(where).toStdString());
        const QString page = help::ContextPage(install, id);
        if (id != 0) {
            EXPECT_NE(page, index) << "only the default page";
        }
        EXPECT_EQ(SectionProblem(page), QString());
    }
    EXPECT_EQ(help::ContextPage(install, 0), index);
}

// The program on the sample data with a company list open, its help pages the built ones.
class HelpAppTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_dir = testutil::SharedSampleData({"--seed", "7", "--date", "2024-06-14"}, 180000); }

    std::unique_ptr<CPryxApp> app;
    std::unique_ptr<prompts::ScriptedPrompts> prompts;
    QTemporaryDir profileDir;
    CQLView* list = nullptr;
    QStringList opened;
    help::Opener savedOpener;

    void SetUp() override
    {
        ASSERT_NE(s_dir, nullptr);
        apptest::WriteProfileFolders(profileDir.path(), s_dir->filePath("data"));
        app = apptest::NewApp(apptest::Prompts::Program);
        ASSERT_TRUE(app->InitInstance({}));
        app->Settings().installFolder = BuiltInstallFolder();
        prompts = std::make_unique<prompts::ScriptedPrompts>();
        testutil::DriveDialog<CQLDlg>("the Tallowmere chooser", [](CQLDlg* dlg) { dlg->accept(); });
        app->MainFrame()->NewQLWindow();
        for (QMdiSubWindow* w : app->MainFrame()->MdiArea()->subWindowList())
            if (auto* f = qobject_cast<CQLChildFrame*>(w))
                list = f->view;
        ASSERT_NE(list, nullptr);
        savedOpener = help::SetOpener([this](const QString& page) { opened << page; });
    }
    void TearDown() override
    {
        help::SetOpener(savedOpener);
        prompts.reset();
        apptest::CloseApp(app);
    }

    // Asks every control of `dialog` that has a pop-up for it as a user does: a right click
    // on it, and F1 from the keyboard while it has the focus (the key goes through the
    // program's shortcuts first, as typed keys do). Each must show its own text, once;
    // `withoutTopic` of them say that they have none. Returns how many controls were asked.
    int AskEveryPopup(QWidget* dialog, int withoutTopic = 0)
    {
        auto* popups = dialog->findChild<HelpPopups*>();
        if (!popups) {
            ADD_FAILURE() << "no pop-up help in " << dialog->metaObject()->className();
            return 0;
        }
        walked.insert(dialog->metaObject()->className());
        if (!dialog->isVisible())
            dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog)) << dialog->metaObject()->className();
        std::vector<QString> shown;
        const HelpPopups::Observer previous = HelpPopups::SetObserver([&](QWidget*, const QString& text) { shown.push_back(text); });
        int count = 0;
        int pressed = 0;
        for (QWidget* w : dialog->findChildren<QWidget*>()) {
            const QString text = popups->TextFor(w);
            // The parts of a control (a list's viewport and scroll bars) share its text.
            if (text.isEmpty() || (w->parentWidget() != dialog && popups->TextFor(w->parentWidget()) == text))
                continue;
            SCOPED_TRACE(QStringLiteral("%1 %2 \"%3\"")
                             .arg(dialog->metaObject()->className(), w->metaObject()->className(), w->property("text").toString())
                             .toStdString());
            if (text == help::kNoPopupText)
                --withoutTopic;
            else
                shownTexts.insert(text);
            if (!popups->KeepsRightClick(w)) {
                shown.clear();
                QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
                QApplication::sendEvent(w, &click);
                QWhatsThis::hideText();
                EXPECT_EQ(shown, std::vector<QString>{text}) << "right click";
            }
            // F1 lands on the control with the focus: every control the keyboard reaches.
            shown.clear();
            if (w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(Qt::TabFocusReason);
                QWidget* focus = QApplication::focusWidget();
                if (focus && (focus == w || w->isAncestorOf(focus))) {
                    QTest::keyClick(focus, Qt::Key_F1);
                    QWhatsThis::hideText();
                    EXPECT_EQ(shown, std::vector<QString>{text}) << "F1";
                    ++pressed;
                } else {
                    ADD_FAILURE() << "cannot take the focus";
                }
            } else if (popups->KeepsRightClick(w)) {
                ADD_FAILURE() << "neither a right click nor F1 reaches its pop-up";
            }
            ++count;
        }
        HelpPopups::SetObserver(previous);
        EXPECT_EQ(withoutTopic, 0) << dialog->metaObject()->className() << ": controls without a pop-up text";
        EXPECT_GT(count, 0) << dialog->metaObject()->className();
        EXPECT_GT(pressed, 0) << dialog->metaObject()->className() << ": F1 on no control";
        return count;
    }

    // The help window: its view, and every visible window titled as it is (desktop windows
    // and windows inside the main window alike), so that a second one would show.
    CHTMLView* HelpView() const { return qobject_cast<CHTMLView*>(app->HelpView()); }
    static QList<QWidget*> HelpWindows()
    {
        const QString title = QString::fromLatin1(CPryxApp::kHelpWindowTitle);
        QList<QWidget*> found;
        for (QWidget* w : QApplication::allWidgets())
            if ((w->isWindow() || qobject_cast<QMdiSubWindow*>(w)) && w->isVisible() && w->windowTitle() == title)
                found << w;
        return found;
    }

    std::set<QString> shownTexts;
    std::set<std::string> walked;
    static const QTemporaryDir* s_dir;
};
const QTemporaryDir* HelpAppTest::s_dir = nullptr;

// The classes whose constructors install pop-up help, read from the sources.
std::set<std::string> ClassesWithPopups()
{
    std::set<std::string> classes;
    const QRegularExpression constructor(QStringLiteral(R"(^(\w+)::\1\()"), QRegularExpression::MultilineOption);
    for (const QString& path : ProgramSources()) {
        if (path.contains(QLatin1String("platform/ui/HelpPopups.")))
            continue;
        const QString text = ReadText(path);
        for (qsizetype at = text.indexOf(QLatin1String("HelpPopups::Install(")); at >= 0;
             at = text.indexOf(QLatin1String("HelpPopups::Install("), at + 1)) {
            QString owner;
            for (const auto& m : constructor.globalMatch(text.left(at)))
                owner = m.captured(1);
            classes.insert(owner.isEmpty() ? QFileInfo(path).fileName().toStdString() : owner.toStdString());
        }
    }
    return classes;
}

TEST_F(HelpAppTest, EveryControlWithPopupHelpAnswersF1AndARightClick)
{
    {
        CSortDlg dlg(*list);
        AskEveryPopup(&dlg);
    }
    {
        CEditTickerList dlg(*list);
        AskEveryPopup(&dlg);
    }
    {
        CUserDefinedDlg dlg(*list);
        AskEveryPopup(&dlg);
    }
    {
        CReportGenerator dlg(*list);
        EXPECT_EQ(AskEveryPopup(&dlg), 15);
    }
    {
        CArchiveData dlg;
        AskEveryPopup(&dlg);
    }
    {
        // Every control of the Custom Filter's help map, Print Filter with its own id.
        CFilterDlg dlg(*list);
        EXPECT_EQ(AskEveryPopup(&dlg), 13);
    }
    {
        CAddtoFilterDlg dlg(*list);
        EXPECT_EQ(AskEveryPopup(&dlg), 1);
    }
    {
        CExport dlg(companyexport::ExportKind::Spreadsheet, *list);
        EXPECT_EQ(AskEveryPopup(&dlg), 5);
    }
    {
        CCustomizeColumns dlg(*list, 0);
        EXPECT_EQ(AskEveryPopup(&dlg), 11);
    }
    {
        CSearchByTickerDlg dlg(*list);
        EXPECT_EQ(AskEveryPopup(&dlg), 2);
    }
    {
        CStatisticsDlg statistics(*list);
        CExportStatistics dlg(statistics);
        EXPECT_EQ(AskEveryPopup(&dlg), 3);
    }
    {
        QTemporaryDir portfolioDir;
        CPortDoc doc(portfolioDir.path());
        doc.OnNewDocument();
        CPortView view(doc);
        CCustomizePortfolioColumns dlg(view);
        EXPECT_EQ(AskEveryPopup(&dlg), 12);
    }
    {
        CImportPortfolioDlg dlg(QDir::tempPath());
        EXPECT_EQ(AskEveryPopup(&dlg), 3);
    }
    testutil::DriveDialog<CFundamentalChartDlg>("the Charts dialog", [this](CFundamentalChartDlg* dlg) {
        // "From:" is outside the help table: it says it has no topic.
        EXPECT_EQ(AskEveryPopup(dlg, 1), 16);
        dlg->reject();
    });
    list->OnCmdMsg(listcmd::kChartsDialog);

    // Every dialog the sources give pop-up help was walked.
    for (const std::string& owner : ClassesWithPopups())
        EXPECT_TRUE(walked.count(owner)) << owner << " installs pop-up help that this test does not walk";
    // Every pop-up text that ships belongs to a control of one of them.
    const QString install = BuiltInstallFolder();
    const QRegularExpression topic(QStringLiteral(R"(^\.topic\s+(\S+))"), QRegularExpression::MultilineOption);
    int topics = 0;
    for (const auto& m : topic.globalMatch(ReadText(QDir(install).filePath("Docs/pryx3.txt")))) {
        ++topics;
        const uint32_t id = m.captured(1).toUInt(nullptr, 0);
        const QString text = help::PopupText(install, id);
        EXPECT_TRUE(shownTexts.count(text)) << "no control shows the pop-up " << m.captured(1).toStdString();
    }
    EXPECT_GT(topics, 100);
}

// Each choice of the two Export Options dialogs shows the text of its own help id on a
// right click, not a neighbour's: the pop-ups of Comma and Tab differ by one word.
TEST_F(HelpAppTest, EachExportOptionsChoiceShowsItsOwnPopup)
{
    struct Choice {
        const char* label;
        uint32_t helpId;
    };
    const auto check = [](QWidget* dialog, std::initializer_list<Choice> choices) {
        for (const Choice& c : choices) {
            SCOPED_TRACE(c.label);
            QAbstractButton* control = nullptr;
            for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
                if (b->text() == QLatin1String(c.label))
                    control = b;
            ASSERT_NE(control, nullptr);
            QStringList shown;
            const HelpPopups::Observer previous = HelpPopups::SetObserver([&](QWidget*, const QString& text) { shown << text; });
            QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), control->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(control, &click);
            QWhatsThis::hideText();
            HelpPopups::SetObserver(previous);
            const QString own = help::PopupText(BuiltInstallFolder(), c.helpId);
            ASSERT_NE(own, help::kNoPopupText);
            EXPECT_EQ(shown, QStringList{own});
        }
    };
    {
        CStatisticsDlg statistics(*list);
        CExportStatistics dlg(statistics);
        check(&dlg, {{"&Export Headings", 0x8221057Fu}, {"Comma &Delimited", 0x82210581u}, {"&Tab Delimited", 0x82210580u}});
    }
    {
        CExport dlg(companyexport::ExportKind::Spreadsheet, *list);
        check(&dlg, {{"&Export Headings", 0x8221057Au},
                     {"&All", 0x822103F3u},
                     {"&Selected Only", 0x822103F4u},
                     {"&Comma Delimited", 0x822103F6u},
                     {"&Tab Delimited", 0x822103F7u}});
    }
}

TEST_F(HelpAppTest, HelpButtonsAndF1OpenTheirSections)
{
    const QString install = BuiltInstallFolder();
    const auto expectOpened = [&](int context) {
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened.front(), help::ContextPage(install, context));
        EXPECT_TRUE(opened.front().contains(QLatin1Char('#')));
        EXPECT_EQ(SectionProblem(opened.front()), QString());
        opened.clear();
    };
    const auto button = [](QWidget* dialog, const QString& text) -> QPushButton* {
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    };

    {
        CTechDlg chooser(CTechDlg::Source{});
        QPushButton* help = button(&chooser, "&Help");
        ASSERT_NE(help, nullptr);
        help->click();
        expectOpened(41004);
    }
    {
        CFindSymbol find;
        QPushButton* help = button(&find, "Help");
        ASSERT_NE(help, nullptr);
        help->click();
        expectOpened(70001);
    }
    {
        // F1 on the Custom Filter's Close, which has no pop-up of its own.
        CFilterDlg filter(*list);
        QPushButton* close = button(&filter, "&Close");
        ASSERT_NE(close, nullptr);
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(close, &f1);
        expectOpened(CFilterDlg::kHelpContext);
        EXPECT_TRUE(help::ContextPage(install, CFilterDlg::kHelpContext).endsWith("index.htm#filter"));
    }
    // F1 in a chooser, wherever the user clicked last in it: its Help.
    const auto f1After = [](QWidget* dialog, QWidget* clicked) {
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(4, 4));
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    };
    testutil::DriveDialog<CTechDlg>("the chart chooser", [&](CTechDlg* chooser) {
        for (QWidget* clicked : {static_cast<QWidget*>(chooser->findChild<QListWidget*>()->viewport()),
                                 static_cast<QWidget*>(chooser->findChild<QLineEdit*>())}) {
            f1After(chooser, clicked);
            expectOpened(CTechDlg::kHelpContext);
        }
        chooser->reject();
    });
    app->MainFrame()->NewChartWindows();
    testutil::DriveDialog<CQLDlg>("the Tallowmere chooser", [&](CQLDlg* chooser) {
        f1After(chooser, chooser->findChild<QTreeWidget*>()->viewport());
        expectOpened(CQLDlg::kHelpContext);
        chooser->reject();
    });
    app->MainFrame()->NewQLWindow();

    // The Help menu of the list: the guide itself; F1 in a window: its own section.
    ASSERT_TRUE(list->OnCmdMsg(listcmd::kHelp));
    EXPECT_EQ(opened, QStringList{QDir(install).filePath("Docs/index.htm")});
    opened.clear();
    const auto f1In = [&](QWidget* view, const QString& section) {
        SCOPED_TRACE(section.toStdString());
        app->MainFrame()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->MainFrame()));
        view->setFocus();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : view, Qt::Key_F1);
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(QUrl(opened.front()).fragment(), section);
        EXPECT_EQ(SectionProblem(opened.front()), QString());
        opened.clear();
    };
    f1In(list, "list");
    app->OpenWebPage(QDir(install).filePath("Docs/indicators.htm"));
    f1In(app->MainFrame()->MDIGetActive()->GetActiveView(), "web");
    // Run Tutorial opens the tutorial that ships.
    app->OnOnlineTutorial();
    EXPECT_TRUE(QFileInfo::exists(app->m_strNextUrl)) << app->m_strNextUrl.toStdString();
    EXPECT_TRUE(app->m_strNextUrl.endsWith("Tutorial/index.htm"));
    EXPECT_EQ(prompts->Texts(), QStringList());
}

// F1 in a dialog without help of its own (Record a Buy of the portfolio's menu, the chart's
// Price Series sheet) opens the section of the window it was opened over.
TEST_F(HelpAppTest, F1InADialogWithoutHelpOfItsOwnOpensTheSectionOfItsWindow)
{
    QString section = "nothing asked";
    const auto f1In = [&](QDialog* dialog) {
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        opened.clear();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_F1);
        section = opened.size() == 1 ? QUrl(opened.front()).fragment() : QString("%1 pages").arg(opened.size());
        if (opened.size() == 1) {
            EXPECT_EQ(SectionProblem(opened.front()), QString());
        }
    };

    app->MainFrame()->NewPortfolioWindow();
    CPortView* portfolio = apptest::PumpUntilShown<CPortView>();
    ASSERT_NE(portfolio, nullptr);
    const auto items = apptest::MenuBarItems(app->MainFrame());
    const auto buy = items.find(QStringLiteral("&Portfolio/Record a &Buy..."));
    ASSERT_NE(buy, items.end());
    testutil::DriveDialog<CBuy>("Record a Buy", [&](CBuy* dlg) {
        f1In(dlg);
        dlg->reject();
    });
    buy->second->trigger();
    EXPECT_EQ(section.toStdString(), "portfolio");

    section = "nothing asked";
    // A company whose price history is at hand: its chart has a price series.
    app->Settings().timeSeriesFolder = s_dir->filePath("data/TimeSeries");
    int row = 0;
    for (int r = 1; r <= list->VisibleCount() && !row; ++r)
        if (QFile::exists(s_dir->filePath(QStringLiteral("data/TimeSeries/F%1.kwd").arg(list->RecordAtRow(r)->id))))
            row = r;
    ASSERT_GT(row, 0);
    list->OnLButtonClickedRowCol(row, 1, {}, {});
    ASSERT_TRUE(list->OnCmdMsg(CQLView::kCmdTechnicalAnalysis));
    auto* chart = qobject_cast<CTechView*>(app->MainFrame()->MDIGetActive()->GetActiveView());
    ASSERT_NE(chart, nullptr);
    chart->resize(800, 500);
    chart->LayoutPanes();
    testutil::DriveDialog<CPriceSeries>("Price Series", [&](CPriceSeries* sheet) {
        f1In(sheet);
        sheet->reject();
    });
    ASSERT_TRUE(chart->OnCmdMsg(chartview::kFormatPriceSeries));
    EXPECT_EQ(section.toStdString(), "charts");
    EXPECT_EQ(prompts->Texts(), QStringList());
}

// Help asked for from a modal dialog shows the program's one help window at the dialog's
// section, in front of and usable beside the dialog; it stays open there after the dialog.
TEST_F(HelpAppTest, HelpFromAModalDialogUsesTheOneHelpWindow)
{
    help::SetOpener(savedOpener);
    app->OnHelp();
    ASSERT_NE(HelpView(), nullptr);
    ASSERT_EQ(HelpWindows().size(), 1);

    testutil::DriveDialog<CTechDlg>("the chart chooser", [&](CTechDlg* chooser) {
        chooser->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(chooser));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : chooser, Qt::Key_F1);
        CHTMLView* view = HelpView();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(HelpWindows().size(), 1);
        const QString section = QUrl(help::ContextPage(BuiltInstallFolder(), CTechDlg::kHelpContext)).fragment();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->CurrentUrl().fragment() == section; }, 60000))
            << view->CurrentUrl().toString().toStdString();
        // A window of the dialog's own, so that the dialog's modality leaves it usable.
        EXPECT_TRUE(view->isWindow());
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(view->parentWidget(), chooser);
        ASSERT_NE(view->windowHandle(), nullptr);
        EXPECT_EQ(view->windowHandle()->transientParent(), chooser->windowHandle());
        // F1 again: still the one window.
        QTest::keyClick(chooser, Qt::Key_F1);
        EXPECT_EQ(HelpView(), view);
        EXPECT_EQ(HelpWindows().size(), 1);
        chooser->reject();
    });
    app->MainFrame()->NewChartWindows();
    EXPECT_TRUE(QTest::qWaitFor([&] { return HelpView() && !HelpView()->isWindow() && HelpView()->isVisible(); }, 30000));
    CHTMLView* view = HelpView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(HelpWindows().size(), 1);
    EXPECT_FALSE(view->isWindow());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->CurrentUrl().fragment(), QUrl(help::ContextPage(BuiltInstallFolder(), CTechDlg::kHelpContext)).fragment());
    EXPECT_EQ(prompts->Texts(), QStringList());
}

// Help lent to a modal dialog leaves the document windows as they were: maximised they stay
// maximised while it is lent, and after it comes back each is as it was. A dialog opened over that one takes the
// help window over (usable beside it), and gives it back to the first when it closes.
TEST_F(HelpAppTest, LentHelpLeavesTheWindowsAsTheyWereAndFollowsADialogOpenedOverTheFirst)
{
    help::SetOpener(savedOpener);
    QMdiArea* area = app->MainFrame()->MdiArea();
    QMdiSubWindow* listWindow = nullptr;
    for (QWidget* w = list; w && !listWindow; w = w->parentWidget())
        listWindow = qobject_cast<QMdiSubWindow*>(w);
    ASSERT_NE(listWindow, nullptr);
    listWindow->showMaximized();
    app->OnHelp();
    CHTMLView* view = HelpView();
    ASSERT_NE(view, nullptr);
    // Every document window's title and whether it is maximised.
    const auto states = [&] {
        QStringList found;
        for (QMdiSubWindow* w : area->subWindowList())
            if (w->isVisible())
                found << w->windowTitle() + (w->isMaximized() ? " maximised" : " normal");
        found.sort();
        return found.join(", ").toStdString();
    };
    // The help window in front, maximised, with the list behind it.
    const std::string before = states();
    ASSERT_NE(before.find(std::string(CPryxApp::kHelpWindowTitle) + " maximised"), std::string::npos) << before;
    // While the help is lent the list is the one in front, and the area stays maximised.
    const std::string listOnly = listWindow->windowTitle().toStdString() + " maximised";

    testutil::DriveDialog<CTechDlg>("the chart chooser", [&](CTechDlg* chooser) {
        chooser->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(chooser));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : chooser, Qt::Key_F1);
        ASSERT_EQ(HelpView(), view);
        EXPECT_EQ(view->parentWidget(), chooser);
        EXPECT_TRUE(view->isVisible());
        QApplication::processEvents();
        EXPECT_EQ(states(), listOnly) << "while the help is lent";

        // Help asked for in a dialog over the chooser: the window goes to that dialog, where
        // the modality leaves it usable, and comes back to the chooser when it closes.
        QDialog over(chooser);
        over.setWindowTitle(QStringLiteral("Over the chooser"));
        testutil::DriveDialog(
            "the dialog over the chooser", [&]() -> QWidget* { return over.isVisible() ? &over : nullptr; },
            [&](QWidget*) {
                EXPECT_TRUE(help::ShowContext(BuiltInstallFolder(), CTechDlg::kHelpContext));
                EXPECT_EQ(HelpView(), view);
                EXPECT_EQ(view->parentWidget(), &over);
                EXPECT_TRUE(view->isVisible());
                ASSERT_NE(view->windowHandle(), nullptr);
                EXPECT_EQ(view->windowHandle()->transientParent(), over.windowHandle());
                EXPECT_EQ(HelpWindows().size(), 1);
                over.reject();
            });
        over.exec();
        EXPECT_EQ(view->parentWidget(), chooser);
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(HelpWindows().size(), 1);
        chooser->reject();
    });
    app->MainFrame()->NewChartWindows();
    EXPECT_TRUE(QTest::qWaitFor([&] { return HelpView() && !HelpView()->isWindow() && HelpView()->isVisible(); }, 30000));
    QApplication::processEvents();
    EXPECT_EQ(states(), before) << "after the help came back";
    EXPECT_EQ(prompts->Texts(), QStringList());
}

// F1 in a window brings its section up in the help window, not only its address: also when
// the help window already shows that address and the reader has scrolled away from it.
TEST_F(HelpAppTest, F1AgainForTheSectionShownScrollsBackToIt)
{
    help::SetOpener(savedOpener);
    for (int i = 0; i < 3; ++i)
        app->OnHelp();
    CHTMLView* view = HelpView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->PageComplete(); }, 60000));
    // Where the section's heading is in the window (0: at its top), and whether the page
    // cannot scroll further to bring it there.
    const auto placement = [&](const QString& section) {
        QVariantList answer;
        bool answered = false;
        view->Browser()->page()->runJavaScript(
            QStringLiteral("(function() { var e = document.getElementById('%1'); if (!e) return [];"
                           "  var max = document.documentElement.scrollHeight - window.innerHeight;"
                           "  return [e.getBoundingClientRect().top, window.scrollY >= max - 1, window.scrollY]; })()")
                .arg(section),
            QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
                answer = v.toList();
                answered = true;
            });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 30000));
        return answer;
    };
    const auto shows = [&](const QString& section) {
        const QVariantList at = placement(section);
        return at.size() == 3 && (std::abs(at[0].toDouble()) <= 2 || (at[1].toBool() && at[0].toDouble() > 0));
    };
    const auto scrollTo = [&](int y) {
        bool answered = false;
        view->Browser()->page()->runJavaScript(QStringLiteral("window.scrollTo(0, %1); window.scrollY").arg(y), QWebEngineScript::ApplicationWorld,
                                               [&](const QVariant&) { answered = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 30000));
    };
    const auto f1InList = [&] {
        app->MainFrame()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->MainFrame()));
        for (QWidget* w = list; w; w = w->parentWidget())
            if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
                app->MainFrame()->MdiArea()->setActiveSubWindow(sub);
        list->setFocus();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : list, Qt::Key_F1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->CurrentUrl().fragment() == "list"; }, 60000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shows("list"); }, 20000)) << placement("list")[2].toDouble();
    };
    f1InList();
    // Scrolled back to the top by the reader, then F1 again in the same window.
    scrollTo(0);
    ASSERT_FALSE(shows("list"));
    f1InList();
    EXPECT_EQ(prompts->Texts(), QStringList());
}

// The log-on's Help shows its section in the program's one help window, lent to the modal
// dialog (usable while it runs) and with no desktop browser; without the guide it names the
// file it cannot open and why.
TEST_F(HelpAppTest, LogOnHelpShowsItsSectionBesideTheDialogWithoutADesktopBrowser)
{
    help::SetOpener(savedOpener);
    const QString install = BuiltInstallFolder();
    const auto helpButton = [](QWidget* dialog) -> QPushButton* {
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "&Help")
                return b;
        return nullptr;
    };
    const QString section = QUrl(help::ContextPage(install, CLoginDlg::kHelpContext)).fragment();
    ASSERT_EQ(section, "logon");
    // The help window is already open from the menu.
    app->OnHelp();
    ASSERT_NE(HelpView(), nullptr);
    ASSERT_EQ(HelpWindows().size(), 1);
    {
        CLoginDlg dlg(app->Settings(), Profile::User());
        testutil::DriveDialog<CLoginDlg>("the log-on dialog", [&](CLoginDlg* shown) {
            QPushButton* help = helpButton(shown);
            ASSERT_NE(help, nullptr);
            help->click();
            CHTMLView* view = HelpView();
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(HelpWindows().size(), 1);
            EXPECT_EQ(shown->findChild<HelpWindow*>(), nullptr);
            EXPECT_TRUE(QTest::qWaitFor([&] { return view->CurrentUrl().fragment() == section; }, 60000))
                << view->CurrentUrl().toString().toStdString();
            EXPECT_TRUE(view->CurrentUrl().isLocalFile());
            // A window of the dialog's own, so that the dialog's modality leaves it usable.
            EXPECT_TRUE(view->isWindow());
            EXPECT_TRUE(view->isVisible());
            EXPECT_EQ(view->parentWidget(), shown);
            // Help again: still the one window, at the section.
            help->click();
            EXPECT_EQ(HelpView(), view);
            EXPECT_EQ(HelpWindows().size(), 1);
            EXPECT_EQ(view->CurrentUrl().fragment(), section);
            shown->WorkOfflineButton()->click();
        });
        dlg.DoModal();
    }
    // Back in the main window once the dialog closed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return HelpView() && !HelpView()->isWindow() && HelpView()->isVisible(); }, 30000));
    ASSERT_NE(HelpView(), nullptr);
    EXPECT_EQ(HelpWindows().size(), 1);
    EXPECT_FALSE(HelpView()->isWindow());
    EXPECT_TRUE(HelpView()->isVisible());
    EXPECT_EQ(prompts->Texts(), QStringList());

    // Without the guide: the file it cannot open and the reason.
    QTemporaryDir empty;
    AppSettings settings = app->Settings();
    settings.installFolder = empty.path();
    CLoginDlg dlg(settings, Profile::User());
    testutil::DriveDialog<CLoginDlg>("the log-on dialog", [&](CLoginDlg* shown) {
        helpButton(shown)->click();
        EXPECT_EQ(shown->findChild<HelpWindow*>(), nullptr);
        shown->WorkOfflineButton()->click();
    });
    dlg.DoModal();
    EXPECT_EQ(prompts->Texts(),
              QStringList{QStringLiteral("Cannot open file %1: No such file or directory")
                              .arg(QDir::toNativeSeparators(QDir(empty.path()).filePath("Docs/index.htm")))});
}

// Help asked for from the log-on dialog while the program starts, then Work Offline and
// File > Exit: at no time is a part of the help window's frame a window of its own on the
// desktop (which also kept the program running after Exit), the help window keeps its
// data-date status bar below the page, and after Exit no window of the program is left.
TEST(HelpAtStartup, LogOnHelpLeavesNoStrayWindowAndExitLeavesNoWindow)
{
    const QTemporaryDir* dir = testutil::SharedSampleData({"--seed", "7", "--date", "2024-06-14"}, 180000);
    ASSERT_NE(dir, nullptr);
    QTemporaryDir profileDir;
    apptest::WriteProfileFolders(profileDir.path(), dir->filePath("data"));
    std::unique_ptr<CPryxApp> app = apptest::NewApp(apptest::Prompts::Test);
    prompts::ScriptedPrompts scripted;

    // The windows of their own other than the main frame and `allowed`: the visible ones,
    // and any holding a status bar (a part of a frame, shown or not, that left it).
    const auto strays = [](const QList<QWidget*>& allowed) {
        QStringList found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if ((w->isVisible() || w->findChild<MyStatusBar*>()) && !qobject_cast<CMainFrame*>(w) && !allowed.contains(w))
                found << QString::fromLatin1(w->metaObject()->className()) + " \"" + w->windowTitle() + "\"";
        return found.join(", ").toStdString();
    };
    std::string duringLogOn;
    bool helpShown = false;
    app->m_runLogin = [&](bool) {
        app->Settings().installFolder = BuiltInstallFolder();
        CLoginDlg dlg(app->Settings(), Profile::User());
        testutil::DriveDialog<CLoginDlg>("the log-on dialog", [&](CLoginDlg* shown) {
            for (QPushButton* b : shown->findChildren<QPushButton*>())
                if (b->text() == "&Help")
                    b->click();
            auto* view = qobject_cast<CHTMLView*>(app->HelpView());
            helpShown = view && view->isVisible() && view->parentWidget() == shown;
            QTest::qWait(50);
            duringLogOn = strays({shown, view});
            shown->WorkOfflineButton()->click();
        });
        return dlg.DoModal();
    };
    ASSERT_TRUE(app->InitInstance({}));
    EXPECT_TRUE(helpShown);
    EXPECT_EQ(duringLogOn, "");

    QTest::qWait(50);
    EXPECT_EQ(strays({}), "");
    // Back in its window in the main frame: the page above the window's status bar.
    auto* view = qobject_cast<CHTMLView*>(app->HelpView());
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->isWindow());
    EXPECT_TRUE(view->isVisible());
    QMdiSubWindow* home = nullptr;
    for (QWidget* w = view->parentWidget(); w && !home; w = w->parentWidget())
        home = qobject_cast<QMdiSubWindow*>(w);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->windowTitle(), QString::fromLatin1(CPryxApp::kHelpWindowTitle));
    auto* statusBar = home->findChild<MyStatusBar*>();
    ASSERT_NE(statusBar, nullptr);
    EXPECT_TRUE(statusBar->isVisible());
    EXPECT_EQ(statusBar->window(), view->window());
    // Made before the data dates were read, it shows them once it is back.
    auto* childFrame = qobject_cast<CChildFrame*>(home);
    ASSERT_NE(childFrame, nullptr);
    ASSERT_GT(app->Settings().weeklyDataDate, 0);
    EXPECT_EQ(childFrame->WeeklyBox()->text(), CQLChildFrame::FormatWeekly(app->Settings().weeklyDataDate));
    EXPECT_EQ(childFrame->PricesBox()->text(), CQLChildFrame::FormatPrices(app->Settings().intradayPricesDate));

    QPointer<CMainFrame> frame = app->MainFrame();
    ASSERT_NE(frame, nullptr);
    const std::map<QString, QAction*> items = apptest::MenuBarItems(frame);
    ASSERT_TRUE(items.count("&File/E&xit"));
    items.at("&File/E&xit")->trigger();
    EXPECT_TRUE(apptest::PumpUntil([&] { return frame.isNull(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(strays({}), "");
    EXPECT_EQ(scripted.Texts(), QStringList());
    apptest::CloseApp(app);
}

} // namespace

} // namespace help_pages_test

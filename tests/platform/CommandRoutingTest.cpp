/*
 * Numbered commands are sent to an MDI frame, and a shared log shows which target took each one:
 * view, document, child window, frame or application. The fixture builds the frame and a document
 * template; opening a document creates the first three targets, and until then only the frame and
 * the application can answer. The same setup shows the menu bar changing with the active window.
 * Separate tests cover the conversion of file filters and the order in which a closing child
 * window destroys its view and its document.
 */
#include "platform/ui/CDocTemplate.h"
#include "platform/ui/CMDIChildWnd.h"
#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/QtPrompts.h"
#include "resources/core/MenuData.h"

#include <QAction>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace command_routing_test {

namespace {

// Each target records which command reached it.
struct Log {
    // The handlers hold references to the log, so it must outlive the targets; the fixture
    // declares it first, and it is destroyed last.
    std::vector<std::string> hits;
};

class TestView : public QWidget, public CommandTarget {
public:
    explicit TestView(Log& log)
    {
        OnCommand(1, [&log] { log.hits.push_back("view"); });
    }
};

class TestDoc : public CDocument {
public:
    explicit TestDoc(Log& log)
    {
        OnCommand(1, [&log] { log.hits.push_back("doc"); });
        OnCommand(2, [&log] { log.hits.push_back("doc"); });
    }
};

class TestChild : public CMDIChildWnd {
public:
    explicit TestChild(Log& log)
    {
        OnCommand(2, [&log] { log.hits.push_back("child"); });
        OnCommand(3, [&log] { log.hits.push_back("child"); });
    }
};

class CommandRoutingTest : public ::testing::Test {
protected:
    Log log;
    CommandTarget app;
    std::unique_ptr<CMDIFrameWnd> frame;
    std::unique_ptr<CDocTemplate> docTemplate;

    void SetUp() override
    {
        // The frame is given menu 9001 and the template 9002, so the title in the menu bar tells
        // whose menu is shown.
        resources::SetMenu(9001, {MenuItem{0, "&Main", {MenuItem{3, "Three", {}, {}}, MenuItem{5, "Five", {}, {}}}, {}}});
        resources::SetMenu(9002, {MenuItem{0, "&Kind", {MenuItem{1, "One", {}, {}}}, {}}});
        frame = std::make_unique<CMDIFrameWnd>(9001);
        frame->SetAppTarget(&app);
        // Neighbours share a number, so the log proves their order: 1 is handled by view and
        // document, 2 by document and child, 3 by child and frame, 4 by frame and application.
        // Only the application handles 5.
        frame->OnCommand(3, [this] { log.hits.push_back("frame"); });
        frame->OnCommand(4, [this] { log.hits.push_back("frame"); });
        app.OnCommand(4, [this] { log.hits.push_back("app"); });
        app.OnCommand(5, [this] { log.hits.push_back("app"); });
        app.OnUpdate(5, [](CmdUI& ui) { ui.SetCheck(true); });
        docTemplate = std::make_unique<CDocTemplate>(
            9002, "\nKind\nKind\nKind Files (*.knd)\n.knd\nKind.Document\nKind", [this] { return std::make_unique<TestDoc>(log); },
            [this] { return new TestChild(log); }, [this](CDocument&) { return new TestView(log); });
        frame->show();
    }
    // Members would be destroyed in reverse order, the template before the frame. Resetting the
    // frame here lets it go while the template, the application target and the log still exist.
    void TearDown() override { frame.reset(); }
    QStringList MenuTitles() const
    {
        QStringList out;
        for (QAction* a : frame->menuBar()->actions())
            out << a->text();
        return out;
    }
};

TEST_F(CommandRoutingTest, CommandsGoToTheFirstTargetThatHandlesThem)
{
    ASSERT_NE(docTemplate->OpenDocumentFile(QString()), nullptr);
    // The menu changes once the new window is active, which may take some turns of the event loop.
    // The wait ends as soon as the title matches; 30 seconds is only the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return MenuTitles() == QStringList{"&Kind"}; }, 30000));
    for (int id : {1, 2, 3, 4, 5})
        EXPECT_TRUE(frame->ExecuteCommand(id)) << id;
    // One entry for each command: the first target that handles it ends the search, so "doc" is
    // not logged for 1, nor "child" for 2.
    EXPECT_EQ(log.hits, (std::vector<std::string>{"view", "doc", "child", "frame", "app"}));
    // Nobody handles 6: disabled, and executing it does nothing.
    EXPECT_FALSE(frame->UpdateCommand(6).enabled);
    EXPECT_FALSE(frame->ExecuteCommand(6));
    EXPECT_TRUE(frame->UpdateCommand(5).checked);
}

TEST_F(CommandRoutingTest, WithoutAWindowOnlyFrameAndApplicationAnswer)
{
    for (int id : {1, 2, 3, 4})
        frame->ExecuteCommand(id);
    // Commands 1 and 2 find no handler and log nothing. 3 and 4 both stop at the frame, although
    // the application handles 4 as well.
    EXPECT_EQ(log.hits, (std::vector<std::string>{"frame", "frame"}));
    EXPECT_FALSE(frame->UpdateCommand(1).enabled);
}

TEST_F(CommandRoutingTest, AWindowKindBringsItsOwnMenu)
{
    EXPECT_EQ(MenuTitles(), QStringList{"&Main"});
    CMDIChildWnd* child = docTemplate->OpenDocumentFile(QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return MenuTitles() == QStringList{"&Kind"}; }, 30000));
    EXPECT_EQ(MenuTitles(), QStringList{"&Kind"});
    EXPECT_EQ(child->windowTitle(), "Kind");
    child->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return MenuTitles() == QStringList{"&Main"}; }, 30000));
    EXPECT_EQ(MenuTitles(), QStringList{"&Main"});
}

TEST(QtPrompts, FiltersBecomeQtFilters)
{
    // A description that already names its pattern is not given it twice, and *.* becomes *, which
    // also matches names without a dot.
    EXPECT_EQ(prompts::QtFilter("Restore Files (*.mrw)|*.mrw|All Files (*.*)|*.*||"), "Restore Files (*.mrw);;All Files (*)");
    // Here the description lacks the patterns, so they are added in brackets, with the semicolon
    // turned into a blank.
    EXPECT_EQ(prompts::QtFilter("Text|*.txt;*.csv||"), "Text (*.txt *.csv)");
    EXPECT_EQ(prompts::QtFilter("Charts (*.cht)"), "Charts (*.cht)");
}

} // namespace

namespace {

struct ClosingDocument : CDocument {
    ~ClosingDocument() override { alive = false; }
    bool alive = true;
};

// A view that, like the portfolio view, uses its document while it is destroyed.
class ViewUsingItsDocument : public QWidget {
public:
    ViewUsingItsDocument(ClosingDocument& document, bool& sawAlive)
        : m_document(document)
        , m_sawAlive(sawAlive)
    {
    }
    // The result goes to the caller's variable because the view itself is gone when the test
    // looks.
    ~ViewUsingItsDocument() override { m_sawAlive = m_document.alive; }

private:
    ClosingDocument& m_document;
    bool& m_sawAlive;
};

} // namespace

TEST(ChildWindow, DestroyingTheWindowDeletesTheViewWhileTheDocumentLives)
{
    // Starts as false, so only a view destructor that ran and found the document alive can make it
    // true.
    bool sawAlive = false;
    auto* child = new CMDIChildWnd;
    auto document = std::make_unique<ClosingDocument>();
    // Taken before the pointer is moved: the arguments of Attach() may be evaluated in any order,
    // so *document must not be used among them.
    ClosingDocument& doc = *document;
    child->Attach(nullptr, std::move(document), new ViewUsingItsDocument(doc, sawAlive));
    delete child;
    EXPECT_TRUE(sawAlive);
}

} // namespace command_routing_test

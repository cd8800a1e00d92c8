// A filter file loaded and run from a company list window.
#include "appservices/core/PryxAppBase.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CompanyListServices.h"
#include "tests/common/ListWindowHost.h"
#include "screening/ui/ViewScreening.h"
#include "tests/common/TestUtil.h"
#include "tests/screening/ScreeningFixtures.h"
#include "tests/common/CompanyFixtures.h"
#include "tests/common/ScriptedPrompts.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace view_screening_test {

namespace {

// Runs three filter files through one window in turn: one that passes two companies, one that
// passes none, and a cancelled choice. The later two are checked against the state the first left
// behind, so their order matters.
TEST(ViewScreening, LoadsAFilterFileIntoTheCompanyList)
{
    CPryxAppBase app;
    QTemporaryDir dir;
    app.Settings().dataFolder = dir.path();
    app.Settings().filterFolder = dir.path();
    app.m_ShowMaximized = 0;
    // A name unlike the filter's, so that the checks below can tell that the run replaced it.
    ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));

    CompanyTable companies;
    struct Row {
        const char* ticker;
        int16_t rank;
        float beta;
    };
    // Against rank <= 2 and beta < 1, ABC (1, 0.8) and EFG (2, 0.95) pass. BCD fails on beta 1.3
    // alone and CDE on rank 3 alone, so each line is seen to work. DEF has beta 0.7 and rank
    // -9999, which a bare comparison would let through; the expected list leaves it out.
    for (const Row& r : {Row{"ABC", 1, 0.8f}, Row{"BCD", 2, 1.3f}, Row{"CDE", 3, 0.5f}, Row{"DEF", -9999, 0.7f},
                         Row{"EFG", 2, 0.95f}}) {
        CompanyRecord record = fixtures::Company(r.ticker, r.ticker, int32_t(companies.RecordCount() + 1));
        record.tevrantRank = r.rank;
        record.beta = r.beta;
        testutil::Append(companies, record);
    }
    // The table must be on disk before the window opens below, which is expected to start with
    // these five rows.
    ASSERT_TRUE(companies.SaveFile(QDir(dir.path()).filePath("static.kwd")));

    CriteriaTable lines;
    // Both lines use the default connector, ConnectAnd, so a company has to meet the two together.
    lines.criteria[0] = fixtures::Line(3, KindNumber, OpLessEqual, "2");
    lines.criteria[1] = fixtures::Line(8, KindNumber, OpLess, "1");
    lines.count = 2;
    const QString path = QDir(dir.path()).filePath("low beta.kwf");
    ASSERT_TRUE(FilterFile::Save(path, lines));

    ListWindowHost lists;
    CQLChildFrame* frame = lists.Open();
    ASSERT_NE(frame, nullptr);
    CQLView& view = *frame->view;
    ASSERT_EQ(view.VisibleCount(), 5);

    prompts::ScriptedPrompts prompts;
    // The answer is queued before the run, which takes it as the file chosen in its prompt.
    prompts.fileAnswers.push_back(path);
    const FilterFileRun run = ViewScreening::RunFilterFile(view);
    ASSERT_TRUE(run.loaded);
    EXPECT_EQ(prompts.fileRequests[0].caption, "Custom Filters");
    EXPECT_EQ(prompts.fileRequests[0].directory, dir.path());
    EXPECT_EQ(fixtures::VisibleTickers(view), (QStringList{"ABC", "EFG"}));
    EXPECT_EQ(view.model()->rowCount(), 2);
    EXPECT_EQ(frame->MessageText(), "2 Records");
    // The window now carries the loaded filter's name, not the previous screen's.
    EXPECT_EQ(run.filterName, "low beta");
    EXPECT_EQ(frame->windowTitle(), "low beta");
    EXPECT_EQ(ListServices().CurrentScreenName(), "low beta");
    EXPECT_EQ(view.criteriaCount, 2);
    // Asking twice for the same view must give the same object, not a new one each time.
    EXPECT_EQ(&ViewScreening::Of(view), &ViewScreening::Of(view));
    EXPECT_TRUE(prompts.asked.empty());

    // A filter that passes nothing says so and leaves the list as it was.
    lines.criteria[1] = fixtures::Line(8, KindNumber, OpGreater, "5");
    // Saved over the same path, so the file name is still "low beta". With betas of 1.3 at most,
    // no company exceeds 5.
    ASSERT_TRUE(FilterFile::Save(path, lines));
    prompts.fileAnswers.push_back(path);
    ViewScreening::RunFilterFile(view);
    EXPECT_EQ(prompts.LastText(),
              "No stocks passed your criteria\n\nTry relaxing some constraints. For more\ninfo refer to Help!");
    EXPECT_EQ(fixtures::VisibleTickers(view), (QStringList{"ABC", "EFG"}));
    EXPECT_EQ(frame->MessageText(), "2 Records");
    EXPECT_EQ(frame->windowTitle(), "low beta");

    // A cancelled chooser changes nothing either.
    ViewScreening::RunFilterFile(view);
    EXPECT_EQ(frame->windowTitle(), "low beta");
    EXPECT_EQ(fixtures::VisibleTickers(view), (QStringList{"ABC", "EFG"}));
    frame->close();
}

} // namespace

} // namespace view_screening_test

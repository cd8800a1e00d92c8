// The cases of a table that only root can set up run when root runs the tests, as CI does,
// and are left out, named, for another user: a table that left them out for root too would
// pass every run without holding them.
#include "tests/common/TestUtil.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace root_only_cases_test {

TEST(RootOnlyCases, RunForRootAndAreLeftOutNamedForAnotherUser)
{
    const bool root = ::geteuid() == 0;
    testutil::RootOnlyCases cases;
    EXPECT_FALSE(cases.Leave(false, "anyone's case"));
    EXPECT_EQ(cases.Leave(true, "a file of another user's"), !root);
    EXPECT_EQ(cases.Leave(true, "a mode root ignores"), !root);
    // What the table's test reports at its end, caught here rather than skipping this test.
    ::testing::TestPartResultArray reported;
    {
        const ::testing::ScopedFakeTestPartResultReporter catcher(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &reported);
        cases.ReportSkipped();
    }
    if (root) {
        EXPECT_EQ(reported.size(), 0) << "run by root, the table's test was reported skipped";
        return;
    }
    ASSERT_EQ(reported.size(), 1);
    const ::testing::TestPartResult& result = reported.GetTestPartResult(0);
    EXPECT_TRUE(result.skipped());
    EXPECT_NE(std::string(result.message()).find("these take root: a file of another user's; a mode root ignores"), std::string::npos)
        << result.message();
}

} // namespace root_only_cases_test

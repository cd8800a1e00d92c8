// The sample data carries every table the first report pages read, so a newcomer sees
// full pages, and the "not available" cases occur too.
#include "reports/core/BalanceSheetPage.h"
#include "reports/core/GeneralPage.h"

#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"
#include "companydb/core/CompanyTable.h"
#include "tests/common/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace sample_report_data_test {

TEST(SampleReportData, FirstPagesAreFullForMostCompanies)
{
    QTemporaryDir dir;
    const SampleMarket market(7, QDate(2024, 6, 14));
    SampleOutput out(dir.path());
    WriteCompanyTables(market, out);
    WriteReportTables(market, out);
    ASSERT_TRUE(out.Errors().isEmpty());

    prompts::ScriptedPrompts prompts;
    CompanyTable table;
    ASSERT_GT(table.LoadStaticFile(dir.path()).count, 100);
    int companies = 0, projections = 0, moves = 0, described = 0, fallback = 0, balances = 0, limited = 0;
    for (int i = 0; i < table.RecordCount(); ++i) {
        const CompanyRecord& r = table.Record(i);
        if (CompanyRecord::Text(r.domicileCode).startsWith('I'))
            continue;
        ++companies;
        generalpage::Input in;
        in.record = &r;
        in.dataFolder = dir.path();
        in.today = QDate(2024, 6, 14);
        const PageOutcome page = generalpage::Build(in);
        ASSERT_TRUE(page.messages.isEmpty());
        const QString html = page.page.Str();
        projections += html.contains("2027 - 29 PROJECTIONS");
        moves += html.contains(">Raised ") || html.contains(">Lowered ");
        described += html.contains("BUSINESS: ") && !html.contains(QStringLiteral("%1 BUSINESS").arg(r.id));
        fallback += html.contains(QStringLiteral("%1 BUSINESS").arg(r.id));
        limited += html.contains("<td>Performance</td>");
        balances += !balancepage::Build(r, dir.path()).page.Str().contains("BALANCE data is not available.");
    }
    ASSERT_GT(companies, 100);
    EXPECT_GT(projections, companies * 7 / 10);
    EXPECT_LT(projections, companies);
    EXPECT_GT(moves, companies / 2);
    EXPECT_GT(described, companies * 9 / 10);
    EXPECT_GT(fallback, 0);
    EXPECT_GT(limited, 0);
    EXPECT_GT(balances, companies * 9 / 10);
    EXPECT_LT(balances, companies);
}

} // namespace sample_report_data_test

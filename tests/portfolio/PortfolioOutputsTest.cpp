// The portfolio grid exported as tab-separated text.
#include "tests/common/ScriptedPrompts.h"
#include "portfolio/core/PortfolioGrid.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/PortfolioOutputs.h"
#include "tests/portfolio/PortfolioFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace portfolio_outputs_test {

using namespace portfolio;
using namespace portfolio::test;

TEST(PortfolioOutputsTest, ExportWritesTheGridAsDrawnWithTabsAndCrLf)
{
    QTemporaryDir dir;
    {
        // The fixture lives in a block of its own: the document below works from the saved files,
        // not from this model.
        PortfolioFixture fx;
        const int cash = fx.Cash(0);
        fx.RecordCash(cash, kDeposit, 100, 20000.0);
        const int p = fx.Holding("ZZZ");
        // Left raw, the TAB would add a column and the line break a row to the exported text.
        fx.Position(p).SetName(QStringLiteral("Zeta\tCorp\r\nInc"));
        // 100 shares at 22.345 cost 2,234.50 and are worth 1,000.00 at 10, a loss of 1,234.50,
        // which the grid draws in parentheses.
        fx.Record(p, Tx{kBuy, 30, 100, 22.345, 0.0});
        fx.Position(p).lastPrice = 10;
        ASSERT_TRUE(fx.model.SaveFiles(dir.path()).ok);
    }
    CPortDoc doc(dir.path());
    ASSERT_TRUE(doc.OnNewDocument());
    CPortView view(doc);
    const QByteArray text = portfolioout::ExportText(view);
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), view.GetRowCount() + 2) << "header, every row, and the end after the last CR LF";
    EXPECT_TRUE(lines.last().isEmpty());
    for (int i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].endsWith('\r')) << i;
        // One TAB fewer than columns on every line, so a stray one inside a cell would be noticed.
        EXPECT_EQ(lines[i].count('\t'), view.GetColCount() - 1) << i;
    }
    EXPECT_TRUE(lines[0].contains("Market Value"));
    EXPECT_TRUE(text.contains("(1,234.50)")) << "numbers as the grid draws them";
    EXPECT_TRUE(text.contains("Zeta\\tCorp Inc")) << "a TAB as \\t, a line break as a blank";

    prompts::ScriptedPrompts prompts;
    // The answers are used in order. The first has no extension and must become out.txt; the
    // second treats that file as a folder, so opening it has to fail.
    prompts.fileAnswers = {dir.filePath("out"), dir.filePath("out.txt/inside.txt")};
    ASSERT_TRUE(portfolioout::OnExport(view));
    QFile written(dir.filePath("out.txt"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), text);
    EXPECT_FALSE(portfolioout::OnExport(view));
    EXPECT_TRUE(prompts.LastText().startsWith("File " + QDir::toNativeSeparators(dir.filePath("out.txt/inside.txt")) + " could not be opened!\n"))
        << prompts.LastText().toStdString();
}

} // namespace portfolio_outputs_test

// The portfolio window's printing, menus, summary pictures, preference and holding pages.
#include "appservices/core/PryxAppBase.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/Jpeg.h"
#include "platform/core/Profile.h"
#include "platform/ui/GridPrinting.h"
#include "platform/ui/PageSetupDialog.h"
#include "portfolio/core/PortfolioAlerts.h"
#include "portfolio/core/PortfolioSummary.h"
#include "portfolio/ui/CMyTicker.h"
#include "portfolio/ui/CPPageAlertDetails.h"
#include "portfolio/ui/CPPageAlerts.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortForm.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/CPortfolioPreferences.h"
#include "portfolio/ui/IntervalBox.h"
#include "portfolio/ui/CPortfolioSummaryReportDlg.h"
#include "portfolio/ui/PortfolioOutputs.h"
#include "portfolio/ui/PortfolioSheets.h"
#include "portfolio/ui/PortfolioWindow.h"
#include "reports/ui/ReportBrowser.h"
#include "tests/common/GridTexts.h"
#include "tests/common/TestUtil.h"
#include "tests/portfolio/AlertMailTestSupport.h"
#include "tests/portfolio/PortfolioFixture.h"
#include "tools/server/SmtpSink.h"
#include "tests/common/ScriptedPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPageSetupDialog>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cstring>

namespace portfolio_pages_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

// Keeps the rows in the order shown, so comparing the result checks sorting as well as content.
QStringList Texts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Goes by the selection and not by the current row, since a list can have a current row with
// nothing selected. No selection gives an empty string.
QString Selected(const QListWidget* list)
{
    const auto items = list->selectedItems();
    return items.isEmpty() ? QString() : items.front()->text();
}

// The words of every page the window prints, as the File menu's command prints, to a PDF file
// at `path` made at `dpi` (0: the PDF writer's own resolution).
QStringList PrintedWords(CPortView& grid, const QString& path, int dpi = 0)
{
    // Supplies a PDF writer where the command would otherwise ask for a printer. The lambda refers
    // to this function's own arguments, so it must be taken out again before returning.
    gridprint::SetDeviceProvider([&](QWidget*, const QString&) -> std::unique_ptr<QPagedPaintDevice> {
        auto writer = std::make_unique<QPdfWriter>(path);
        if (dpi > 0)
            writer->setResolution(dpi);
        return writer;
    });
    EXPECT_TRUE(commands::Execute({&grid}, portfolioout::kCmdPrint));
    gridprint::SetDeviceProvider({});
    QPdfDocument printed;
    EXPECT_EQ(printed.load(path), QPdfDocument::Error::None);
    QStringList words;
    // Splitting at white space drops the trailing blanks that many cells carry and lets callers
    // count whole words: "116.0" is not found inside "116.05".
    for (int page = 0; page < printed.pageCount(); ++page)
        words << printed.getAllText(page).text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    return words;
}

// Opens the saved window fixture offline in a document, form and grid, with message boxes caught
// by `prompts`. A test that ends by checking that `asked` is empty shows that the user was told
// nothing.
class PortfolioPagesTest : public ::testing::Test {
protected:
    // The order counts. The user settings are moved to the temporary folder before anything can
    // read or write them, the portfolio files must exist before the document opens them, and the
    // form is built on the document.
    void SetUp() override
    {
        Profile::SetUserFile(dir.filePath("user.ini"));
        ASSERT_TRUE(SaveWindowFixture(dir.path()));
        InstallPortfolioWindows();
        // The online flag is global, so its value is kept for TearDown. At 0 the window fetches no
        // quotes, and commands that need them say so instead.
        online = g_bOnline;
        g_bOnline = 0;
        doc = std::make_unique<CPortDoc>(dir.path());
        ASSERT_TRUE(doc->OnNewDocument());
        form = std::make_unique<CPortForm>(*doc);
        // Borrowed from the form, and not to be deleted or used after the form is gone.
        view = form->View();
        portfolioout::Install(*view);
    }
    // The form goes first because it was built on the document and refers to it. The sheet runner
    // and the online flag are shared by the whole program and are put back for the next test.
    void TearDown() override
    {
        form.reset();
        doc.reset();
        CPortView::SetSheetRunner({});
        g_bOnline = online;
    }

    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPortDoc> doc;
    std::unique_ptr<CPortForm> form;
    CPortView* view = nullptr;
    int online = 0;
};

} // namespace

// Follows one page setup through its life: stored directly, used by Print, changed and kept
// through the dialog, changed and cancelled, then read back from a printed page and a preview.
TEST_F(PortfolioPagesTest, PrintsTheGridWithItsHeaderFooterAndKeptPageSetup)
{
    // The hour stays on the 24-hour clock although AM or PM follows it, so five past two in the
    // afternoon reads "14:05 PM". Day and hour are padded to two digits.
    EXPECT_EQ(portfolioout::PrintPage(QDateTime(QDate(2026, 12, 13), QTime(14, 5))).dateText, QString("Dec 13, 2026 14:05 PM"));
    EXPECT_EQ(portfolioout::PrintPage(QDateTime(QDate(2026, 1, 2), QTime(9, 7))).dateText, QString("Jan 02, 2026 09:07 AM"));

    // Page Setup's choice is kept under the portfolio's own section and used by Print.
    gridprint::PageSetup setup;
    setup.orientation = QPageLayout::Landscape;
    gridprint::SavePageSetup(portfolioout::kPageSetupSection, setup);
    const QString pdf = dir.filePath("portfolio.pdf");
    QStringList jobs;
    // Notes the title of each job it is asked for, so that the check below proves one print job
    // with the report's name.
    gridprint::SetDeviceProvider([&](QWidget*, const QString& title) -> std::unique_ptr<QPagedPaintDevice> {
        jobs << title;
        return std::make_unique<QPdfWriter>(pdf);
    });
    EXPECT_TRUE(commands::Execute({view}, portfolioout::kCmdPrint));
    gridprint::SetDeviceProvider({});
    EXPECT_EQ(jobs, QStringList{"Portfolio Report"});
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.startsWith("%PDF"));
    // A landscape page: the media box is wider than high.
    const qsizetype box = bytes.indexOf("/MediaBox");
    ASSERT_GE(box, 0);
    // Cuts out what stands between the brackets after /MediaBox: four numbers, of which the last
    // two are the upper right corner. With the lower left corner at 0 0 they are the page's width
    // and height.
    const QList<QByteArray> numbers = bytes.mid(box, 60).split('[').value(1).split(']').value(0).simplified().split(' ');
    ASSERT_EQ(numbers.size(), 4);
    EXPECT_GT(numbers[2].toDouble(), numbers[3].toDouble());

    // Cancelling the printer's choice prints nothing and says nothing.
    gridprint::SetDeviceProvider([](QWidget*, const QString&) { return std::unique_ptr<QPagedPaintDevice>(); });
    // A provider that returns no device is what a cancelled printer dialog looks like. The command
    // must report false without a message, because the user chose it.
    EXPECT_FALSE(portfolioout::OnFilePrint(*view));
    gridprint::SetDeviceProvider({});
    EXPECT_TRUE(prompts.asked.empty());

    // Page Setup through its dialog: OK keeps the choice and the header and footer cells,
    // Cancel keeps what was kept.
    testutil::DriveDialog<gridprint::PageSetupDialog>("the page setup", [](gridprint::PageSetupDialog* dlg) {
        // These steps run while the dialog is open: the command further down opens it and returns
        // after the last step has closed it. A step that leaves the dialog open would leave the
        // command waiting.
        EXPECT_EQ(dlg->windowTitle(), "Page Setup");
        EXPECT_TRUE(dlg->Landscape()->isChecked()) << "opens on what was kept";
        // The button is found by its label with the & removed, so the test does not depend on
        // which letter is the shortcut.
        for (QRadioButton* b : dlg->findChildren<QRadioButton*>())
            if (b->text().remove('&').contains("Portrait"))
                b->click();
        // The cells each printout fills itself cannot be typed in.
        EXPECT_FALSE(dlg->HeaderCell(0, 1)->isEnabled());
        // Row and column count from 0, in the same order as the stored header and footer arrays,
        // so cell (1, 1) typed here is header[1][1] when the setup is loaded.
        EXPECT_FALSE(dlg->HeaderCell(2, 1)->isEnabled());
        EXPECT_TRUE(dlg->HeaderCell(1, 1)->isEnabled());
        EXPECT_FALSE(dlg->FooterCell(4, 1)->isEnabled());
        EXPECT_TRUE(dlg->FooterCell(5, 1)->isEnabled());
        dlg->HeaderCell(0, 0)->setText("Family accounts");
        dlg->HeaderCell(1, 1)->setText("Prepared for the annual review");
        dlg->FooterCell(5, 2)->setText("Page cells kept");
        dlg->accept();
    });
    ASSERT_TRUE(commands::Execute({view}, portfolioout::kCmdPageSetup));
    // Read back from the settings and not from the dialog, so this shows what the next print will
    // use.
    gridprint::PageSetup kept = gridprint::LoadPageSetup(portfolioout::kPageSetupSection);
    EXPECT_EQ(kept.orientation, QPageLayout::Portrait);
    EXPECT_EQ(kept.header[0][0], "Family accounts");
    EXPECT_EQ(kept.header[1][1], "Prepared for the annual review");
    EXPECT_EQ(kept.footer[5][2], "Page cells kept");
    testutil::DriveDialog<gridprint::PageSetupDialog>("the page setup again", [](gridprint::PageSetupDialog* dlg) {
        EXPECT_EQ(dlg->HeaderCell(0, 0)->text(), "Family accounts");
        // Changes a button and a cell before cancelling, since either could be stored on its own
        // by mistake.
        dlg->Landscape()->click();
        dlg->HeaderCell(0, 0)->setText("not kept");
        dlg->reject();
    });
    ASSERT_TRUE(commands::Execute({view}, portfolioout::kCmdPageSetup));
    kept = gridprint::LoadPageSetup(portfolioout::kPageSetupSection);
    EXPECT_EQ(kept.orientation, QPageLayout::Portrait);
    EXPECT_EQ(kept.header[0][0], "Family accounts");

    // The kept cells print beside the report's own title, time and notice.
    const QString pdf2 = dir.filePath("portfolio-cells.pdf");
    gridprint::SetDeviceProvider([&](QWidget*, const QString&) -> std::unique_ptr<QPagedPaintDevice> {
        // Letter paper is set so that the layout does not depend on the default page size of the
        // machine.
        auto writer = std::make_unique<QPdfWriter>(pdf2);
        writer->setPageSize(QPageSize(QPageSize::Letter));
        return writer;
    });
    EXPECT_TRUE(commands::Execute({view}, portfolioout::kCmdPrint));
    gridprint::SetDeviceProvider({});
    QPdfDocument printed;
    ASSERT_EQ(printed.load(pdf2), QPdfDocument::Error::None);
    const QString text = printed.getAllText(0).text();
    for (const char* expected : {"Portfolio Report", "Family accounts", "Prepared for the annual review", "Page cells kept"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << " in " << text.toStdString();
    // Remains 0 if the preview fails to open, and the check after the command then fails.
    int pages = 0;
    testutil::DriveDialog<QPrintPreviewDialog>("the print preview", [&](QPrintPreviewDialog* dlg) {
        auto* preview = dlg->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(preview, nullptr);
        // The page count is read after an explicit update, so that it belongs to a preview that
        // has been laid out.
        preview->updatePreview();
        pages = preview->pageCount();
        dlg->reject();
    });
    ASSERT_TRUE(commands::Execute({view}, portfolioout::kCmdPrintPreview));
    EXPECT_GE(pages, 1);

    // The window's menus carry the output commands; Help stays last.
    const std::vector<MenuItem> menu = PortfolioMenu({MenuItem{0, "&File", {MenuItem{38021, "&Work Offline", {}, {}}}, {}},
                                                      MenuItem{0, "&Help", {}, {}}});
    // PortfolioMenu is given just a File and a Help menu. It must put the output commands ahead of
    // what File already held, and a Reports menu directly before Help.
    QStringList file0;
    for (const MenuItem& m : menu.front().items)
        file0 << m.text;
    for (const char* t : {"&Print", "Prin&t Preview", "P&age Setup", "Export..."})
        EXPECT_TRUE(file0.contains(QString::fromLatin1(t))) << t;
    EXPECT_LT(file0.indexOf("&Print"), file0.indexOf("&Work Offline"));
    EXPECT_EQ(menu.back().text, "&Help");
    // The last but one, which holds Help to the end however many menus are put in between.
    EXPECT_EQ(menu[menu.size() - 2].text, "&Reports");
    EXPECT_EQ(menu[menu.size() - 2].items.front().id, portfolioout::kCmdSummaryReport);
}

// Page Setup's margins are typed as every figure of the program is, whatever the desktop's
// form: "12,5" on a German desktop is refused naming the margin (a spin box took it as the
// desktop reads it), as is a margin beyond 0 to 100 millimetres; the dialog stays open on it
// and keeps nothing until OK takes every margin.
TEST_F(PortfolioPagesTest, PageSetupMarginsAreTypedAsEveryFigureIs)
{
    // `said` is the beginning of the expected refusal. The accepted rows include both ends of the
    // range, 0 and 100, and "1e1", which is 10; "7.25" is refused for its second decimal although
    // it lies within the range.
    const struct {
        const char* locale;
        const char* left;
        const char* bottom;
        const char* said;  // empty: kept
        double keptLeft, keptBottom;
    } cases[] = {
        {"de_DE", "12.5", "20", "", 12.5, 20},
        {"en_GB", "7.5", "1e1", "", 7.5, 10},
        {"en_GB", "7.25", "10", "Left margin: Please enter a number with no more than one decimal.", 0, 0},
        {"fr_FR", "0", "100", "", 0, 100},
        {"de_DE", "12,5", "20", "Left margin: \"12,5\" is not a number as this program reads numbers. Please type 12.5 for it", 0, 0},
        {"fr_FR", "10", "2,5", "Bottom margin: \"2,5\" is not a number as this program reads numbers. Please type 2.5 for it", 0, 0},
        {"en_US", "150", "20", "Left margin: Please enter a number between 0 and 100.", 0, 0},
        {"en_US", "10", "", "Bottom margin: Please enter a number.", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.left + " | " + c.bottom);
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        // Four different margins, in the order left, top, right, bottom. A case types just the
        // left and the bottom one, so 4 and 5 must come through untouched, and all four must after
        // a refusal.
        gridprint::PageSetup before;
        before.margins = QMarginsF(3, 4, 5, 6);
        gridprint::SavePageSetup(portfolioout::kPageSetupSection, before);
        prompts.asked.clear();
        testutil::DriveDialog<gridprint::PageSetupDialog>("the page setup", [&](gridprint::PageSetupDialog* dlg) {
            // Shown with one decimal. The numbers of the boxes follow the same order as the stored
            // margins, so 0 is the left one and 3 the bottom one.
            EXPECT_EQ(dlg->Margin(0)->text(), "3.0");
            dlg->Margin(0)->setText(QString::fromLatin1(c.left));
            dlg->Margin(3)->setText(QString::fromLatin1(c.bottom));
            QTest::mouseClick(dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            // An accepted entry has already closed the dialog, so there is nothing left to examine
            // or dismiss.
            if (!*c.said)
                return;
            // After a refusal the dialog must still be there with both texts exactly as typed, so
            // that the user can correct them. It is then cancelled here so that the command can
            // return.
            EXPECT_TRUE(dlg->isVisible());
            ASSERT_EQ(prompts.asked.size(), 1u);
            EXPECT_TRUE(prompts.LastText().startsWith(QString::fromLatin1(c.said))) << prompts.LastText().toStdString();
            EXPECT_EQ(dlg->Margin(0)->text(), c.left);
            EXPECT_EQ(dlg->Margin(3)->text(), c.bottom);
            dlg->reject();
        });
        ASSERT_TRUE(commands::Execute({view}, portfolioout::kCmdPageSetup));
        const gridprint::PageSetup kept = gridprint::LoadPageSetup(portfolioout::kPageSetupSection);
        EXPECT_EQ(kept.margins, *c.said ? before.margins : QMarginsF(c.keptLeft, 4, 5, c.keptBottom));
    }
}

// A user narrows the % Gain column to one decimal: 2 MSLA at 86.69 over a cost of 80.25 gain
// 116.0498... %, shown "116.05" wide and "116.0" narrowed, on the screen and on the printed
// page alike, as the gain itself rounds; its two-decimal text would give "116.1". The
// account's and the portfolio's total rows round their own percentages the same way. Money
// is the amount booked to the cent: a day's gain of 2 x 0.0225 shows "0.05" and then "0.1".
TEST_F(PortfolioPagesTest, ANarrowedGainPercentRoundsTheGainOnceOnScreenAndOnPaper)
{
    // Uses a portfolio of its own with a single holding, so that the account's and the portfolio's
    // totals have the same percentage as the holding and the printed figures can be counted.
    QTemporaryDir folder;
    {
        PortfolioFixture fx;
        const int msla = fx.Holding(QStringLiteral("MSLA"));
        fx.Position(msla).SetName(QStringLiteral("Msla Motors"));
        fx.Record(msla, Tx{kBuy, 30, 2, 40.125, 0.0});
        fx.Position(msla).lastPrice = 86.69;
        fx.Position(msla).change = 0.0225;
        ASSERT_TRUE(fx.model.SaveFiles(folder.path()).ok);
    }
    CPortDoc mslaDoc(folder.path());
    ASSERT_TRUE(mslaDoc.OnNewDocument());
    CPortForm mslaForm(mslaDoc);
    CPortView& grid = *mslaForm.View();
    portfolioout::Install(grid);
    // Grid rows count from 1, so 0 can mean that the row was not found.
    int holding = 0, total = 0;
    for (int row = 1; row <= grid.GetRowCount(); ++row) {
        if (grid.ComposeStyle(row, 1 + kColTicker).GetValue().trimmed() == "MSLA")
            holding = row;
        if (grid.ComposeStyle(row, 1 + kColCompany).GetValue() == "Total Account Value")
            total = row;
    }
    ASSERT_GT(holding, 0);
    ASSERT_GT(total, 0);
    const struct {
        int column;
        const char* wide;
        const char* narrowed;
    } cases[] = {{kColGainPercent, "116.05", "116.0"}, {kColToday, "0.05 ", "0.1 "}};
    for (const auto& c : cases) {
        const int col = 1 + c.column;
        ASSERT_EQ(grid.ComposeStyle(holding, col).GetValue(), c.wide);
        // Room for one decimal less in either row's font, on the screen (where the grid line
        // takes a pixel) and on paper.
        const QFontMetrics inHolding(grid.FontFor(grid.ComposeStyle(holding, col)));
        const QFontMetrics inTotal(grid.FontFor(grid.ComposeStyle(total, col)));
        // One trailing blank is allowed for in both rows, since a total's percentage carries it
        // and the holding's does not.
        const QString narrowed = QString::fromLatin1(c.narrowed).trimmed() + ' ';
        // Fits the wider of the two texts: 4 pixels are the cell's own margin and the fifth is the
        // grid line. A holding and a total may be drawn in different fonts, so both are measured.
        grid.SetColWidth(col, std::max(inHolding.horizontalAdvance(narrowed), inTotal.horizontalAdvance(narrowed)) + 5);
        // Makes sure that the wide text really does not fit. If it did, the cell would show it
        // whole and the test would prove nothing about rounding.
        ASSERT_GT(inHolding.horizontalAdvance(c.wide), grid.GetColWidth(col) - 4);
        ASSERT_GT(inTotal.horizontalAdvance(grid.ComposeStyle(total, col).GetValue()), grid.GetColWidth(col) - 4);
    }
    ASSERT_EQ(grid.ComposeStyle(total, 1 + kColGainPercent).GetValue(), "116.05 ");
    // The window has to be on the screen, since the checks below read the text a cell shows and
    // not the value behind it.
    mslaForm.resize(1100, 360);
    mslaForm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mslaForm));
    for (const auto& c : cases) {
        const int col = 1 + c.column;
        // The grid's own calls count rows and columns from 1 and the model's index from 0, hence
        // the two subtractions. A cell scrolled out of sight has no text to read.
        grid.scrollTo(grid.model()->index(holding - 1, col - 1));
        QApplication::processEvents();
        EXPECT_EQ(testutil::ShownCellText(grid, holding, col), c.narrowed);
        EXPECT_EQ(testutil::ShownCellText(grid, total, col).trimmed(), QString::fromLatin1(c.narrowed).trimmed());
    }

    // Prints with the narrowed widths still set, as a user would after dragging the columns.
    const QStringList words = PrintedWords(grid, dir.filePath("narrowed.pdf"));
    // The holding, its account and the portfolio.
    EXPECT_EQ(words.count("116.0"), 3) << words.join(' ').toStdString();
    EXPECT_EQ(words.count("0.1"), 3) << words.join(' ').toStdString();
    // These are the wrong ways to round: "116.1" rounds the two-decimal text again, "0.0" rounds
    // the unbooked 0.045, and "116.05" and "0.05" ignore the width.
    for (const char* unrounded : {"116.1", "116.05", "0.05", "0.0"})
        EXPECT_FALSE(words.contains(unrounded)) << unrounded << " in " << words.join(' ').toStdString();
    EXPECT_TRUE(prompts.asked.empty());
}

// The % Gain column narrowed a pixel short of a loss's "-16": the screen shows "#" for it and
// for the gains beside it, and every printed page shows in that column what the screen shows,
// on a printer of any resolution: not the one more figure a page with a pixel more room fits.
TEST_F(PortfolioPagesTest, ANarrowedGainPercentPrintsWhatTheScreenShows)
{
    QTemporaryDir folder;
    {
        // One gain and one loss. The second holding was bought at 50.00 and stands at 42.18, so it
        // has lost 7.82 / 50 = 15.64 %, which would be "-16" without decimals.
        PortfolioFixture fx;
        const int msla = fx.Holding(QStringLiteral("MSLA"));
        fx.Record(msla, Tx{kBuy, 30, 2, 40.125, 0.0});
        fx.Position(msla).lastPrice = 86.69;
        const int veii = fx.Holding(QStringLiteral("VEII"));
        fx.Record(veii, Tx{kBuy, 30, 1, 50.0, 0.0});
        fx.Position(veii).lastPrice = 42.18;
        ASSERT_TRUE(fx.model.SaveFiles(folder.path()).ok);
    }
    CPortDoc doc(folder.path());
    ASSERT_TRUE(doc.OnNewDocument());
    CPortForm form(doc);
    CPortView& grid = *form.View();
    portfolioout::Install(grid);
    const int col = 1 + kColGainPercent;
    int veii = 0;
    for (int row = 1; row <= grid.GetRowCount(); ++row)
        if (grid.ComposeStyle(row, 1 + kColTicker).GetValue().trimmed() == "VEII")
            veii = row;
    ASSERT_GT(veii, 0);
    ASSERT_EQ(grid.ComposeStyle(veii, col).GetValue().trimmed(), "-15.64");
    // The text plus 4 pixels. The grid line takes one more, so on the screen the column is a
    // single pixel too narrow, while a page that scaled the width carelessly might find the room.
    grid.SetColWidth(col, QFontMetrics(grid.FontFor(grid.ComposeStyle(veii, col))).horizontalAdvance("-16") + 4);
    form.resize(1100, 360);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    grid.scrollTo(grid.model()->index(veii - 1, col - 1));
    QApplication::processEvents();
    ASSERT_EQ(testutil::ShownCellText(grid, veii, col), "#");
    // Collected from the screen and not written down as expected texts, so paper is compared with
    // whatever the screen really shows in every row.
    std::map<QString, int> shown;  // each text the column shows, and in how many rows
    for (int row = 1; row <= grid.GetRowCount(); ++row)
        if (const QString text = testutil::ShownCellText(grid, row, col).trimmed(); !text.isEmpty())
            ++shown[text];

    // The column's width and the text's are rounded to the printer's own dots, so the pixel that
    // is missing may turn up at one resolution and not at another.
    for (int dpi : {300, 600, 1200}) {
        SCOPED_TRACE(testing::Message() << "printer at " << dpi << " dpi");
        const QStringList words = PrintedWords(grid, dir.filePath(QStringLiteral("narrowed%1.pdf").arg(dpi)), dpi);
        // The counts must agree as well as the texts: a row that fitted on paper but not on the
        // screen would leave one "#" too few.
        for (const auto& [text, rows] : shown)
            EXPECT_EQ(words.count(text), rows) << text.toStdString() << " in " << words.join(' ').toStdString();
        // What a page with slightly more room would print: the whole loss, the whole gain, or a
        // longer row of hashes.
        for (const char* wider : {"-16", "116", "##"})
            EXPECT_FALSE(words.contains(wider)) << wider << " in " << words.join(' ').toStdString();
    }
    EXPECT_TRUE(prompts.asked.empty());
}

// The Time of Last Sale narrowed to leave out its last character would show "15:35 P" or, a
// character less, "15:3", another minute: it shows hashes instead, on the screen and on every
// printed page; wide enough, whole.
TEST_F(PortfolioPagesTest, ATimeOfLastSaleTooWideForItsColumnShowsHashesOnScreenAndOnPaper)
{
    // The caption is checked against this column number below, so a change in the order of columns
    // fails there and not in some puzzling comparison.
    const int col = 1 + 41;  // Time of Last Sale
    QTemporaryDir folder;
    {
        PortfolioFixture fx;
        const int msla = fx.Holding(QStringLiteral("MSLA"));
        fx.Record(msla, Tx{kBuy, 30, 2, 40.125, 0.0});
        fx.Position(msla).lastPrice = 86.69;
        // An afternoon time whose last minute digit is not 0, so that cutting it off leaves a
        // different time that still looks valid.
        fx.Position(msla).lastSaleTime = MakeOle(OleFromDateTime(QDateTime(QDate(2024, 6, 14), QTime(15, 35))));
        ASSERT_TRUE(fx.model.SaveFiles(folder.path()).ok);
    }
    CPortDoc portDoc(folder.path());
    ASSERT_TRUE(portDoc.OnNewDocument());
    CPortForm portForm(portDoc);
    CPortView& grid = *portForm.View();
    portfolioout::Install(grid);
    ASSERT_EQ(PortfolioColumnCaption(col - 1), "Time of Last Sale");
    int holding = 0;
    for (int row = 1; row <= grid.GetRowCount(); ++row)
        if (grid.ComposeStyle(row, 1 + kColTicker).GetValue().trimmed() == "MSLA")
            holding = row;
    ASSERT_GT(holding, 0);
    const QString time = grid.ComposeStyle(holding, col).GetValue();
    ASSERT_EQ(time, "15:35 PM");
    const QFontMetrics metrics(grid.FontFor(grid.ComposeStyle(holding, col)));
    portForm.resize(1100, 360);
    portForm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&portForm));

    // Wide enough by the same 5 pixels as in the tests above, so the time must show whole.
    grid.SetColWidth(col, metrics.horizontalAdvance(time) + 5);
    grid.scrollTo(grid.model()->index(holding - 1, col - 1));
    QApplication::processEvents();
    EXPECT_EQ(testutil::ShownCellText(grid, holding, col), time);
    // The page's header shows the time of the print, which may be 15:35 too.
    QStringList words = PrintedWords(grid, dir.filePath("wide.pdf"));
    // The number of times 15:35 stands on the page when the column is wide enough: one for the
    // holding, and possibly one more in the header. It serves as the measure for the narrowed
    // prints.
    const qsizetype wide = words.count("15:35");
    EXPECT_GE(wide, 1) << words.join(' ').toStdString();

    // Of "15:35 PM", one character less leaves "15:35 P" and four less leave "15:3". The column is
    // made to fit each of these exactly, which is when a cut text would be most tempting to show.
    for (const QString& cut : {time.chopped(1), time.chopped(4)}) {
        SCOPED_TRACE(cut.toStdString());
        grid.SetColWidth(col, metrics.horizontalAdvance(cut) + 5);
        grid.scrollTo(grid.model()->index(holding - 1, col - 1));
        QApplication::processEvents();
        const QString shown = testutil::ShownCellText(grid, holding, col);
        EXPECT_FALSE(shown.isEmpty());
        // How many hashes there are is left open, since it depends on the font and the width; what
        // counts is that the cell shows nothing else.
        EXPECT_EQ(shown, QString(shown.size(), QLatin1Char('#')));
        words = PrintedWords(grid, dir.filePath("narrowed.pdf"));
        EXPECT_TRUE(words.contains(shown)) << words.join(' ').toStdString();
        // Exactly the holding's own time has gone from the page. One in the header stays, which is
        // why the expected number is one less and not zero.
        EXPECT_EQ(words.count("15:35"), wide - 1) << words.join(' ').toStdString();
        EXPECT_FALSE(words.contains("15:3")) << words.join(' ').toStdString();
    }
    EXPECT_TRUE(prompts.asked.empty());
}

// The columns that keep a float (and the dividend, a double shown with all its digits), each
// narrowed to one decimal less on the screen and on paper. Every holding's figure is a
// decimal the float is a hair below: ALFA's lies a half past the last place shown, so that
// its text rounds the decimal (3.145 shows 3.15, its float widened 3.14) and narrowed rounds
// it once (3.1, where 3.15 rounded again is 3.2); BRAV's lies a half at that place, so that
// narrowed it rounds the decimal (2.35 shows 2.4, its float widened 2.3). ROI is the return
// of four years at the percent given, kept as a fraction: narrowed it is still a percent.
TEST_F(PortfolioPagesTest, NarrowedFloatColumnsRoundTheDecimalTheirFloatStandsFor)
{
    // Column numbers as PortfolioColumnCaption counts them; in the grid each lies one further to
    // the right, hence the 1 + below.
    enum : int {
        kRoi = 17, kBid = 18, kAsk = 19, kEps = 22, kOpen = 23, kHigh = 24, kLow = 25, kClose = 26, kPe = 28,
        kVolatility = 30, kYearHigh = 31, kYearLow = 32, kYield = 33, kDividend = 35,
    };
    using P = PositionRecord;
    // One row for each column. The pointer to member lets the same loop fill every float field;
    // where it is null, the figure is set through the price or the dividend instead.
    const struct {
        int column;
        float P::*kept;    // null: the return and the dividend, given otherwise
        double figure[2];  // ALFA's, BRAV's
        const char* wide[2];
        const char* narrowed[2];
        std::vector<const char*> wrong;  // narrowed from the float widened, from the text, from another figure
    } cases[] = {
        {kRoi, nullptr, {21.145, 12.35}, {"21.15%", "12.35%"}, {"21.1%", "12.4%"}, {"21.2%", "12.3%", "0.2%", "0.1%"}},
        {kBid, &P::bid, {23.345, 23.65}, {"23.35 ", "23.65 "}, {"23.3 ", "23.7 "}, {"23.4", "23.6"}},
        {kAsk, &P::ask, {25.345, 25.65}, {"25.35 ", "25.65 "}, {"25.3 ", "25.7 "}, {"25.4", "25.6"}},
        {kEps, &P::earningsPerShare, {3.145, 2.35}, {"3.15 ", "2.35 "}, {"3.1 ", "2.4 "}, {"3.2", "2.3"}},
        {kOpen, &P::openPrice, {31.11245, 31.9975}, {"31.1125 ", "31.9975 "}, {"31.112 ", "31.998 "}, {"31.113", "31.997"}},
        {kHigh, &P::highPrice, {35.11245, 35.9965}, {"35.1125 ", "35.9965 "}, {"35.112 ", "35.997 "}, {"35.113", "35.996"}},
        {kLow, &P::lowPrice, {29.11245, 29.9975}, {"29.1125 ", "29.9975 "}, {"29.112 ", "29.998 "}, {"29.113", "29.997"}},
        {kClose, &P::closePrice, {33.11245, 33.9965}, {"33.1125 ", "33.9965 "}, {"33.112 ", "33.997 "}, {"33.113", "33.996"}},
        {kPe, &P::peRatio, {12.45, 18.5}, {"12.5 ", "18.5 "}, {"12 ", "19 "}, {}},
        {kVolatility, &P::volatility, {15.45, 26.5}, {"15.5", "26.5"}, {"15", "27"}, {}},
        {kYearHigh, &P::yearHigh, {39.11245, 39.9945}, {"39.1125 ", "39.9945 "}, {"39.112 ", "39.995 "}, {"39.113", "39.994"}},
        {kYearLow, &P::yearLow, {37.11245, 37.9965}, {"37.1125 ", "37.9965 "}, {"37.112 ", "37.997 "}, {"37.113", "37.996"}},
        {kYield, &P::yield, {4.145, 4.35}, {"4.15", "4.35"}, {"4.1", "4.4"}, {"4.2", "4.3"}},
        {kDividend, nullptr, {0.2175, 0.4125}, {"0.2175", "0.4125"}, {"0.218", "0.413"}, {"0.217", "0.412"}},
    };
    const char* const tickers[2] = {"ALFA", "BRAV"};
    QTemporaryDir folder;
    {
        PortfolioFixture fx;
        // Both holdings get their figures in all the columns, so a single saved portfolio and a
        // single print serve every case.
        for (int h = 0; h < 2; ++h) {
            const int p = fx.Holding(QString::fromLatin1(tickers[h]));
            fx.Record(p, Tx{kBuy, 1461, 100, 100.0, 0.0});  // four years of 365.25 days
            PositionRecord& pos = fx.Position(p);
            pos.SetName(QString::fromLatin1(tickers[h]) + " Mills");
            for (const auto& c : cases) {
                const double v = c.figure[h];
                // The return is not stored but follows from the price. With 100.00 paid four years
                // ago, a price of 100 x 1.21145^4 gives ALFA a yearly return of 21.145 %, and the
                // fourth root brings the percent back.
                if (c.kept)
                    pos.*c.kept = float(v);
                else if (c.column == kRoi)
                    pos.lastPrice = 100.0 * std::pow(1.0 + v / 100.0, 4.0);
                else
                    pos.dividend = v;
            }
        }
        ASSERT_TRUE(fx.model.SaveFiles(folder.path()).ok);
    }
    CPortDoc portDoc(folder.path());
    ASSERT_TRUE(portDoc.OnNewDocument());
    // Set before the form is built and followed by a refresh, so that the rows are worked out with
    // the fixed time. With the real time the four years would grow each day and the return would
    // shrink.
    portDoc.Model().SetClock([] { return kNow; });  // the return counts the days to now
    CPortForm portForm(portDoc);
    CPortView& grid = *portForm.View();
    portfolioout::Install(grid);
    grid.RefreshGrid();
    int rows[2] = {0, 0};
    for (int row = 1; row <= grid.GetRowCount(); ++row)
        for (int h = 0; h < 2; ++h)
            if (grid.ComposeStyle(row, 1 + kColTicker).GetValue().trimmed() == tickers[h])
                rows[h] = row;
    ASSERT_GT(rows[0], 0);
    ASSERT_GT(rows[1], 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(PortfolioColumnCaption(c.column).toStdString());
        const int col = 1 + c.column;
        // Wide enough for both holdings' narrowed texts and no wider, since a single column width
        // must make each of them lose exactly one decimal.
        int room = 0;
        for (int h = 0; h < 2; ++h) {
            EXPECT_EQ(grid.ComposeStyle(rows[h], col).GetValue().toStdString(), c.wide[h]) << tickers[h];
            const QFontMetrics metrics(grid.FontFor(grid.ComposeStyle(rows[h], col)));
            room = std::max(room, metrics.horizontalAdvance(QString::fromLatin1(c.narrowed[h]).trimmed() + ' ') + 5);
        }
        grid.SetColWidth(col, room);
        // Without this, a font in which the wide text still fits would let the rounding checks
        // pass or fail for the wrong reason.
        for (int h = 0; h < 2; ++h)
            ASSERT_GT(QFontMetrics(grid.FontFor(grid.ComposeStyle(rows[h], col))).horizontalAdvance(c.wide[h]),
                      grid.GetColWidth(col) - 4)
                << tickers[h] << ": the column is narrowed";
    }
    portForm.resize(1100, 360);
    portForm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&portForm));
    for (const auto& c : cases) {
        SCOPED_TRACE(PortfolioColumnCaption(c.column).toStdString());
        const int col = 1 + c.column;
        // The columns reach beyond the window's width, so each is scrolled into sight before its
        // cells are read.
        grid.scrollTo(grid.model()->index(rows[0] - 1, col - 1));
        QApplication::processEvents();
        for (int h = 0; h < 2; ++h)
            EXPECT_EQ(testutil::ShownCellText(grid, rows[h], col).toStdString(), c.narrowed[h]) << tickers[h];
    }

    const QStringList words = PrintedWords(grid, dir.filePath("floats.pdf"));
    // The 28 narrowed figures all differ from one another, which is what allows each to be counted
    // as exactly one word on the page. A new row in the table needs figures that occur nowhere
    // else in it.
    for (const auto& c : cases) {
        SCOPED_TRACE(PortfolioColumnCaption(c.column).toStdString());
        for (const char* narrowed : c.narrowed)
            EXPECT_EQ(words.count(QString::fromLatin1(narrowed).trimmed()), 1) << narrowed << " in " << words.join(' ').toStdString();
        // Words left by a rounding error in some other column would be caught here too, because
        // the whole page is searched and not one column.
        for (const char* wrong : c.wrong)
            EXPECT_FALSE(words.contains(wrong)) << wrong << " in " << words.join(' ').toStdString();
    }
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(PortfolioPagesTest, SummaryReportWritesEachAccountsOwnPies)
{
    PortfolioModel& model = doc->Model();
    // Gives each investment the same value, so the pies have slices to draw whatever prices the
    // fixture was saved with. Cash keeps its balance.
    for (PositionRecord& p : model.Positions())
        if (!p.IsCash())
            p.marketValue = 1000.0;
    const QString temp = dir.filePath("temp");
    ASSERT_TRUE(QDir().mkpath(temp));
    QString path;
    // The page and its pictures go to the given folder, and the path of the page comes back
    // through the last argument.
    ASSERT_TRUE(WriteSummaryReport(model, temp, QDateTime::currentDateTime(), &path));
    QFile page(path);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    EXPECT_TRUE(html.contains("src=\"asset.jpg\"")) << "the first account keeps the plain names";
    EXPECT_TRUE(html.contains("src=\"safety2.jpg\"")) << "the second account has pictures of its own";
    // The first account's pictures have plain names and the second's end in 2. Loading them as
    // images proves that they were written completely, which a look at the file names would not.
    for (const char* name : {"asset.jpg", "time.jpg", "perf.jpg", "tech.jpg", "safety.jpg", "asset2.jpg", "safety2.jpg"}) {
        QImage image;
        ASSERT_TRUE(image.load(QDir(temp).filePath(QString::fromLatin1(name)))) << name;
        EXPECT_EQ(image.size(), QSize(200, 200)) << name;
    }
    EXPECT_TRUE(QFile::exists(QDir(temp).filePath("1x1.gif")));
    // The two accounts hold different things, so their allocation pies differ.
    QImage first(QDir(temp).filePath("asset.jpg")), second(QDir(temp).filePath("asset2.jpg"));
    // Were the second account's pictures drawn from the first one's holdings, the files would
    // exist and have the right size but be identical.
    EXPECT_NE(first, second);
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(PortfolioPagesTest, SummaryReportCommandShowsThePageInItsOwnModalDialog)
{
    // The folder's name contains a blank, so the page's address has to survive being turned from a
    // path into a URL.
    const QString temp = dir.filePath("report temp");
    ASSERT_TRUE(QDir().mkpath(temp));
    // The program's settings outlive the test, so the folder is put back right after the command,
    // before the checks.
    const QString keptTemp = theApp().Settings().tempFolder;
    theApp().Settings().tempFolder = temp;
    QString title, url, text;
    bool modal = false;
    testutil::DriveDialog<CPortfolioSummaryReportDlg>("summary report", [&](CPortfolioSummaryReportDlg* dlg) {
        title = dlg->windowTitle();
        modal = dlg->isModal();
        ReportBrowser* browser = dlg->Browser();
        ASSERT_NE(browser, nullptr);
        QSignalSpy loaded(browser, &QWebEngineView::loadFinished);
        if (browser->url().isEmpty() || loaded.wait(30000)) {
            url = browser->url().toString();
            // The page's text arrives later through the callback, so the test has to wait for it
            // with the event loop running. `text` lives outside the dialog's steps and is examined
            // after the dialog has closed.
            browser->page()->toPlainText([&](const QString& t) { text = t; });
            ASSERT_TRUE(QTest::qWaitFor([&] { return !text.isEmpty(); }, 10000)) << "the page's text never came";
        }
        EXPECT_EQ(browser->geometry(), dlg->rect()) << "the browser fills the dialog";
        // The page's tables fit the window as it opens: nothing to scroll sideways.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !browser->page()->contentsSize().isEmpty(); }, 10000)) << "the page was never laid out";
        // Compared after the layout has a size, because an empty page would fit in any window.
        EXPECT_LE(browser->page()->contentsSize().width(), browser->width()) << browser->page()->contentsSize().width();
        dlg->reject();
    });
    // The dialog is modal, so the command returns once the steps above have dismissed it; what
    // they noted down is checked from here on.
    EXPECT_TRUE(commands::Execute({view}, CPortView::kCmdSummaryReport));
    theApp().Settings().tempFolder = keptTemp;
    EXPECT_EQ(title, "Portfolio Summary Report");
    EXPECT_TRUE(modal);
    EXPECT_EQ(url, QUrl::fromLocalFile(QDir(temp).filePath("portfolio.html")).toString());
    EXPECT_TRUE(text.contains("MARROWBY PORTFOLIO REVIEW")) << text.toStdString();
    EXPECT_TRUE(text.contains("Account: Retirement")) << text.toStdString();
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(PortfolioPagesTest, PreferencesTickerListsAddRemoveAndTheTenSymbolLimit)
{
    CPortfolioPreferences sheet(Profile::User());
    // The first list is what the ticker shows already and the second what the portfolio holds. The
    // second has a duplicate and a symbol from the first, and both must be left out of the choice.
    sheet.SetTickerLists({"IBM"}, {"ZZZ", "ACME", "IBM", "ACME", "BETA"});
    EXPECT_EQ(Texts(sheet.Available()), (QStringList{"ACME", "BETA", "ZZZ"})) << "sorted, each once, none already on the ticker";
    EXPECT_EQ(Selected(sheet.Available()), "ACME");
    QStringList pushed;
    int changes = 0;
    // The sheet reports each change through this callback with the complete list, so the window
    // can follow without waiting for OK.
    sheet.tickerChanged = [&](const QStringList& now) {
        pushed = now;
        ++changes;
    };
    sheet.Available()->setCurrentRow(1);  // BETA
    sheet.AddButton()->click();
    sheet.Tabs()->setCurrentIndex(2);
    sheet.show();
    QApplication::processEvents();
    // The picture goes to the folder named by PRYX_BINARY_DIR or, when that is not set, to the
    // system's temporary folder.
    EXPECT_TRUE(sheet.grab().save(QDir(qEnvironmentVariable("PRYX_BINARY_DIR", QDir::tempPath())).filePath("portfolio-ticker-page.png")));
    // The list box sorts its entries, while the ticker itself keeps them in the order they were
    // added; hence "BETA, IBM" here and "IBM, BETA" in the next line.
    EXPECT_EQ(Texts(sheet.OnTicker()), (QStringList{"BETA", "IBM"}));
    EXPECT_EQ(pushed, (QStringList{"IBM", "BETA"})) << "the window's ticker changes at once";
    EXPECT_EQ(Selected(sheet.Available()), "ACME") << "the entry above the one taken";
    // Adds without choosing a row first, so it relies on the selection that the previous Add left
    // behind.
    sheet.AddButton()->click();  // ACME, the first
    EXPECT_EQ(Selected(sheet.Available()), "ZZZ") << "taken from the top: the new first";
    sheet.OnTicker()->setCurrentRow(0);  // ACME
    sheet.RemoveButton()->click();
    // The symbol goes back to its sorted place, and nothing is left selected in that list.
    EXPECT_EQ(Texts(sheet.Available()), (QStringList{"ACME", "ZZZ"}));
    EXPECT_TRUE(sheet.Available()->selectedItems().isEmpty());
    EXPECT_EQ(sheet.TickerSymbols(), (QStringList{"IBM", "BETA"}));

    // Ten symbols fill the ticker; Add then changes nothing until one goes.
    QStringList many;
    for (int i = 0; i < 12; ++i)
        many << QString("T%1").arg(i, 2, 10, QLatin1Char('0'));
    sheet.SetTickerLists({}, many);
    // Twelve clicks on twelve symbols. Each Add selects a next entry, so the clicks need no choice
    // in between; the last two meet a full ticker and must leave both lists alone, which gives 10
    // and 2.
    for (int i = 0; i < 12; ++i)
        sheet.AddButton()->click();
    EXPECT_EQ(sheet.TickerSymbols().size(), 10);
    EXPECT_EQ(sheet.Available()->count(), 2);
    // Taking one off makes room, so the next Add works again and the count returns to ten, not
    // eleven.
    sheet.RemoveButton()->click();
    EXPECT_EQ(sheet.TickerSymbols().size(), 9);
    sheet.AddButton()->click();
    EXPECT_EQ(sheet.TickerSymbols().size(), 10);

    // Clears the ticker in one step: the callback gets an empty list and all twelve symbols return
    // to the choice.
    sheet.RemoveAllButton()->click();
    EXPECT_TRUE(pushed.isEmpty());
    EXPECT_EQ(sheet.OnTicker()->count(), 0);
    EXPECT_EQ(sheet.Available()->count(), 12);
    // Each button follows the list it takes from, so the two that remove are off and Add is on.
    EXPECT_FALSE(sheet.RemoveButton()->isEnabled());
    EXPECT_FALSE(sheet.RemoveAllButton()->isEnabled());
    EXPECT_TRUE(sheet.AddButton()->isEnabled());
}

TEST_F(PortfolioPagesTest, PreferencesFromTheWindowReachTheGridStatusBarAndTicker)
{
    // Written before the command, because the sheet reads its settings as it opens. The ticker has
    // to be on at first for switching it off to show.
    Profile::User().WriteInt("Portfolio", "ShowTicker", 1);
    testutil::DriveDialog<CPortfolioPreferences>("preferences", [](CPortfolioPreferences* sheet) {
        EXPECT_EQ(Texts(sheet->Available()), (QStringList{"ACME", "IBM", "ZZZ"}));
        sheet->Available()->setCurrentRow(1);
        sheet->AddButton()->click();
        sheet->ShowTicker()->setChecked(false);
        // Panes count from 0 and their settings from 1, so pane 1 is stored as StatusBar2. The
        // check follows while the sheet is still open, with a default of 2 that a missing write
        // would return.
        sheet->Pane(1)->setCurrentIndex(1);  // S & P 500, stored at once
        EXPECT_EQ(Profile::User().GetInt("Portfolio", "StatusBar2", 2), 1);
        sheet->SubTotals()->setChecked(false);
        sheet->accept();
    });
    ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdPreferences));
    // The window must take over each choice from the sheet: the symbol in the ticker, the hidden
    // ticker bar, the grid without subtotals and the index for the status bar.
    EXPECT_EQ(view->TickerData().symbols, QStringList{"IBM"});
    EXPECT_TRUE(view->TickerData().text.contains("IBM"));
    EXPECT_TRUE(form->Ticker()->isHidden());
    EXPECT_FALSE(view->Grid().subTotals);
    EXPECT_TRUE(view->IndexSymbols().contains("$SPX"));
    // Offline, the panes' new quotes cannot come: the window says so.
    EXPECT_EQ(prompts.LastText(), QString("You must be connected to the internet and working online to update your prices."));

    // Cancel keeps what was stored at once (the pane) and the ticker's new symbols.
    testutil::DriveDialog<CPortfolioPreferences>("preferences again", [](CPortfolioPreferences* sheet) {
        EXPECT_EQ(Texts(sheet->OnTicker()), QStringList{"IBM"});
        sheet->OnTicker()->setCurrentRow(0);
        // The removal reaches the window at once through the ticker's callback, so Cancel has
        // nothing left to undo.
        sheet->RemoveButton()->click();
        sheet->Pane(3)->setCurrentIndex(0);
        sheet->reject();
    });
    ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdPreferences));
    // An empty ticker shows an invitation to add a symbol in place of quotes.
    EXPECT_TRUE(view->TickerData().symbols.isEmpty());
    EXPECT_EQ(view->TickerData().text, " < To Add a Ticker - Right Mouse Click >");
    // Pane 3 is stored as StatusBar4; the default of 5 differs from the stored 0, so a write that
    // did not happen would be noticed.
    EXPECT_EQ(Profile::User().GetInt("Portfolio", "StatusBar4", 5), 0);
}

TEST_F(PortfolioPagesTest, PreferencesTakeAnyPositiveIntervalAndEveryOkQuotesTheStatusBar)
{
    Profile::User().WriteInt("Portfolio", "ShowStatusBar", 1);
    Profile::User().WriteInt("Portfolio", "StatusBar1", 3);  // AMEX, written before the sheet opens
    testutil::DriveDialog<CPortfolioPreferences>("preferences", [](CPortfolioPreferences* sheet) {
        IntervalBox* box = sheet->Interval();
        // Periods beyond the arrows' range can be typed, such as 90 or 600, but 0 is not a period.
        // After a refusal value() still gives the figure before it, here 1.
        const struct {
            const char* typed;
            int value; // 0: refused, the last period kept
        } cases[] = {{"90", 90}, {"1", 1}, {"0", 0}, {"600", 600}};
        for (const auto& c : cases) {
            const int before = box->value();
            box->findChild<QLineEdit*>()->selectAll();
            QTest::keyClicks(box, c.typed);
            // Take reads what was typed and says whether it is a valid period; value() changes
            // just when it is.
            EXPECT_EQ(box->Take(), c.value != 0) << c.typed;
            EXPECT_EQ(box->value(), c.value ? c.value : before) << c.typed;
        }
        // The arrows step within 5 to 60.
        box->setValue(60);
        // At either end of the arrows' range a further step does nothing. A typed period may lie
        // outside that range, so the arrows' limits are not those of the box.
        box->stepBy(1);
        EXPECT_EQ(box->value(), 60);
        box->setValue(5);
        box->stepBy(-1);
        EXPECT_EQ(box->value(), 5);
        box->setValue(90);
        sheet->accept();  // nothing on the Status Bar page was touched
    });
    // Forgets earlier messages, so that the offline notice checked below must come from this run
    // of the command.
    prompts.asked.clear();
    ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdPreferences));
    // 90 went in through setValue and comes out of the settings, so OK does not squeeze a period
    // into the arrows' 5 to 60.
    EXPECT_EQ(Profile::User().GetInt("Portfolio", "Interval", 5), 90);
    EXPECT_TRUE(view->IndexSymbols().contains("$XAX")) << "the captions were set again";
    EXPECT_EQ(prompts.LastText(), QString("You must be connected to the internet and working online to update your prices."));
}

// The update interval typed on a German or French desktop as "1.000" is refused with the sheet
// kept open, not taken as 1000 minutes nor as the 1 the box showed before the "."; "1,000" is a
// thousand minutes everywhere but where the desktop reads it as 1, and there it is refused too.
// The box is left as a user leaves it: Enter, or a click on OK or Apply that takes the focus.
TEST_F(PortfolioPagesTest, AnIntervalTheDesktopReadsOtherwiseIsRefused)
{
    // `said` is the beginning of the message, and 0 in `stored` goes with each refusal. The same
    // "1,000" is 1000 in the American case and refused in the German one, where the comma marks
    // decimals and the text could mean either number.
    const struct {
        const char* locale;
        const char* typed;
        const char* said; // empty: taken
        int stored;
    } cases[] = {
        {"en_US", "1,000", "", 1000},
        {"en_GB", "45", "", 45},
        {"de_DE", "30", "", 30},
        {"de_DE", "1.000", "Update every: \"1.000\" is not a number as this program reads numbers. Please type 1000", 0},
        {"de_DE", "1,000", "Update every: \"1,000\" could mean 1000 or 1.", 0},
        {"fr_FR", "1.000", "Update every: \"1.000\" is not a number as this program reads numbers. Please type 1000", 0},
        {"en_US", "1.5", "Update every: Please enter an integer.", 0},
        // Every keystroke is kept: "1e3" is a thousand minutes (not 13), "-3" no 3 minutes.
        {"en_US", "1e3", "", 1000},
        {"de_DE", "1e3", "", 1000},
        {"en_GB", "-3", "Update every: Please enter an integer between 1 and 35791.", 0},
        {"fr_FR", "-3", "Update every: Please enter an integer between 1 and 35791.", 0},
        {"de_DE", "2.5E-2", "Update every: Please enter an integer.", 0},
    };
    // The ways a user can finish an entry. Each could read the box at a different moment, so every
    // text is tried with all four.
    enum class Finish { Enter, Ok, Apply, LeaveThenOk };
    for (const auto& c : cases)
        for (const Finish finish : {Finish::Enter, Finish::Ok, Finish::Apply, Finish::LeaveThenOk}) {
            testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
            SCOPED_TRACE(std::string(c.locale) + " " + c.typed + " finished by " + std::to_string(int(finish)));
            // A period that no case types, so a refused entry is recognised by 20 still being
            // stored.
            Profile::User().WriteInt("Portfolio", "Interval", 20);
            prompts.asked.clear();
            testutil::DriveDialog<CPortfolioPreferences>("preferences", [&](CPortfolioPreferences* sheet) {
                IntervalBox* box = sheet->Interval();
                QLineEdit* edit = box->findChild<QLineEdit*>();
                box->setFocus();
                edit->selectAll();
                QTest::keyClicks(box, c.typed);
                // The box must accept every keystroke: if it swallowed the "e" of "1e3", the user
                // would have typed 13 without being told.
                EXPECT_EQ(edit->text(), c.typed);
                auto* buttons = sheet->findChild<QDialogButtonBox*>();
                if (finish == Finish::LeaveThenOk) {
                    // Leaving the box (Tab to the next field) shows what was typed until OK reads it.
                    QTest::keyClick(box, Qt::Key_Tab);
                    EXPECT_FALSE(box->hasFocus());
                    EXPECT_EQ(edit->text().toStdString(), c.typed);
                    // Going to another page and back must not tidy the text either, since a
                    // refused entry that was rewritten could no longer be recognised.
                    sheet->Tabs()->setCurrentIndex(1);
                    sheet->Tabs()->setCurrentIndex(0);
                    EXPECT_EQ(edit->text().toStdString(), c.typed);
                }
                // Enter goes through the box itself, while OK and Apply are clicked with the
                // mouse, which takes the focus from the box first.
                if (finish == Finish::Enter)
                    QTest::keyClick(box, Qt::Key_Return);
                else
                    QTest::mouseClick(buttons->button(finish == Finish::Apply ? QDialogButtonBox::Apply : QDialogButtonBox::Ok), Qt::LeftButton);
                if (!*c.said) {
                    // Apply stores the period but leaves the sheet open, so it has to be closed
                    // here. Cancelling afterwards does not take back what was applied, as the
                    // stored value shows.
                    if (finish == Finish::Apply)
                        sheet->reject();
                    return;
                }
                ASSERT_FALSE(prompts.asked.empty());
                // Looks at the first message, because that is the one the typed text itself
                // caused.
                EXPECT_TRUE(prompts.asked.front().text.startsWith(QString::fromLatin1(c.said))) << prompts.asked.front().text.toStdString();
                EXPECT_TRUE(sheet->isVisible());
                // The refused text stays in the box for the user to correct. The sheet is then
                // cancelled so that the command returns.
                EXPECT_EQ(edit->text(), c.typed);
                sheet->reject();
            });
            ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdPreferences));
            EXPECT_EQ(Profile::User().GetInt("Portfolio", "Interval", 5), *c.said ? 20 : c.stored);
        }
}

// The update period's box on the laid-out page shows whole what it takes and what is typed
// into it, in every locale: its largest period as a figure and with the locale's grouping, and
// texts it refuses ("1.000", "2,5", "-3"); the page around it is not cut either.
TEST_F(PortfolioPagesTest, TheIntervalBoxShowsItsLongestTextWhole)
{
    // The locale changes the grouping sign and so the width of the longest text, which is why each
    // one lays the sheet out anew.
    for (const char* name : {"en_US", "en_GB", "de_DE", "fr_FR"}) {
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(name))};
        SCOPED_TRACE(name);
        testutil::DriveDialog<CPortfolioPreferences>("preferences", [](CPortfolioPreferences* sheet) {
            sheet->UpdateEvery()->setChecked(true);
            IntervalBox* box = sheet->Interval();
            QLineEdit* edit = box->findChild<QLineEdit*>();
            const QFontMetrics metrics(edit->font());
            // Holds the largest period plain and grouped, texts that will be refused, and two of
            // exactly twelve characters, the most that the box takes.
            const QStringList typed = {"5",     "60",   QString::number(box->maximum()), QLocale().toString(box->maximum()),
                                       "1.000", "2,5",  "-3", "1e3", "35,791", "35.791", "-35791",
                                       "0000035791", "000000035791", "-00035,791.0"};
            for (const QString& text : typed) {
                box->setFocus();
                edit->selectAll();
                // The French grouping's narrow space is no key of a test keyboard.
                if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; }))
                    QTest::keyClicks(edit, text);
                else
                    edit->insert(text);
                // Stops here when a key was swallowed, as the widths measured below would then
                // belong to another text.
                ASSERT_EQ(edit->text(), text);
                // The line edit scrolls its text only when it does not fit: with the cursor at
                // its end, the end is as far from the start as the whole text is wide.
                edit->end(false);
                // A line edit works out its scrolling when it paints, so it is painted after each
                // cursor move; without that the position read next could still be the old one.
                edit->grab();
                const int atEnd = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
                edit->home(false);
                edit->grab();
                const int atHome = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
                // If the text had been scrolled, the distance between its two ends would come out
                // shorter than its width. One pixel is allowed for rounding.
                EXPECT_GE(atEnd - atHome, metrics.horizontalAdvance(text) - 1)
                    << text.toStdString() << " in a box of " << edit->width() << " px";
                // The cursor behind the last character must lie inside the box as well, or the end
                // of the text would be cut at the edge.
                EXPECT_LT(atEnd, edit->width()) << text.toStdString();
            }
            // A key past the longest text the box shows whole is refused, the text left as it was.
            box->setFocus();
            edit->selectAll();
            // Thirteen characters, one more than the box takes. The last 0 must be refused,
            // leaving the first twelve.
            QTest::keyClicks(edit, QStringLiteral("0000000357910"));
            EXPECT_EQ(edit->text(), "000000035791");
            // Nothing else on the page is narrower than it needs.
            for (QWidget* w : sheet->Tabs()->currentWidget()->findChildren<QWidget*>()) {
                // The box's own line edit is left out, as its texts were measured above. A widget
                // narrower than its smallest sensible size would have its label or contents cut.
                if (w->isVisible() && w != edit) {
                    EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->metaObject()->className();
                }
            }
            sheet->reject();
        });
        ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdPreferences));
    }
}

// Edits made on the sheet's pages must reach the model on OK, survive saving and opening, and
// leave no trace on Cancel.
TEST_F(PortfolioPagesTest, AlertDetailsAndCommentsPagesOfTheHoldingSheets)
{
    view->SelectRow(2);  // IBM of the Brokerage
    const int position = view->SelPosition();
    ASSERT_GE(position, 0);
    // A reference into the model's own list, read again after the sheet has closed. It holds as
    // long as the test adds or removes no position in between.
    PositionRecord& ibm = doc->Model().Positions()[size_t(position)];
    ibm.highLimit = 120.0;
    testutil::DriveDialog<CPortfolioSheet>("investment details", [](CPortfolioSheet* sheet) {
        ASSERT_EQ(sheet->Tabs()->count(), 4);
        EXPECT_EQ(sheet->Tabs()->tabText(2), "Alert Details");
        EXPECT_EQ(sheet->Tabs()->tabText(3), "Comments");
        // The cast gives null when the tab holds a page of another class, so the order of the tabs
        // is checked along with their titles.
        auto* alerts = qobject_cast<CPPageAlertDetails*>(sheet->Tabs()->widget(2));
        auto* comments = qobject_cast<CPPageComments*>(sheet->Tabs()->widget(3));
        ASSERT_TRUE(alerts && comments);
        sheet->Tabs()->setCurrentIndex(2);
        EXPECT_EQ(alerts->HighLimit()->text(), "120.00");
        alerts->Switch(kAlertLimits)->setChecked(true);
        // Typed but not yet stored: the model takes the value on OK, which the checks after the
        // command rely on.
        alerts->MoveDollars()->setText("2.50");
        // Leaving the page and coming back keeps what was typed.
        sheet->Tabs()->setCurrentIndex(1);
        sheet->Tabs()->setCurrentIndex(2);
        EXPECT_TRUE(alerts->Switch(kAlertLimits)->isChecked());
        comments->Notes()->setPlainText("Buy more, on dips, maybe");
        // More than 300 characters, to run into the page's limit: the text is cut to kMaxNotes.
        // The short note is set again afterwards, so that what OK stores is known.
        comments->Notes()->setPlainText(QString(300, QLatin1Char('x')) + "Buy more, on dips, maybe");
        EXPECT_EQ(comments->Notes()->toPlainText().size(), CPPageComments::kMaxNotes);
        comments->Notes()->setPlainText("Buy more, on dips, maybe");
        sheet->accept();
    });
    ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdInvestmentDetails));
    EXPECT_EQ(ibm.alertFlags[kAlertLimits], 1);
    EXPECT_FLOAT_EQ(ibm.moveDollars, 2.5f);
    EXPECT_EQ(ibm.Notes(), "Buy more  on dips  maybe") << "each comma becomes a blank; the length stays";

    // The note survives saving and opening the portfolio again.
    ASSERT_TRUE(doc->Model().SaveFiles(dir.path()).ok);
    // A second document on the same folder reads just what was saved and shares nothing with the
    // model in memory.
    CPortDoc again(dir.path());
    ASSERT_TRUE(again.OnNewDocument());
    bool found = false;
    // The holding is found by its id, because its place in the list need not be the same after
    // reading.
    for (const PositionRecord& p : again.Model().Positions())
        if (p.positionId == ibm.positionId) {
            found = true;
            EXPECT_EQ(p.Notes(), "Buy more  on dips  maybe");
            EXPECT_EQ(p.alertFlags[kAlertLimits], 1);
        }
    EXPECT_TRUE(found);

    // The cash holding's sheet ends with its Comments page too; Cancel changes nothing.
    view->SelectRow(1);
    // Goes down the rows until one is a cash row, so the test does not depend on where the cash
    // holding is listed. The check after the loop fails if there was none.
    for (int row = 1; row <= view->GetRowCount(); ++row) {
        view->SelectRow(row);
        if (view->SelRowKind() == ROWKIND_CASH)
            break;
    }
    ASSERT_EQ(view->SelRowKind(), ROWKIND_CASH);
    testutil::DriveDialog<CPortfolioSheet>("cash details", [](CPortfolioSheet* sheet) {
        // Cash has just two pages, so Comments is at index 1 here and not at 3.
        ASSERT_EQ(sheet->Tabs()->count(), 2);
        auto* comments = qobject_cast<CPPageComments*>(sheet->Tabs()->widget(1));
        ASSERT_NE(comments, nullptr);
        comments->Notes()->setPlainText("not kept");
        sheet->reject();
    });
    ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdInvestmentDetails));
    // The selection still stands on the cash row, so this reads the holding whose sheet was
    // cancelled.
    EXPECT_TRUE(doc->Model().Positions()[size_t(view->SelPosition())].Notes().isEmpty());
}

// The limits are shown on this page but cannot be edited here; the tooltip names the Summary page.
// The boxes can still take the focus, so their text can be reached from the keyboard.
TEST_F(PortfolioPagesTest, AlertDetailsShowTheLimitsAsReadOnlyTextReachedByTheirShortcuts)
{
    view->SelectRow(2);  // IBM of the Brokerage
    doc->Model().Positions()[size_t(view->SelPosition())].highLimit = 120.0;
    testutil::DriveDialog<CPortfolioSheet>("investment details", [](CPortfolioSheet* sheet) {
        sheet->Tabs()->setCurrentIndex(2);
        auto* page = qobject_cast<CPPageAlertDetails*>(sheet->Tabs()->widget(2));
        ASSERT_NE(page, nullptr);
        // Shortcuts reach the active window, so the sheet must be active before any key is sent.
        sheet->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
        const struct {
            const char* label;
            Qt::Key key;
            QLineEdit* box;
        } cases[] = {{"&High Limit:", Qt::Key_H, page->HighLimit()}, {"&Low Limit:", Qt::Key_L, page->LowLimit()}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.label);
            // Searched by the exact text including the &, since a label without it would have no
            // shortcut.
            QLabel* label = nullptr;
            for (QLabel* l : page->findChildren<QLabel*>())
                if (l->text() == QLatin1String(c.label))
                    label = l;
            ASSERT_NE(label, nullptr);
            // A label's & works as a shortcut when the label has a buddy, and the key then moves
            // the focus to that widget. Without one, the & would be drawn as a character.
            EXPECT_EQ(label->buddy(), c.box) << "the & marks a shortcut, not a letter";
            EXPECT_TRUE(c.box->isReadOnly());
            EXPECT_FALSE(c.box->hasFrame()) << "not drawn as a box to type in";
            // With the page's own background and no frame, the box looks like plain text.
            EXPECT_EQ(c.box->palette().color(QPalette::Base), page->palette().color(QPalette::Window));
            EXPECT_TRUE(c.box->toolTip().contains("Summary page"));
            // Puts the focus on another control first, so that finding it in the box afterwards
            // can be due to the shortcut alone.
            page->Switch(kAlertNews)->setFocus();
            QTest::keyClick(sheet, c.key, Qt::AltModifier);
            EXPECT_EQ(QApplication::focusWidget(), c.box);
        }
        EXPECT_EQ(page->HighLimit()->text(), "120.00");
        sheet->reject();
    });
    ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdInvestmentDetails));
}

// An account still at its prompt texts shows the stored defaults; one that has been set up shows
// its own values. Changes go into the account as they are made, but into the stored defaults just
// when Apply is called on a page that was changed.
TEST_F(PortfolioPagesTest, AlertSetupPageOfAnAccountAndOfThePreferences)
{
    Profile& user = Profile::User();
    user.WriteInt("Portfolio", "Default", 1);
    user.WriteInt("Portfolio", "Service", 4);
    user.WriteString("Portfolio", "Pin", "5551234");
    // Every text field set here holds a prompt, which is how a new account is told from one that
    // has been filled in.
    AccountRecord fresh;
    std::strcpy(fresh.pagerPin, "<Enter PIN Here>");
    std::strcpy(fresh.emailAddress, "<Enter Email address here>");
    std::strcpy(fresh.pagerConfirmation, "<Enter Email address here>");
    std::strcpy(fresh.emailGreeting, "<Enter up to a 50 character greeting here>");
    ASSERT_TRUE(CPPageAlerts::NotYetSetUp(fresh));
    {
        // The block ends the page without Apply, so looking at the defaults must not store
        // anything.
        CPPageAlerts page(user, &fresh);
        EXPECT_EQ(page.Pin()->text(), "5551234") << "a new account shows the stored defaults";
        EXPECT_EQ(page.Carrier()->currentText(), "Verizon Wireless");
    }
    // The same prompt texts, but one field has been filled in. That is enough for the account to
    // count as set up, so its own PIN prompt is shown and not the stored PIN.
    AccountRecord own = fresh;
    own.pagerCarrier = -1;
    std::strcpy(own.pagerFrom, "me");
    ASSERT_FALSE(CPPageAlerts::NotYetSetUp(own));
    {
        CPPageAlerts page(user, &own);
        // -1 selects nothing in the box, which then shows its placeholder text.
        EXPECT_EQ(page.Carrier()->currentIndex(), -1);
        EXPECT_EQ(page.Carrier()->placeholderText(), "<Select Service>");
        EXPECT_EQ(page.Pin()->text(), "<Enter PIN Here>");
        page.Pin()->setText("8005550000");
        EXPECT_STREQ(own.pagerPin, "8005550000") << "the account takes a change at once";
        page.EmailEnable()->setChecked(true);
        EXPECT_EQ(own.emailAlerts, 1);
        // No Apply (a cancelled sheet): the stored PIN stays.
    }
    // The typed PIN has reached the account but not the settings, because Apply was not called.
    EXPECT_EQ(user.GetString("Portfolio", "Pin", QString()), "5551234");
    // A copy of the whole record, compared byte by byte below, so that a change to any field is
    // noticed and not just to the ones this test names.
    const AccountRecord shown = own;
    {
        CPPageAlerts page(user, &own);
        page.Apply();
    }
    EXPECT_EQ(user.GetString("Portfolio", "Pin", QString()), "5551234") << "a page nobody changed keeps the defaults";
    EXPECT_EQ(std::memcmp(&own, &shown, sizeof own), 0) << "and its account";
    {
        CPPageAlerts page(user, &own);
        // One changed field is enough: Apply then stores the whole page, including the PIN typed
        // in the earlier block and the carrier that is still not chosen.
        page.Confirmation()->setText("ann@example.com");
        page.Apply();
    }
    EXPECT_EQ(user.GetInt("Portfolio", "Service", 0), -1) << "no carrier chosen";
    EXPECT_EQ(user.GetString("Portfolio", "Pin", QString()), "8005550000");

    // The Preferences sheet's page: OK without changes keeps every stored value.
    const portfolio::PortfolioPreferences before = portfolio::PortfolioPreferences::Read(user);
    {
        CPortfolioPreferences sheet(user);
        sheet.accept();
    }
    const portfolio::PortfolioPreferences after = portfolio::PortfolioPreferences::Read(user);
    EXPECT_EQ(after.pin, before.pin);
    EXPECT_EQ(after.service, before.service);
    EXPECT_EQ(after.greeting, before.greeting);
    EXPECT_EQ(after.useAsDefault, before.useAsDefault);
    EXPECT_EQ(after.email, before.email);

    // The Account Details sheet carries the page over the current account.
    view->SelectRow(1);
    testutil::DriveDialog<CPortfolioSheet>("account details", [](CPortfolioSheet* sheet) {
        ASSERT_EQ(sheet->Tabs()->count(), 2);
        EXPECT_EQ(sheet->Tabs()->tabText(1), "Alert Setup");
        auto* page = qobject_cast<CPPageAlerts*>(sheet->Tabs()->widget(1));
        ASSERT_NE(page, nullptr);
        // The page writes into the account at once, so Cancel has something to undo: the sheet
        // must put the old address back.
        page->Address()->setText("owner@example.com");
        sheet->reject();
    });
    // A copy of the characters, taken before the sheet opens; a pointer into the account would
    // change along with it.
    const QByteArray address = doc->Model().Accounts()[size_t(view->SelAccount())].emailAddress;
    ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdAccountDetails));
    EXPECT_EQ(doc->Model().Accounts()[size_t(view->SelAccount())].emailAddress, address) << "Cancel puts the account back";
    // The same edit again, now with OK, so that the difference in the result is due to how the
    // sheet was closed.
    testutil::DriveDialog<CPortfolioSheet>("account details", [](CPortfolioSheet* sheet) {
        auto* page = qobject_cast<CPPageAlerts*>(sheet->Tabs()->widget(1));
        ASSERT_NE(page, nullptr);
        page->Address()->setText("owner@example.com");
        sheet->accept();
    });
    ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdAccountDetails));
    EXPECT_STREQ(doc->Model().Accounts()[size_t(view->SelAccount())].emailAddress, "owner@example.com");
}

// "Preview" on the Alert Setup page of Portfolio > Preferences shows a sample alert as the
// channels switched on would deliver it, and why one that is on would deliver nothing
// (the same reasons that stop a real alert: no mail server, no paging server); it sends and
// keeps nothing.
TEST_F(PortfolioPagesTest, AlertSetupPreviewShowsHowAnAlertWouldArrive)
{
    // Stored so that the end of the test can tell that previewing with other PINs did not replace
    // it.
    Profile& user = Profile::User();
    user.WriteString("Portfolio", "Pin", "8005550000");
    const char* const mail = "smtp.example.net";
    const char* const paging = "http://127.0.0.1:1";
    // `says` lists texts that must occur in the preview, not the whole of it. Each refusal has one
    // fault: no server, an address still at its prompt, an empty address, no carrier, a PIN of the
    // wrong length or no paging server. Carriers are given by their place in the box, -1 for none.
    const struct Case {
        bool onScreen, email;
        const char* address;
        bool pager;
        int carrier;
        const char* pin;
        const char* mailServer;   // [Mail] Server
        const char* pagerServer;  // [Pager] Server<carrier>
        QStringList says;
    } cases[] = {
        {false, false, "ann@example.com", false, 2, "5551234", "", "",
         {"On screen: off.", "By e-mail: off.", "By pager or phone: off."}},
        {true, true, "ann@example.com", false, -1, "", mail, "",
         {"On screen: in an \"Alert Notification\" window.",
          "By e-mail to ann@example.com, subject \"Marrowby Portfolio Alert\":\nHello Ann\n\nThe following alert(s) have been "
          "issued for your portfolio:\n\nSample Company has reached it's target price of $25.000 on "}},
        {true, true, "ann@example.com", false, -1, "", "", "",
         {"By e-mail: nothing is sent; no mail server is set up (File > Preferences..., Mail page)."}},
        {true, true, "<Enter Email address here>", false, -1, "", mail, "",
         {"By e-mail: nothing is sent; \"<Enter Email address here>\" is not a usable e-mail address."}},
        {true, true, "", false, -1, "", mail, "", {"By e-mail: nothing is sent; there is no e-mail address to send to."}},
        {true, false, "", true, -1, "5551234", "", paging, {"By pager or phone: nothing is sent. No service provider is chosen."}},
        {true, false, "", true, 0, "12345", "", paging, {"By pager or phone: nothing is sent. An AT&T Wireless PIN has ten digits."}},
        {true, false, "", true, 4, "5551234567", "", "",
         {"By pager or phone: nothing is sent. No paging server is set for Verizon Wireless (Server4 in the Pager section of the settings)."}},
        {true, false, "", true, 2, "5551234", "", paging,
         {"By pager or phone to 5551234 through Nextel, from Ann:\nSample Company has reached it's target price of $25.000"}},
    };
    testutil::DriveDialog<CPortfolioPreferences>("preferences", [&](CPortfolioPreferences* sheet) {
        auto* page = sheet->findChild<CPPageAlerts*>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->PreviewButton()->text(), "Preview");
        // The greeting and sender are set once for all the cases and turn up in the e-mail and
        // pager texts.
        page->Greeting()->setPlainText("Hello Ann");
        page->From()->setText("Ann");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.says.join(" / ").toStdString());
            // Both server settings are written anew for each case, also when empty, so a server
            // from an earlier case cannot hide the message that it is missing.
            user.WriteString("Mail", "Server", c.mailServer);
            user.WriteString("Pager", QStringLiteral("Server%1").arg(c.carrier), c.pagerServer);
            page->OnScreen()->setChecked(c.onScreen);
            page->EmailEnable()->setChecked(c.email);
            page->Address()->setText(c.address);
            page->PagerEnable()->setChecked(c.pager);
            page->Carrier()->setCurrentIndex(c.carrier);
            page->Pin()->setText(c.pin);
            // The count before the click, to show that a preview opens one message and not one for
            // each channel.
            const size_t asked = prompts.asked.size();
            QTest::mouseClick(page->PreviewButton(), Qt::LeftButton);
            ASSERT_EQ(prompts.asked.size(), asked + 1);
            EXPECT_EQ(prompts.asked.back().caption, "Alert Preview");
            for (const QString& said : c.says)
                EXPECT_TRUE(prompts.LastText().contains(said)) << prompts.LastText().toStdString();
        }
        sheet->reject();
    });
    ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdPreferences));
    EXPECT_EQ(user.GetString("Portfolio", "Pin"), "8005550000");
    // The greeting typed on the page was not stored: there is no such entry, so the default passed
    // here comes back.
    EXPECT_EQ(user.GetString("Portfolio", "Greeting", "none"), "none");
}

// The address shown on the page came from the stored defaults and not from the account. Switching
// e-mail on and pressing OK must make it the account's own, or the alert would have nowhere to go.
TEST_F(PortfolioPagesTest, AnAccountMailsItsAlertsToTheAddressItsAlertSetupShowed)
{
    // The account never had an address; its Alert Setup page shows the stored default.
    Profile& user = Profile::User();
    user.WriteString("Portfolio", "Address", "owner@example.com");
    // On-screen alerts are off, so that the alert goes out by mail without opening a window.
    user.WriteInt("Portfolio", "OnScreenAlerts", 0);
    // A small mail server inside the test, which keeps what it receives. It must be running before
    // the delivery is told its port.
    pryxserver::SmtpSink sink;
    ASSERT_TRUE(sink.Start());
    view->SelectRow(1);
    const int accountIndex = view->SelAccount();
    ASSERT_GE(accountIndex, 0);
    AccountRecord& account = doc->Model().Accounts()[size_t(accountIndex)];
    // Makes sure that the account starts without an address; otherwise the one found later could
    // have been there all along.
    ASSERT_STREQ(account.emailAddress, "");
    testutil::DriveDialog<CPortfolioSheet>("account details", [](CPortfolioSheet* sheet) {
        auto* page = qobject_cast<CPPageAlerts*>(sheet->Tabs()->widget(1));
        ASSERT_NE(page, nullptr);
        sheet->Tabs()->setCurrentWidget(page);
        EXPECT_EQ(page->Address()->text(), "owner@example.com");
        // Clicks the box and OK as a user would, and deliberately leaves the address alone.
        page->EmailEnable()->click();
        sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    ASSERT_TRUE(commands::Execute({view}, CPortView::kCmdAccountDetails));
    EXPECT_EQ(account.emailAlerts, 1);
    EXPECT_STREQ(account.emailAddress, "owner@example.com") << "the address shown is the account's";

    // A holding of the account moves more than 0.5 %: the alert is mailed to that address.
    PositionRecord* moved = nullptr;
    // Takes the account's first holding. Changing just one is what makes the single mail expected
    // below.
    for (PositionRecord& p : doc->Model().Positions())
        if (p.accountId == account.id && !moved)
            moved = &p;
    ASSERT_NE(moved, nullptr);
    // The holding has moved 1.0 % against a limit of 0.5 %, so the condition is met and the mail
    // quotes the limit as 0.50%.
    moved->alertFlags[kAlertMovePercent] = 1;
    moved->movePercent = 0.5;
    moved->changePercent = 1.0;
    PortfolioAlertDelivery& delivery = PortfolioAlertDelivery::Of(*view);
    MailThrough(delivery, QStringLiteral("127.0.0.1"), sink.Port());
    delivery.CheckAlerts();
    // Mail goes out while the event loop runs, so the sink must not be read before the delivery
    // has finished.
    WaitUntilSent(delivery);
    const auto mails = sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    // Compared as a list, so a second recipient would fail too. The angle brackets belong to the
    // address as the mail protocol passes it.
    EXPECT_EQ(mails[0].to, QStringList{"<owner@example.com>"});
    EXPECT_TRUE(mails[0].data.contains("has moved up more than 0.50%")) << mails[0].data.constData();
    EXPECT_TRUE(prompts.asked.empty());

    // The Preferences sheet's Alert Setup page reads as an account's own, with no other text.
    CPortfolioPreferences sheet(user);
    const CPPageAlerts* defaults = sheet.findChild<CPPageAlerts*>();
    ASSERT_NE(defaults, nullptr);
    portfolio::AccountRecord ownAccount{};
    CPPageAlerts own(user, &ownAccount);
    // Gathers just the labels. Both pages are of the same class, but one stands for the defaults
    // and one for an account, and their wording must not differ.
    const auto texts = [](const QWidget& page) {
        QStringList out;
        for (const QLabel* label : page.findChildren<QLabel*>())
            out << label->text();
        return out;
    };
    EXPECT_EQ(texts(*defaults), texts(own));
}

} // namespace portfolio_pages_test

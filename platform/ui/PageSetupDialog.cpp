/*
 * Edits a page setup in three tabs and gives back the result as a new PageSetup. The constructor
 * fills the fields and keeps their pointers in arrays; accept checks the margins, and Setup reads
 * the same arrays by index, so filling and reading must use the same order. RunPageSetupWithCells
 * ties this together: it loads a section's settings, runs the dialog and saves only after OK.
 */
#include "platform/ui/PageSetupDialog.h"

#include "platform/ui/CPropertySheet.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace gridprint {

namespace {
// One tab of cell lines: a row per line, the left, centre and right text side by side.
template <size_t N>
QWidget* CellPage(const char* lineName, const std::array<LineCells, N>& cells, const std::vector<int>& fixed,
                  std::array<std::array<QLineEdit*, 3>, N>& edits)
{
    // Made without a parent; the tab widget takes ownership when the page is added.
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    const char* const columns[] = {"Left", "Centre", "Right"};
    // Row 0 holds the headings and column 0 the line names, so cell [line][c] sits at row line +
    // 1, column c + 1.
    for (int c = 0; c < 3; ++c)
        grid->addWidget(new QLabel(QString::fromLatin1(columns[c])), 0, c + 1, Qt::AlignHCenter);
    for (size_t line = 0; line < N; ++line) {
        grid->addWidget(new QLabel(QStringLiteral("%1 %2:").arg(QLatin1String(lineName)).arg(line + 1)), int(line) + 1, 0);
        for (size_t c = 0; c < 3; ++c) {
            auto* edit = new QLineEdit(cells[line][c]);
            // `fixed` counts lines from 1 and locks only the centre cell: {2} disables
            // cells[1][1]. The disabled edit keeps its text, so Setup returns it unchanged.
            if (c == 1 && std::find(fixed.begin(), fixed.end(), int(line) + 1) != fixed.end()) {
                edit->setEnabled(false);
                edit->setToolTip(QStringLiteral("Written by each printout."));
            }
            edits[line][c] = edit;
            grid->addWidget(edit, int(line) + 1, int(c) + 1);
        }
    }
    // The empty row below the last line takes the spare height and keeps the lines together at the
    // top.
    grid->setRowStretch(int(N) + 1, 1);
    return page;
}
} // namespace

PageSetupDialog::PageSetupDialog(const PageSetup& setup, std::vector<int> fixedHeader, std::vector<int> fixedFooter,
                                 QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Page Setup"));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs);

    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    auto* orientation = new QGroupBox(QStringLiteral("Orientation"));
    auto* ol = new QVBoxLayout(orientation);
    // Radio buttons with the same parent exclude each other, so Setup needs to ask only the
    // landscape one.
    m_portrait = new QRadioButton(QStringLiteral("&Portrait"));
    m_landscape = new QRadioButton(QStringLiteral("&Landscape"));
    ol->addWidget(m_portrait);
    ol->addWidget(m_landscape);
    (setup.orientation == QPageLayout::Landscape ? m_landscape : m_portrait)->setChecked(true);
    pageLayout->addWidget(orientation);
    auto* margins = new QGroupBox(QStringLiteral("Margins (millimetres)"));
    auto* ml = new QFormLayout(margins);
    // Left, top, right, bottom is the order of QMarginsF's constructor, and Setup passes
    // m_margins[0] to [3] in that order. The three arrays here must agree with it. The shortcut
    // letters differ from each other and from those of the orientation buttons.
    const char* const names[] = {"L&eft:", "&Top:", "&Right:", "&Bottom:"};
    const char* const fields[] = {"Left margin", "Top margin", "Right margin", "Bottom margin"};
    const double values[] = {setup.margins.left(), setup.margins.top(), setup.margins.right(), setup.margins.bottom()};
    // Typed like every other figure of the program, whatever the desktop's form.
    for (int i = 0; i < 4; ++i) {
        auto* edit = new QLineEdit;
        edit->setAccessibleName(QString::fromLatin1(fields[i]));
        ShowFigure(edit, values[i], 1);
        m_margins[size_t(i)] = edit;
        // addRow makes the edit the buddy of its label, which is what lets the label's shortcut
        // letter reach it.
        ml->addRow(QString::fromLatin1(names[i]), edit);
    }
    pageLayout->addWidget(margins);
    pageLayout->addStretch(1);
    m_tabs->addTab(page, QStringLiteral("Page"));
    m_tabs->addTab(CellPage("Line", setup.header, fixedHeader, m_header), QStringLiteral("Header"));
    m_tabs->addTab(CellPage("Line", setup.footer, fixedFooter, m_footer), QStringLiteral("Footer"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void PageSetupDialog::accept()
{
    // A margin that is no number, or beyond 0 to 100 millimetres, keeps the dialog open on it;
    // so does one finer than the tenth of a millimetre the settings keep, rather than being
    // kept as another.
    for (QLineEdit* margin : m_margins) {
        // Used for checking only; Setup reads the margins from the edits again.
        double v = 0.0;
        // Brings the Page tab to the front first, so that a refused margin is in view even if OK
        // was pressed on another tab.
        m_tabs->setCurrentIndex(0);
        if (!TakeDouble(margin, 0.0, 100.0, &v))
            return;
        const QString digits = typednumber::Show(v);
        // Counts the point and what follows it in the shown form of the number: "12.5" gives 4 - 2
        // = 2 and passes, "12.25" gives 5 - 2 = 3 and is refused. A whole number has no point and
        // skips the test.
        if (digits.contains(QLatin1Char('.')) && digits.size() - digits.indexOf(QLatin1Char('.')) > 2) {
            RefuseEntry(margin, QStringLiteral("Please enter a number with no more than one decimal."));
            return;
        }
    }
    QDialog::accept();
}

// Reads the widgets as they stand and checks nothing, so the margins are known to be in range only
// once accept has let the dialog close.
PageSetup PageSetupDialog::Setup() const
{
    PageSetup s;
    s.orientation = m_landscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
    s.margins = QMarginsF(FigureValue(m_margins[0]), FigureValue(m_margins[1]), FigureValue(m_margins[2]), FigureValue(m_margins[3]));
    for (size_t line = 0; line < s.header.size(); ++line)
        for (size_t c = 0; c < 3; ++c)
            s.header[line][c] = m_header[line][c]->text();
    for (size_t line = 0; line < s.footer.size(); ++line)
        for (size_t c = 0; c < 3; ++c)
            s.footer[line][c] = m_footer[line][c]->text();
    return s;
}

bool RunPageSetupWithCells(QWidget* parent, const QString& section, std::vector<int> fixedHeader,
                           std::vector<int> fixedFooter)
{
    // The dialog lives on the stack, so its fields can still be read after exec has closed it.
    PageSetupDialog dialog(LoadPageSetup(section), std::move(fixedHeader), std::move(fixedFooter), parent);
    // Cancel returns before the save, so the section's stored settings are not touched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    SavePageSetup(section, dialog.Setup());
    return true;
}

} // namespace gridprint

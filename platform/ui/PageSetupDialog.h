#pragma once
// "Page Setup" of a printed grid with its header and footer cells: the orientation and
// margins, and the left, centre and right text of each header and footer line. The cells
// the printout fills itself (title, time, the publisher's notice) are shown but not edited.
#include "platform/ui/GridPrinting.h"

#include <QDialog>
#include <array>

class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace gridprint {

class PageSetupDialog : public QDialog {
    Q_OBJECT
public:
    // `fixedHeader` / `fixedFooter`: the centre cells the printout writes (line numbers from 1).
    PageSetupDialog(const PageSetup& setup, std::vector<int> fixedHeader, std::vector<int> fixedFooter,
                    QWidget* parent = nullptr);

    PageSetup Setup() const;
    // OK: refused while a margin is no number from 0 to 100.
    void accept() override;

    QTabWidget* Tabs() const { return m_tabs; }
    QRadioButton* Landscape() const { return m_landscape; }
    QLineEdit* Margin(int i) const { return m_margins[size_t(i)]; }  // left, top, right, bottom
    QLineEdit* HeaderCell(int line, int cell) const { return m_header[size_t(line)][size_t(cell)]; }
    QLineEdit* FooterCell(int line, int cell) const { return m_footer[size_t(line)][size_t(cell)]; }

private:
    QTabWidget* m_tabs = nullptr;
    QRadioButton* m_portrait = nullptr;
    QRadioButton* m_landscape = nullptr;
    std::array<QLineEdit*, 4> m_margins{};  // left, top, right, bottom
    std::array<std::array<QLineEdit*, 3>, kHeaderLines> m_header{};
    std::array<std::array<QLineEdit*, 3>, kFooterLines> m_footer{};
};

// Runs the dialog on the section's page setup; on OK stores it. True on OK.
bool RunPageSetupWithCells(QWidget* parent, const QString& section, std::vector<int> fixedHeader,
                           std::vector<int> fixedFooter);

} // namespace gridprint

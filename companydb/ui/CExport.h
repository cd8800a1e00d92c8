#pragma once
// Export Options: delimiter, which companies and a heading row, then the file of one
// export kind of the company list (its columns, or monthly, annual or quarterly history).
// ExportCommands adds the File > Export commands and the grid export to a list view.
#include "companydb/core/CompanyExport.h"
#include "resources/core/MenuData.h"

#include <QDialog>
#include <QString>

class CQLView;
class QCheckBox;
class QRadioButton;

class CExport : public QDialog {
    Q_OBJECT
public:
    CExport(companyexport::ExportKind kind, CQLView& view, QWidget* parent = nullptr);

    int m_nDelimiter = 1;     // 0 comma, 1 tab
    int m_nExportWhat = 1;    // 0 all, 1 selected only
    bool m_bExportHeadings = true;

    // Runs the export of the dialog's kind with the current choices (OK does this,
    // then closes the dialog whatever the export did).
    void RunExport();

    QCheckBox* headingsBox = nullptr;
    QRadioButton* allButton = nullptr;
    QRadioButton* selectedButton = nullptr;
    QRadioButton* commaButton = nullptr;
    QRadioButton* tabButton = nullptr;

private:
    void OnInitDialog();
    void OnOK();
    void ReadControls();

    companyexport::ExportKind m_nKind;
    CQLView& m_view;
};

namespace exportcommands {

inline constexpr int kCmdExportSpreadsheet = 38064;
inline constexpr int kCmdExportMonthly = 38066;
inline constexpr int kCmdExportAnnual = 38065;
inline constexpr int kCmdExportQuarterly = 38068;
inline constexpr int kCmdExportGrid = 32780;

inline constexpr int kCmdLoadDataset = 32854;
inline constexpr int kCmdArchiveDataset = 32855;

// Registers the export and dataset commands on a company list view.
void Install(CQLView& view);

// The company list's File menu items of these commands: the "&Export" submenu and the
// two dataset commands.
std::vector<MenuItem> FileMenuItems();

// The grid export: every visible row with the displayed columns, tab-delimited.
void OnExportGrid(CQLView& view);

// Selected ranges of the list's grid as the export reads them.
std::vector<companyexport::SelectionRange> SelectedRanges(const CQLView& view);

// Asks for the output file ("" when cancelled), adding the default extension to a
// name typed without one.
QString AskExportFile(int delimiter);

// Writes the file through SafeSave; a failure is shown and nothing is left under the name.
bool WriteExportFile(const QString& path, const QByteArray& bytes);

} // namespace exportcommands

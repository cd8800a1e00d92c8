#pragma once
// The Custom Filter dialog: the criteria grid of the active company list with the
// buttons that run, reset, clear, save, load and print the filter, the counts of the
// last run and the two options kept in the profile (section "Filter").
#include <QDialog>
#include <QString>
#include <cstdint>

class CFilterCtrl;
class CQLView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class ViewScreening;

class CFilterDlg : public QDialog {
    Q_OBJECT
public:
    // The dialog's page of the guide (the resource's help context, 0x20000 + dialog 287).
    static constexpr int kHelpContext = 0x20000 + 287;
    // Control ids of the dialog template, kept as object names.
    enum ControlId {
        IDC_FILTER_NAME = 1105,
        IDC_GRID = 1058,
        IDC_PROMPT = 1018,
        IDC_RECORDS_SEARCHED = 1101,
        IDC_RECORDS_RETURNED = 1102,
        IDC_SEARCH_WITHIN = 1020,
        IDC_EXCLUDE_INDEXES = 1103,
        IDC_PRINT_RESULTS = 1205,
        IDC_CLEAR_FILTER = 1022,
        IDC_DELETE_LINE = 1081,
        IDC_SAVE_FILTER = 1082,
        IDC_LOAD_FILTER = 1083,
        IDC_PRINT_FILTER = 1084,
        IDC_RESET = 1119,
        IDC_RUN_FILTER = 1087,
    };

    explicit CFilterDlg(CQLView& view, QWidget* parent = nullptr);
    ~CFilterDlg() override;

    // "&Filter...": runs the dialog modally on the list, then makes the list window's
    // title (the filter's name after a run) the current screen name.
    static void Run(CQLView& view);

    CFilterCtrl& Grid() const { return *m_grid; }

    void OnRunFilter();
    void OnClearFilter();
    void OnDeleteLine();
    void OnSaveFilter();
    void OnLoadFilter();
    void OnPrintFilter();
    void OnReset();
    void OnExcludeIndexes();
    void OnSearchWithin();

    QString FilterName() const;
    QString RecordsSearched() const;
    QString RecordsReturned() const;
    QString PromptText() const;
    QPushButton* Button(ControlId id) const;
    QCheckBox* CheckBox(ControlId id) const;
    QLineEdit* NameEdit() const { return m_name; }

    // The pop-up help id of a control (F1 on it, or a right click on it); 0 for none.
    static uint32_t HelpId(int controlId);

    static QString PrintFailureMessage() { return QStringLiteral("Unable to print Filter -  printer failure - 001!"); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    void SetFilterButtons(bool enable);
    QString ListTitle() const;
    void SetListTitle(const QString& title);

    CQLView& m_view;
    ViewScreening& m_state;
    CFilterCtrl* m_grid = nullptr;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_prompt = nullptr;
    QLabel* m_searched = nullptr;
    QLabel* m_returned = nullptr;
    QCheckBox* m_searchWithin = nullptr;
    QCheckBox* m_excludeIndexes = nullptr;
    QCheckBox* m_printResults = nullptr;
};

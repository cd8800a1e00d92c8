#pragma once
// The Fundamental Charts set-up dialog ("Charts"): up to ten securities, a chart item, a
// chart style, the period of the monthly charts, a log scale and an investment amount;
// OK shows the chart and the dialog stays for the next one. Chart lists (.kwf) keep a
// choice on disk.
#include "reports/core/ChartListFile.h"

#include <QDialog>
#include <QComboBox>
#include <cstdint>
#include <mutex>

class CCurrencyEdit;
class CompanyTable;
class DateField;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;

// A combo box whose drop-down is a menu (the chart items and styles).
class CMenuCombo : public QComboBox {
    Q_OBJECT
public:
    CMenuCombo(QMenu* menu, QWidget* parent);
    void showPopup() override;

private:
    QMenu* m_menu;
};

class CFundamentalChartDlg : public QDialog {
    Q_OBJECT
public:
    // The Show choices (buttons 0-4), and the chart-list records of "ListBy" 3.
    enum ListBy { kAll = 0, kStocks = 1, kIndexes = 2, kFilter = 3, kIndustry = 4, kChartList = 5 };

    // `table` is the active company list's (it stays alive while the dialog runs).
    explicit CFundamentalChartDlg(const CompanyTable* table, QWidget* parent = nullptr);

    int DoModal() { return exec(); }
    // The company list's table lock, held while the dialog or its chart reads the table.
    void SetTableLock(std::recursive_mutex* lock) { m_tableLock = lock; }

    // The controls' actions, as the buttons and menus run them.
    void SetListBy(int listBy);
    void OnAdd();
    void OnRemove();
    void OnRemoveAll();
    void OnMoveUp();
    void OnMoveDown();
    void ChooseChart(int command);
    void ChooseStyle(int style);
    void SetFromDate(int64_t time);
    void SetToDate(int64_t time);
    void OnOK();
    void OnSave();
    void OnLoad();
    // Selects the first source item whose upper-cased name begins with `text`.
    void OnSearch(const QString& text);

    // State, for the window's callers and tests.
    int ChartCommand() const { return m_nChartCommand; }
    int StyleCommand() const { return m_nStyleCommand; }
    bool LogScale() const;
    int64_t FromDate() const { return m_timeFrom; }
    int64_t ToDate() const { return m_timeTo; }
    int64_t FirstDate() const { return m_timeFirst; }
    int64_t LastDate() const { return m_timeLast; }
    std::vector<int32_t> SelectedIds() const;
    std::vector<int32_t> SourceIds() const;
    double Investment() const;
    chartlist::ChartList CurrentList() const;

    QListWidget* SourceList() const { return m_source; }
    QListWidget* SelectedList() const { return m_selected; }
    QComboBox* ChartCombo() const { return m_chartCombo; }
    QComboBox* StyleCombo() const { return m_styleCombo; }
    DateField* FromEdit() const { return m_fromEdit; }
    DateField* ToEdit() const { return m_toEdit; }
    CCurrencyEdit* AmountEdit() const { return m_amount; }
    QCheckBox* LogBox() const { return m_log; }
    QPushButton* OkButton() const { return m_ok; }

    // Menu text of a chart item (35639-35718) or style (36074-36079) without "&"; empty
    // when the command is in neither menu.
    static QString MenuText(int command);

private:
    void FillSource();
    void UpdatePeriodControls();
    void ShowDates();
    // The day typed in From or To, when the text is one, moved to its month's end.
    void TakeTypedDate(DateField* field);
    void AddId(int32_t id);

    const CompanyTable* m_table;
    std::recursive_mutex* m_tableLock = nullptr;
    int m_nChartCommand = 35641;
    int m_nStyleCommand = 36074;
    bool m_bStyleChosen = false;
    int m_nListBy = kAll;
    int64_t m_timeFirst = 0, m_timeLast = 0, m_timeFrom = 0, m_timeTo = 0;
    bool m_updatingDates = false;

    QLineEdit* m_search;
    QListWidget* m_source;
    QListWidget* m_selected;
    QMenu* m_chartMenu;
    QMenu* m_styleMenu;
    CMenuCombo* m_chartCombo;
    CMenuCombo* m_styleCombo;
    QCheckBox* m_log;
    DateField* m_fromEdit;
    DateField* m_toEdit;
    CCurrencyEdit* m_amount;
    QPushButton* m_ok;
    QRadioButton* m_show[5];
};

// Runs the dialog from the company list's "Charts..." command.
int RunFundamentalChartDialog(const CompanyTable* table, std::recursive_mutex* tableLock = nullptr);

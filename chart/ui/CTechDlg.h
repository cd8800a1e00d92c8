#pragma once
// "Choose a Security...": the security to chart (or to compare with), a company, industry
// composite or index of the company list, by name, by ticker or within an industry, from
// the whole list (data source Internet) or from the securities whose price cache lies in
// the time-series folder (Local). Its settings are remembered in "Chart Analysis".
#include "companydb/core/CompanyList.h"

#include <QDialog>
#include <QPixmap>
#include <QStringList>
#include <functional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

struct ChartChoice {
    int id = 0;
    QString name;
    QString ticker;
    QString industry;
};

class CTechDlg : public QDialog {
    Q_OBJECT
public:
    // The chooser's background: a tile of white paper.
    static QPixmap BackgroundPicture();
    // The help page of "&Help".
    static constexpr int kHelpContext = 41004;
    // What the chooser lists and where it looks.
    struct Source {
        std::vector<CompanyListEntry> companies;  // the main frame's company list, in its order
        QStringList industries;              // the industry table
        QString timeSeriesFolder;            // the price caches F<id>.kwd
        QString chartFolder;                 // holds default.tpl when there is a chart template
        bool online = false;
        bool loggedOn = false;
        std::function<bool()> logOn;  // the log-on dialog; true after OK
    };

    explicit CTechDlg(Source source, QWidget* parent = nullptr);

    // The chosen security after Display; its id is 0 when nothing was chosen.
    ChartChoice Chosen() const { return m_chosen; }

    // "&Display": checks the choice, remembers the settings and closes; a text that
    // matches no company keeps the dialog open and says so.
    void OnDisplay();

    bool m_bOfferTemplate = true;
    bool m_bOpenWithTemplate = false;
    QString m_strSelection;
    QString m_strIndustry;
    int m_nGroupBy = 0;  // 0 name, 1 ticker, 2 industry
    bool m_bInternet = false;

    QLineEdit* Entry() const { return m_entry; }
    QListWidget* List() const { return m_list; }
    QComboBox* Industries() const { return m_industries; }
    QRadioButton* NameButton() const { return m_name; }
    QRadioButton* TickerButton() const { return m_ticker; }
    QRadioButton* IndustryButton() const { return m_industry; }
    QRadioButton* InternetButton() const { return m_internet; }
    QRadioButton* LocalButton() const { return m_local; }
    QCheckBox* TemplateBox() const { return m_template; }
    QPushButton* DisplayButton() const { return m_display; }

    // The company id a cache file's name stands for: the digits between the last "F" and
    // ".kwd" (0 when there are none).
    static int CacheFileCompanyId(const QString& fileName);

    // Hides "Open With Template" (the chart frame's "Select a new security" and the
    // indicators that compare with a second security).
    void HideTemplateOption();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Lists `entries`, sorted as the pickers sort (CompareListEntries) by name or ticker.
    void ListSorted(std::vector<CompanyListEntry> entries, int groupBy);
    void FillByNameOrTicker(int groupBy);
    void FillFromCache();
    void FillByIndustry();
    void LocalMode();
    void OnIndustryButton();
    void OnInternet();
    void OnLocal();
    void TypeAhead(const QString& text);
    void SetSelection(const QString& text);

    Source m_source;
    ChartChoice m_chosen;
    QLineEdit* m_entry = nullptr;
    QListWidget* m_list = nullptr;
    QComboBox* m_industries = nullptr;
    QRadioButton* m_name = nullptr;
    QRadioButton* m_ticker = nullptr;
    QRadioButton* m_industry = nullptr;
    QRadioButton* m_internet = nullptr;
    QRadioButton* m_local = nullptr;
    QCheckBox* m_template = nullptr;
    QPushButton* m_display = nullptr;
    bool m_bFilling = false;
};

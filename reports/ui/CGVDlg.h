#pragma once
// "Prendle": the G&V page chooser. Finds a company by name, ticker, industry or the
// issue its page is printed in, and decides whether its page comes from the PDF folder
// or from the publisher's web server. Ends accepted with the page's path or address
// and the window title set (both empty when nothing matched).
#include "companydb/core/CompanyList.h"

#include <QDialog>
#include <array>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class CGVDlg : public QDialog {
    Q_OBJECT
public:
    // `entries`: the companies (the chooser works on its own copy).
    CGVDlg(std::vector<CompanyListEntry> entries, QWidget* parent = nullptr);

    static constexpr int kHelpContext = 41003;
    static inline const QString kSection = QStringLiteral("Prendle");

    // What the window opens: the page's path or web address, and its title.
    QString m_strPagePath;
    QString m_strTitle;

    // The grouping (0 Name, 1 Ticker, 2 Industry, 3 Issue) and the list's texts.
    int Grouping() const { return m_grouping; }
    void SetGrouping(int grouping);
    QString ChosenText() const { return m_chosen; }

    QLineEdit* SearchEdit() const { return m_edit; }
    QListWidget* List() const { return m_list; }
    QComboBox* IssueBox() const { return m_issue; }
    QRadioButton* GroupButton(int grouping) const { return m_groups[size_t(grouping)]; }
    QPushButton* DisplayButton() const { return m_display; }

    void OnDisplay();

private:
    void Fill(int grouping);
    void OnIndustryChosen(int index);
    void OnIssueChosen(int index);
    void OnSearchEdited(const QString& text);
    void AfterListing();
    bool FolderReady();

    std::vector<CompanyListEntry> m_entries;
    int m_grouping = 0;
    int m_issueIndex = 0;
    QString m_industryName;
    QString m_chosen;
    bool m_filling = false;
    QLineEdit* m_edit = nullptr;
    QListWidget* m_list = nullptr;
    std::array<QRadioButton*, 4> m_groups{};
    QComboBox* m_industry = nullptr;
    QComboBox* m_issue = nullptr;
    QPushButton* m_display = nullptr;
};

#pragma once
// "Tallowmere": the Q&L chooser. One tree of the screens a company list applies (its
// screens, the industries, the regions, this lists) and the printed pages of the
// section (standard and, for the larger databases, expanded). Ends with kOpenScreen and
// the screen in m_strScreenName, with kOpenPdf and the page in m_strPagePath, or rejected.
#include <QDialog>
#include <QString>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;

class CQLDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kOpenScreen = 1;
    static constexpr int kOpenPdf = 13;
    static constexpr int kHelpContext = 41001;

    // `companyCount`: the companies of the database (the 1700-stock screen above 2000, the
    // expanded printed version above 2500).
    explicit CQLDlg(int companyCount = 0, QWidget* parent = nullptr);

    QTreeWidget* Tree() const { return m_tree; }
    QTreeWidgetItem* FindNode(const QString& text) const;

    QString m_strScreenName = QStringLiteral("Full Database");
    QString m_strPagePath;
    int m_nEndCode = kOpenScreen;

    void OnSelect(const QString& text);
    // Display: ends with the current end code.
    void accept() override;

    // The Q&L download page: PdfPrepend, the origin server (the test server in test mode),
    // then "/QL/dl-ql.html".
    static QString DownloadPage();

private:
    void SelectPrinted(const QString& text, const QString& folder, const QString& word);

    QTreeWidget* m_tree = nullptr;
};

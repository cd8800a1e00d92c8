#pragma once
// "Corvistry": the C&Y issue chooser. The current week's issue (from the install
// folder's CY folder when offline, the publisher's download page when online) and the
// back issues of the C&Y folder. Ends accepted with the page's path or address.
#include <QDialog>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

class CCYDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCYDlg(QWidget* parent = nullptr);

    static constexpr int kHelpContext = 41002;

    // The page the window shows: a PDF path, the download page's address, or the text of
    // the node chosen.
    QString m_strPagePath;

    QTreeWidget* Tree() const { return m_tree; }
    // Finds a node by its text (null when none).
    QTreeWidgetItem* FindNode(const QString& text) const;

    void OnSelect(const QString& text);
    void OnDisplay();

    // The C&Y download page: PdfPrepend, the origin server (the primary one, or the
    // secondary when `secondaryRule` and UsePrimary is 0; the test server in test mode),
    // then "/CY/dl-cy.html".
    static QString DownloadPage(bool secondaryRule);

private:
    QTreeWidget* m_tree = nullptr;
};

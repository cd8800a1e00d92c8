#pragma once
// A small window of the program's own that shows a local help page: the guide's pages and
// their links to each other, nothing from the network and no desktop browser. It serves
// where the program's web window cannot: the log-on, which may come before the main window
// and blocks it while it runs; the help window belongs to the dialog that opened it and
// stays usable beside it.
#include <QUrl>
#include <QWidget>

class QTextBrowser;

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // Shows `page` (a file path, or a file: address with its anchor) in the help window of
    // `owner`, made on its first use and closed with it. When the page cannot be read its
    // reason is shown ("Cannot open file <path>: <reason>") and nullptr returned.
    static HelpWindow* Show(QWidget* owner, const QString& page);

    QTextBrowser* Browser() const { return m_browser; }

private:
    explicit HelpWindow(QWidget* owner);
    void Open(const QUrl& url);
    void PlaceBeside(QWidget* owner);

    QTextBrowser* m_browser;
};

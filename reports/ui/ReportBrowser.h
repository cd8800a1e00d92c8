#pragma once
// The browser of generated pages: a web view whose pages run no script, reach no
// remote address and load only local files. Every generated page is shown in one.
#include <QUrl>
#include <QWebEngineView>
#include <functional>
#include <memory>

class QWebEngineProfile;

class ReportBrowser : public QWebEngineView {
    Q_OBJECT
public:
    explicit ReportBrowser(QWidget* parent = nullptr);
    ~ReportBrowser() override;

    // The profile every generated page is shown with (JavaScript off, no remote access,
    // requests other than local files refused).
    static QWebEngineProfile* SafeProfile();

    // Sends the browser to a local file.
    void Navigate(const QString& path);

    // Called before a link is followed; true when the owner handled it itself.
    std::function<bool(const QUrl& url)> m_beforeNavigate;

    bool CanGoBack() const;
    bool CanGoForward() const;

signals:
    // The browser's back (2) and forward (1) commands became enabled or disabled.
    void CommandStateChange(long command, bool enable);
};

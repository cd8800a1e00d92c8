#include "reports/ui/ReportBrowser.h"

#include "reports/ui/PagePrintJob.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestInfo>

namespace {

// Only local files (and the browser's own inline data) are loaded.
class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != QLatin1String("file") && scheme != QLatin1String("data") && scheme != QLatin1String("about"))
            info.block(true);
    }
};

class ReportPage : public QWebEnginePage {
public:
    ReportPage(QWebEngineProfile* profile, ReportBrowser* browser) : QWebEnginePage(profile, browser), m_browser(browser) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (!url.isLocalFile() && url.scheme() != QLatin1String("about") && url.scheme() != QLatin1String("data"))
            return false;
        if (type == NavigationTypeLinkClicked && isMainFrame && m_browser && m_browser->m_beforeNavigate && m_browser->m_beforeNavigate(url))
            return false;
        return true;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    QPointer<ReportBrowser> m_browser;  // gone while a print goes on without the window
};

} // namespace

namespace {

QWebEngineProfile*& TheSafeProfile()
{
    static QWebEngineProfile* profile = nullptr;
    return profile;
}

// Runs at the very start of the application's teardown, before the web engine's own
// shutdown (post routines run newest first, and the engine registers its own when the
// first profile is made): the profile goes while the engine still stands, and after every
// page of the program's windows has gone with its window.
void DestroySafeProfile()
{
    delete TheSafeProfile();
    TheSafeProfile() = nullptr;
}

} // namespace

QWebEngineProfile* ReportBrowser::SafeProfile()
{
    QWebEngineProfile*& profile = TheSafeProfile();
    if (!profile) {
        // No parent: the application must not delete it after the engine has shut down.
        auto* p = new QWebEngineProfile; // off the record: nothing is kept on disk
        QWebEngineSettings* s = p->settings();
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
        // The pages set their texts in Arial, in columns measured for it. The web engine takes
        // a font of another name only when it has Arial's measure, and otherwise falls back to
        // its wide serif default, so that names run into the next column: the font the system
        // puts in Arial's place is the default instead.
        QString arial = QFontInfo(QFont(QStringLiteral("Arial"))).family();
        arial.remove(QRegularExpression(QStringLiteral("\\s*\\[.*\\]$")));  // "Nimbus Sans [urw]": the foundry is not a name
        s->setFontFamily(QWebEngineSettings::StandardFont, arial);
        s->setFontFamily(QWebEngineSettings::SansSerifFont, arial);
        p->setUrlRequestInterceptor(new LocalOnlyInterceptor(p));
        profile = p;
        qAddPostRoutine(DestroySafeProfile);
    }
    return profile;
}

ReportBrowser::ReportBrowser(QWidget* parent)
    : QWebEngineView(parent)
{
    setPage(new ReportPage(SafeProfile(), this));
    setContextMenuPolicy(Qt::NoContextMenu);
    // The back and forward states follow every change of the history.
    auto report = [this] {
        emit CommandStateChange(2, CanGoBack());
        emit CommandStateChange(1, CanGoForward());
    };
    connect(this, &QWebEngineView::urlChanged, this, report);
    connect(this, &QWebEngineView::loadFinished, this, report);
}

ReportBrowser::~ReportBrowser()
{
    // Its page goes with it (unless a print took it away), but not while the engine has still
    // to take up a layout of it: it then lingers until the engine has.
    if (QWebEnginePage* own = page(); own->parent() == this && Untaken(own))
        ReleasePage(own);
}

void ReportBrowser::Navigate(const QString& path)
{
    setUrl(QUrl::fromLocalFile(path));
}

bool ReportBrowser::CanGoBack() const { return history()->canGoBack(); }
bool ReportBrowser::CanGoForward() const { return history()->canGoForward(); }

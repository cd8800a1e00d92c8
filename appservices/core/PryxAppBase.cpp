/*
 * Holds the shared state that theApp() hands out and turns a request for a page into a window.
 * OpenWebPage leaves the kind, address and title in members and then calls OnFileNew; the base
 * version passes only the kind to the registered opener, so the rest must be set beforehand.
 * Application objects link back through m_previous, with g_current naming the one in use.
 */
#include "appservices/core/PryxAppBase.h"

#include "appservices/core/WebPolicy.h"
#include "platform/core/Missing.h"
#include "platform/core/Prompts.h"

#include <QDir>
#include <QFileInfo>

namespace {
CPryxAppBase* g_current = nullptr;

struct Fragment {
    const char* text;
    const char* title;
};
// Checked in this order; the last fragment found decides. Case-sensitive.
const Fragment kTitleFragments[] = {
    {"Tutorial\\index.htm", "Online Tutorial"},
    {"whatsnew", "What's New"},
    {"\\QL\\", "Tallowmere"},
    {"\\User", "User Manual"},
    {"\\Newsletter", "Fennick Newsletter"},
};

// The fragments are spelled with backslashes; the second try lets the same entry match web
// addresses and Unix paths.
bool ContainsEitherSeparator(const QString& url, const QString& fragment)
{
    if (url.contains(fragment))
        return true;
    QString slashed = fragment;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return slashed != fragment && url.contains(slashed);
}
} // namespace

QString doctype::DocumentName(int docType)
{
    // Indexed by kind, so the order must follow the doctype constants; Commentary, 9, is the last
    // index.
    static const char* const kNames[] = {"HTML", "C&Y", "Q&L", "G&V", "Chart", "Port", "Report", "WhatsNew", "Alert", "Commentary"};
    if (docType < 0 || docType > Commentary)
        return QString();
    return QString::fromLatin1(kNames[docType]);
}

CPryxAppBase::CPryxAppBase()
    : m_CurrentRecord(kCompanyRecordSize, '\0')
{
    for (QByteArray& buffer : m_RecordBuffers)
        buffer = QByteArray(kCompanyRecordSize, '\0');
    m_MarketAverages[0] = MISSING_VALUE;
    m_MarketAverages[4] = MISSING_VALUE;
    m_MarketAverages[5] = MISSING_VALUE;
    m_previous = g_current;
    g_current = this;
}

CPryxAppBase::~CPryxAppBase()
{
    if (g_current == this)
        g_current = m_previous;
}

void CPryxAppBase::OnDataDatesChanged(QObject* window, std::function<void()> write)
{
    m_dateWindows.emplace_back(window, std::move(write));
}

void CPryxAppBase::DataDatesChanged()
{
    // Windows closed since go.
    std::erase_if(m_dateWindows, [](const auto& w) { return w.first.isNull(); });
    // Null is tested again because one window's write may destroy a window later in the list.
    for (size_t i = 0; i < m_dateWindows.size(); ++i)
        if (!m_dateWindows[i].first.isNull())
            m_dateWindows[i].second();
}

void CPryxAppBase::OnFileNew()
{
    if (m_DocType < doctype::HTML || m_DocType > doctype::Alert)
        return;
    if (m_windowOpener)
        m_windowOpener(m_DocType);
}

QString CPryxAppBase::WebPageTitle(const QString& url)
{
    QString title = QStringLiteral("Web Browser");
    // No break, so "/QL/User/a.htm" matches both "\QL\" and "\User" and ends as "User Manual".
    for (const Fragment& f : kTitleFragments)
        if (ContainsEitherSeparator(url, QString::fromLatin1(f.text)))
            title = QString::fromLatin1(f.title);
    return title;
}

void CPryxAppBase::OpenWebPage(const QString& url)
{
    // A local file that is not there is named at once: no window is left showing nothing.
    const QUrl address = web::UrlFromAddress(url);
    if (address.isLocalFile() && !QFileInfo(address.toLocalFile()).isFile()) {
        prompts::Error(QStringLiteral("Cannot open file %1").arg(QDir::toNativeSeparators(address.toLocalFile())));
        return;
    }
    m_DocType = doctype::HTML;
    m_strNextUrl = url;
    m_strNextTitle = WebPageTitle(url);
    OnFileNew();
}

CPryxAppBase& theApp()
{
    if (g_current)
        return *g_current;
    // Before the application object exists (tools, tests of other subsystems).
    static CPryxAppBase fallback;
    // Constructing the fallback makes it g_current, so later calls return at the first test. An
    // application object built afterwards takes over and gives the place back when destroyed.
    return g_current ? *g_current : fallback;
}

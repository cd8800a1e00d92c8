#include "appservices/core/WebPolicy.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace web {

Origin Classify(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file") || scheme == QLatin1String("about") || scheme == QLatin1String("data"))
        return Origin::Local;
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return Origin::Remote;
    return Origin::Refused;
}

QUrl UrlFromAddress(const QString& address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return {};
    if (QFileInfo(text).isAbsolute() || QFileInfo::exists(text))
        return QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath());
    // A local page's address, as typed or shown (its path may hold blanks, as the data
    // folder below "Marrowby Publishing" does).
    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl local(text, QUrl::TolerantMode);
        if (local.isValid() && local.isLocalFile()) {
            // The section of a page (a help topic's anchor) stays with it.
            QUrl url = QUrl::fromLocalFile(local.toLocalFile());
            url.setFragment(local.fragment());
            return url;
        }
    }
    const QUrl url(text, QUrl::StrictMode);
    // "c:" style or bare host names have no real scheme.
    if (url.isValid() && url.scheme().size() > 1)
        return url;
    return QUrl(QStringLiteral("http://") + text);
}

bool IsLocalPdf(const QUrl& url)
{
    return url.isLocalFile() && url.toLocalFile().endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

int TaskViewIcon(const QString& title)
{
    if (title.contains(QLatin1String(" Manual")))
        return 9;
    if (title.contains(QLatin1String("Fennick ")))
        return 10;
    return 6;
}

bool MayReceiveAccount(const QUrl& url, const QString& publisherHost)
{
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost") || host == QLatin1String("::1") || QRegularExpression(QStringLiteral("^127(\\.\\d{1,3}){3}$")).match(host).hasMatch())
        return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    return url.scheme() == QLatin1String("https") && !publisherHost.isEmpty() &&
           url.host().compare(publisherHost, Qt::CaseInsensitive) == 0;
}

QString PublisherPageUrl(PublisherPage page, const QString& homePage, const QString& storeHost)
{
    const QUrl home = UrlFromAddress(homePage);
    // A home page that names plain http (a local test server) keeps it; otherwise https.
    const bool plain = homePage.trimmed().startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
    const QString scheme = plain ? QStringLiteral("http") : QStringLiteral("https");
    // Scheme, host and port only: never a user name or a path of the stored home page.
    QUrl siteUrl;
    siteUrl.setScheme(scheme);
    siteUrl.setHost(home.host());
    siteUrl.setPort(home.port());
    const QString site = siteUrl.toString();
    switch (page) {
    case PublisherPage::Home: return site;
    case PublisherPage::CustomerService: return site + QStringLiteral("/support.html");
    case PublisherPage::LearnToInvest: return site + QStringLiteral("/secure/learn.html");
    case PublisherPage::Products: break;
    }
    const QString product = QStringLiteral("/cgi-bin/SoftCart.exe/products/product.htm");
    if (storeHost.contains(QLatin1String("://"))) {
        const QUrl store(storeHost.trimmed());
        QUrl storeSite;
        storeSite.setScheme(store.scheme());
        storeSite.setHost(store.host());
        storeSite.setPort(store.port());
        return storeSite.toString() + product;
    }
    return QStringLiteral("https://") + storeHost + product;
}

QString WelcomePageUrl(const QString& homePage)
{
    const QString home = homePage.trimmed();
    if (!home.contains(QLatin1String("://")))
        return QStringLiteral("http://%1/pryxentry/entry_screen.cfm").arg(home);
    const QUrl url(home);
    QUrl site;
    site.setScheme(url.scheme());
    site.setHost(url.host());
    site.setPort(url.port());
    return site.toString() + QStringLiteral("/pryxentry/entry_screen.cfm");
}

} // namespace web

#pragma once
// What the web window may load and how it shows it: local files and generated pages run
// without script and without reaching the network; http(s) pages run as in a browser;
// every other scheme is refused.
#include <QString>
#include <QUrl>

namespace web {

enum class Origin { Local, Remote, Refused };

// The kind of a URL the web window is asked to open.
Origin Classify(const QUrl& url);

// The URL of an address typed or stored: an existing or absolute local path becomes a
// file URL, a text without a scheme is taken as an http address.
QUrl UrlFromAddress(const QString& address);

// True when the URL names a local PDF file (shown by the PDF viewer).
bool IsLocalPdf(const QUrl& url);

// The task pane icon of a web window: 9 (manual) when the title contains " Manual",
// 10 (newsletter) when it contains "Fennick ", else 6 (web). Case-sensitive.
int TaskViewIcon(const QString& title);

// True when a page may ask for the account's log-on: only over https to the publisher's
// host, or to the loopback address (local test servers).
bool MayReceiveAccount(const QUrl& url, const QString& publisherHost);

// The publisher's pages reached from the Help menu. The site is the home page's scheme
// (https when it names none) and host; the store is a host of its own.
enum class PublisherPage { Home, CustomerService, LearnToInvest, Products };
inline constexpr const char* kStoreHost = "store.marrowby.example";
// `storeHost` may also be a whole address (a local test server's "http://127.0.0.1:8080").
QString PublisherPageUrl(PublisherPage page, const QString& homePage, const QString& storeHost = QString::fromLatin1(kStoreHost));
// The welcome page shown after log-on: "http://<home page>/pryxentry/entry_screen.cfm", where a
// home page given as a whole address keeps its own scheme, host and port.
QString WelcomePageUrl(const QString& homePage);

} // namespace web

/*
 * Shows local help pages in a text browser window. Show tests the page, finds or makes the owner's
 * window and loads the page through Open, which clicked links use as well, so an unreadable link
 * target gives a message and leaves the current page in place. Only a new window is placed beside
 * its owner; a reused one stays where it is.
 */
#include "platform/ui/HelpWindow.h"

#include "platform/core/Prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QUrl PageUrl(const QString& page)
{
    return page.startsWith(QLatin1String("file:")) ? QUrl(page) : QUrl::fromLocalFile(page);
}
} // namespace

HelpWindow::HelpWindow(QWidget* owner)
    : QWidget(owner, Qt::Window)
{
    // Show finds an existing window by this name, so the two must stay the same.
    setObjectName(QStringLiteral("HelpWindow"));
    // Closing destroys the window, so a pointer returned by Show must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new QTextBrowser(this);
    // Links are followed here only when they lead to another local page.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    layout->addWidget(m_browser);
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        // Relative links are resolved against the current page, and a bare "#top" becomes that
        // page with an anchor. Targets that are not local files are dropped.
        const QUrl target = m_browser->source().resolved(link);
        if (target.isLocalFile())
            Open(target);
    });
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = m_browser->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Help") : title);
    });
    // With a free screen area of 800 by 600 the limit is 720 by 540, giving a window of 640 by
    // 540.
    QSize size(640, 560);
    if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);
}

void HelpWindow::PlaceBeside(QWidget* owner)
{
    if (!owner)
        return;
    // Beside the dialog on the side with more room, narrowed to that room when it is not
    // too narrow to read; never past the screen's edges.
    const QRect dialog = owner->window()->frameGeometry();
    const QRect screen = owner->screen()->availableGeometry();
    const int gap = 8;
    const int right = screen.right() - dialog.right() - gap;
    const int left = dialog.left() - screen.left() - gap;
    // For example, on a screen from 0 to 1919 with the dialog from 1000 to 1499, the right has 412
    // and the left 992. A width of 640 fits on the left, at x = 1000 - 8 - 640 = 352.
    const int room = std::max(left, right);
    if (room >= 420 && room < width())
        resize(room, height());
    int x = right >= left ? dialog.right() + gap : dialog.left() - gap - width();
    // The inner max keeps the upper bound from falling below the lower one when the window is
    // larger than the screen; std::clamp is undefined for such bounds.
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() - width()));
    const int y = std::clamp(dialog.top(), screen.top(), std::max(screen.top(), screen.bottom() - height() - 32));
    move(x, y);
}

void HelpWindow::Open(const QUrl& url)
{
    // The browser would show an empty page for a file it cannot read: the reason is said.
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        prompts::Error(QStringLiteral("Cannot open file %1: %2").arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
        return;
    }
    file.close();
    m_browser->setSource(url, QTextDocument::HtmlResource);
}

HelpWindow* HelpWindow::Show(QWidget* owner, const QString& page)
{
    const QUrl url = PageUrl(page);
    QFile file(url.toLocalFile());
    // Tested before any window is made, so a bad page leaves no empty window behind.
    if (!url.isLocalFile() || !file.open(QIODevice::ReadOnly)) {
        const QString reason = url.isLocalFile() ? file.errorString() : QStringLiteral("not a page on this computer");
        prompts::Error(QStringLiteral("Cannot open file %1: %2").arg(QDir::toNativeSeparators(url.isLocalFile() ? url.toLocalFile() : page), reason));
        return nullptr;
    }
    file.close();
    // Without an owner there is nothing to search, and each call makes a new window.
    HelpWindow* window = owner ? owner->findChild<HelpWindow*>(QStringLiteral("HelpWindow"), Qt::FindDirectChildrenOnly) : nullptr;
    if (!window) {
        window = new HelpWindow(owner);
        window->PlaceBeside(owner);
    }
    window->Open(url);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

/*
 * Answers F1 and right clicks in dialogs through Qt event filters. An instance filters its dialog
 * and the mapped controls: eventFilter picks the target, Show finds its text by climbing the
 * parents to a mapped id, and the event is consumed only when a pop-up was shown. A separate
 * filter on the application sees a key press before those do; it sends the dialog a copy and runs
 * its callback only when that copy comes back unaccepted.
 */
#include "platform/ui/HelpPopups.h"

#include "platform/core/Help.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <QWhatsThis>
#include <QWidget>

namespace {
// One observer serves the whole program; the reference lets SetObserver replace what Show calls.
HelpPopups::Observer& Installed()
{
    static HelpPopups::Observer observer;
    return observer;
}

// Sees every F1 pressed in a dialog first, hands it to the dialog as it would have gone,
// and opens the help when nothing there took it.
class UnansweredF1 : public QObject {
public:
    explicit UnansweredF1(std::function<void(QWidget*)> open) : QObject(qApp), m_open(std::move(open)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The copy sent below passes through this same application filter, so without the flag it
        // would be caught again and recurse without end.
        if (event->type() != QEvent::KeyPress || m_delivering)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier || !widget)
            return false;
        auto* dialog = qobject_cast<QDialog*>(widget->window());
        // A message box is answered, not explained.
        if (!dialog || qobject_cast<QMessageBox*>(dialog))
            return false;
        // A fresh event is needed because its accepted state is read after delivery. Qt offers an
        // ignored key press to each parent in turn up to the window, so the answer covers the
        // whole chain.
        QKeyEvent again(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
        m_delivering = true;
        QApplication::sendEvent(widget, &again);
        m_delivering = false;
        if (!again.isAccepted() && m_open)
            m_open(dialog);
        // The copy has already made the trip; letting the original go on would deliver the key
        // twice.
        return true;
    }

private:
    std::function<void(QWidget*)> m_open;
    bool m_delivering = false;
};
} // namespace

void HelpPopups::OnUnansweredF1(std::function<void(QWidget* dialog)> open)
{
    static QPointer<UnansweredF1> installed;
    // Deleting a QObject also removes it as an event filter, so at most one is installed. The
    // QPointer is null if the application has already deleted its child, and deleting null does
    // nothing.
    delete installed.data();
    if (!open || !qApp)
        return;
    installed = new UnansweredF1(std::move(open));
    qApp->installEventFilter(installed);
}

HelpPopups::HelpPopups(QWidget* dialog, Map map, std::function<QString()> installFolder)
    : QObject(dialog), m_dialog(dialog), m_map(std::move(map)), m_installFolder(std::move(installFolder))
{
    // Also catches an F1 that an unmapped control ignored and Qt passed up to the dialog.
    dialog->installEventFilter(this);
    for (const auto& [control, id] : m_map)
        if (control)
            control->installEventFilter(this);
}

HelpPopups* HelpPopups::Install(QWidget* dialog, Map map, std::function<QString()> installFolder)
{
    return new HelpPopups(dialog, std::move(map), std::move(installFolder));
}

void HelpPopups::HelpButtonOnF1(QWidget* dialog, QAbstractButton* helpButton)
{
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), dialog);
    key->setContext(Qt::WindowShortcut);
    // The shortcut stays active while the button is hidden or disabled, so it still uses up the
    // key.
    QObject::connect(key, &QShortcut::activated, helpButton, [button = QPointer<QAbstractButton>(helpButton)] {
        if (button && button->isVisible() && button->isEnabled())
            button->click();
    });
}

HelpPopups::Observer HelpPopups::SetObserver(Observer observer)
{
    // The old observer is handed back so that a caller can restore it later.
    Observer previous = std::move(Installed());
    Installed() = std::move(observer);
    return previous;
}

// The climb stops before the dialog, so an id mapped to the dialog itself is not found. If a
// widget is listed twice, its first entry wins; 0 means no id.
uint32_t HelpPopups::HelpIdOf(QWidget* control) const
{
    // A control's own id, or that of the mapped control it is part of.
    for (QWidget* w = control; w && w != m_dialog; w = w->parentWidget())
        for (const auto& [mapped, id] : m_map)
            if (mapped == w)
                return id;
    return 0;
}

QString HelpPopups::TextFor(QWidget* control) const
{
    const uint32_t id = HelpIdOf(control);
    if (!id)
        return {};
    const QString text = help::PopupText(m_installFolder ? m_installFolder() : QString(), id);
    // A mapped control whose id has no text gets the general notice instead.
    return text.isEmpty() ? help::kNoPopupText : text;
}

bool HelpPopups::Show(QWidget* control)
{
    const QString text = TextFor(control);
    if (text.isEmpty())
        return false;
    // The anchor is the middle of the lower edge in screen coordinates: (100, 24) within a control
    // of 200 by 24.
    QWhatsThis::showText(control->mapToGlobal(QPoint(control->width() / 2, control->height())), text, control);
    if (Installed())
        Installed()(control, text);
    return true;
}

bool HelpPopups::KeepsRightClick(QWidget* control) const
{
    // Parts of a listed control count too. Entries of destroyed controls have become null and
    // match nothing.
    for (QWidget* w = control; w && w != m_dialog; w = w->parentWidget())
        for (const QPointer<QWidget>& own : m_ownRightClick)
            if (own == w)
                return true;
    return false;
}

bool HelpPopups::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        // The key reaches the control that has the focus first.
        QWidget* target = watched != m_dialog ? qobject_cast<QWidget*>(watched) : QApplication::focusWidget();
        // The focus may be nowhere or in another window, hence the checks before Show.
        if (target && m_dialog && m_dialog->isAncestorOf(target) && Show(target))
            return true;
    } else if (event->type() == QEvent::ContextMenu && watched != m_dialog) {
        if (auto* control = qobject_cast<QWidget*>(watched); control && !KeepsRightClick(control) && Show(control))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

#pragma once
// The pop-up help of a dialog's controls: F1 on the control that has the focus, or a
// right click on a control, shows the pop-up text of the control's help id (Help's
// PopupText) beside the control.
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class QAbstractButton;
class QWidget;

class HelpPopups : public QObject {
    Q_OBJECT
public:
    using Map = std::vector<std::pair<QWidget*, uint32_t>>;
    // Watches `dialog` and the controls of `map`; the texts come from the install folder
    // that `installFolder` gives when a pop-up is asked for. Owned by the dialog.
    static HelpPopups* Install(QWidget* dialog, Map map, std::function<QString()> installFolder);

    // The text a control's pop-up shows; empty for a control without a help id.
    QString TextFor(QWidget* control) const;
    // Shows the pop-up of a control; false for a control without a help id.
    bool Show(QWidget* control);

    // A control whose right click opens a menu of its own: only F1 shows its pop-up.
    void KeepRightClick(QWidget* control) { m_ownRightClick.push_back(control); }
    bool KeepsRightClick(QWidget* control) const;

    // F1 anywhere in `dialog` presses its Help button (a dialog whose controls have no
    // pop-ups of their own: a chooser, a property sheet). The key does nothing while the
    // button is hidden or disabled.
    static void HelpButtonOnF1(QWidget* dialog, QAbstractButton* helpButton);

    // F1 in a dialog that nothing in it answers (no pop-up for the control with the focus, no
    // Help button, no handler of the dialog's own) calls `open` with the dialog: the help of
    // the window the dialog was opened over. Installed once, for the whole program; an empty
    // `open` takes it away.
    static void OnUnansweredF1(std::function<void(QWidget* dialog)> open);

    // Told of every pop-up shown: (control, text).
    using Observer = std::function<void(QWidget* control, const QString& text)>;
    static Observer SetObserver(Observer observer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HelpPopups(QWidget* dialog, Map map, std::function<QString()> installFolder);
    uint32_t HelpIdOf(QWidget* control) const;

    QPointer<QWidget> m_dialog;
    Map m_map;
    std::function<QString()> m_installFolder;
    std::vector<QPointer<QWidget>> m_ownRightClick;
};

#pragma once
// Dialogs as wide as their titles: a window manager elides a title wider than its window
// ("Marrow... ssage"), so every dialog and message box is made at least wide enough for
// its title, its icon and the title bar's buttons. And the program's dialogs keep the size
// they open at, as forms do: the window manager gives them no resize handle (the bar along
// their bottom edge) and no frame to drag; one grows by itself when its contents need more room.
// A dialog with a maximise button (a report to read) is sized by the user as any window.
#include <QObject>
#include <QString>

class QMessageBox;

namespace titlefit {

// The window width a title needs in the title bar.
int NeededWidth(const QString& title);

// Widens a message box (before it is shown) to its title.
void FitMessageBox(QMessageBox& box);

// Installs, once, the application-wide watcher that widens each dialog to its title as it
// is shown and keeps the program's dialogs at their size.
void Install();

} // namespace titlefit

#pragma once
// Dialogs as wide as their titles: a window manager elides a title wider than its window
// ("Marrow... ssage"), so every dialog and message box is made at least wide enough for
// its title, its icon and the title bar's buttons.
#include <QObject>
#include <QString>

class QMessageBox;

namespace titlefit {

// The window width a title needs in the title bar.
int NeededWidth(const QString& title);

// Widens a message box (before it is shown) to its title.
void FitMessageBox(QMessageBox& box);

// Installs, once, the application-wide watcher that widens each dialog to its title as it
// is shown.
void Install();

} // namespace titlefit

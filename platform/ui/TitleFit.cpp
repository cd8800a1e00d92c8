#include "platform/ui/TitleFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLayout>
#include <QVariant>
#include <QMessageBox>
#include <QSpacerItem>

#include <algorithm>

namespace titlefit {

namespace {

constexpr const char* kHeld = "titlefitHeld";

// The program's own dialogs, not those of the toolkit (file, print, colour choosers, message
// boxes), which size themselves and are resized as the toolkit means.
bool OwnDialog(const QDialog& dialog)
{
    const char* name = dialog.metaObject()->className();
    return name[0] != 'Q' || qstrcmp(name, "QDialog") == 0;
}

// Keeps a dialog at its size: the same least and greatest size, which a window manager takes
// for a window that is not resized (no frame to drag, no resize handle along its bottom).
// The least size is set anew, so that it counts as the dialog's own and its layout leaves it.
void HoldSize(QDialog& dialog, const QSize& size)
{
    dialog.setMinimumSize(0, 0);
    dialog.setFixedSize(size);
}

// A held dialog grows when what it shows needs more room than it has (a row it shows only
// for some choices); it never shrinks.
void GrowToContents(QDialog& dialog)
{
    QLayout* layout = dialog.layout();
    if (!layout)
        return;
    QSize needed = layout->totalMinimumSize();
    if (layout->hasHeightForWidth())
        needed.setHeight(std::max(needed.height(), layout->totalHeightForWidth(std::max(dialog.width(), needed.width()))));
    const QSize size = dialog.size().expandedTo(needed);
    if (size != dialog.size() || dialog.minimumSize() != dialog.maximumSize())
        HoldSize(dialog, size);
}

class Watcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            // Message boxes size themselves (FitMessageBox); file dialogs are wide enough.
            if (dialog && dialog->isWindow() && !qobject_cast<QMessageBox*>(dialog) && !qobject_cast<QFileDialog*>(dialog)) {
                const int needed = NeededWidth(dialog->windowTitle());
                if (dialog->width() < needed && dialog->maximumWidth() >= needed) {
                    dialog->setMinimumWidth(std::max(dialog->minimumWidth(), needed));
                    dialog->resize(needed, dialog->height());
                }
            }
            // One with a maximise button (a report to read) is the user's to size.
            if (dialog && dialog->isWindow() && OwnDialog(*dialog) && !dialog->windowFlags().testFlag(Qt::WindowMaximizeButtonHint)) {
                HoldSize(*dialog, dialog->size());
                dialog->setProperty(kHeld, true);
            }
        } else if (event->type() == QEvent::LayoutRequest && watched->property(kHeld).toBool()) {
            if (auto* dialog = qobject_cast<QDialog*>(watched))
                GrowToContents(*dialog);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int NeededWidth(const QString& title)
{
    QFont font = QApplication::font();
    font.setBold(true);
    // The window menu icon and the close, maximise and minimise buttons beside the text.
    return QFontMetrics(font).horizontalAdvance(title) + 130;
}

void FitMessageBox(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(NeededWidth(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

void Install()
{
    static Watcher* watcher = nullptr;
    if (watcher || !qApp)
        return;
    watcher = new Watcher(qApp);
    qApp->installEventFilter(watcher);
}

} // namespace titlefit

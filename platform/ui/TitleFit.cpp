#include "platform/ui/TitleFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include <algorithm>

namespace titlefit {

namespace {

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

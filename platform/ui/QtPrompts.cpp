#include "platform/ui/QtPrompts.h"

#include "platform/ui/TitleFit.h"
#include "resources/core/MenuData.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <memory>
#include <unistd.h>

namespace prompts {

namespace {

constexpr char kWaitBoxName[] = "promptsWaitBox";

QWidget* Parent() { return QApplication::activeWindow(); }

// The top window the active one belongs to: a worker's question must outlive a dialog
// that closes by itself (the Online Update window at the end of its run).
QWidget* OwnerOf(const Message& m)
{
    QWidget* owner = Parent();
    if (m.fromWorker)
        while (owner && owner->parentWidget())
            owner = owner->parentWidget()->window();
    return owner;
}

QMessageBox::StandardButton ToButton(Answer a)
{
    switch (a) {
    case Answer::Ok: return QMessageBox::Ok;
    case Answer::Cancel: return QMessageBox::Cancel;
    case Answer::Yes: return QMessageBox::Yes;
    case Answer::No: return QMessageBox::No;
    case Answer::Retry: return QMessageBox::Retry;
    case Answer::Abort: return QMessageBox::Abort;
    case Answer::Ignore: return QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

Answer FromButton(int b, Answer fallback)
{
    switch (b) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Cancel: return Answer::Cancel;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Abort: return Answer::Abort;
    case QMessageBox::Ignore: return Answer::Ignore;
    default: return fallback;
    }
}

QMessageBox::StandardButtons ButtonsOf(Buttons b)
{
    switch (b) {
    case Buttons::Ok: return QMessageBox::Ok;
    case Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Buttons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case Buttons::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

// Escape or the close box gives the question's "no" answer, as in a message box.
Answer EscapeAnswer(Buttons b)
{
    switch (b) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::YesNo: return Answer::No;
    case Buttons::AbortRetryIgnore: return Answer::Abort;
    default: return Answer::Cancel;
    }
}

QMessageBox::Icon IconOf(Icon i)
{
    switch (i) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

QString StartPath(const FileRequest& r)
{
    if (r.fileName.isEmpty())
        return r.directory;
    return r.directory.isEmpty() ? r.fileName : QDir(r.directory).filePath(r.fileName);
}

// The dialog greys out Save for a name longer than the folder's file system takes, and
// says nothing: a line under its fields says why.
void ExplainTooLongNames(QFileDialog& dialog)
{
    auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!box || !grid)
        return;
    auto* note = new QLabel(&dialog);
    note->setObjectName(QStringLiteral("fileNameTooLong"));
    note->setWordWrap(true);
    note->hide();
    grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());
    const auto check = [&dialog, box, note] {
        // The typed name's last part, in the folder it names, as the dialog measures it.
        const QString typed = box->text();
        const QString name = typed.mid(typed.lastIndexOf(QLatin1Char('/')) + 1);
        const QString folder = typed.contains(QLatin1Char('/'))
            ? QFileInfo(QDir(dialog.directory()).absoluteFilePath(typed)).absolutePath()
            : dialog.directory().absolutePath();
        const long most = pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
        const qsizetype limit = most > 0 ? qsizetype(most) : 255;
        // The name the save writes takes the extension the dialog adds to a bare name.
        const QString written = name.isEmpty() ? name : SavedName(name, dialog.selectedNameFilter(), dialog.defaultSuffix());
        if (name.size() > limit) {
            note->setText(QStringLiteral("The name is too long: a file name in this folder can have at most %1 "
                                         "characters, and this one has %2.")
                              .arg(limit)
                              .arg(name.size()));
            note->show();
        } else if (written.size() > limit) {
            note->setText(QStringLiteral("The name is too long: a file name in this folder can have at most %1 "
                                         "characters, and this one has %2 with its extension \".%3\".")
                              .arg(limit)
                              .arg(written.size())
                              .arg(QFileInfo(written).suffix()));
            note->show();
            // The dialog itself measures only what was typed.
            if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
                if (QPushButton* save = buttons->button(QDialogButtonBox::Save) ? buttons->button(QDialogButtonBox::Save)
                                                                                : buttons->button(QDialogButtonBox::Open))
                    save->setEnabled(false);
        } else {
            note->hide();
        }
    };
    // Return in the name box accepts the dialog also while Save is greyed: not for a name
    // the note says is too long.
    class HoldReturn : public QObject {
    public:
        HoldReturn(QLabel* note, QObject* parent) : QObject(parent), m_note(note) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() != QEvent::KeyPress || !m_note->isVisible())
                return false;
            const int key = static_cast<QKeyEvent*>(event)->key();
            return key == Qt::Key_Return || key == Qt::Key_Enter;
        }

    private:
        QLabel* m_note;
    };
    box->installEventFilter(new HoldReturn(note, box));
    QObject::connect(box, &QLineEdit::textChanged, note, check);
    QObject::connect(&dialog, &QFileDialog::directoryEntered, note, check);
}

// A line that holds a file's path ("Unable to write /home/...", or the path alone) is read on
// one line, the path whole: the box grows to hold it, as far as the screen gives it room (a
// message box is at most the width of a small screen, or 1,000 pixels). A longer line wraps.
void KeepPathsWhole(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QScreen* screen = box.screen();
    if (!grid || !label || !screen)
        return;
    // Beside the text: the icon, the space after it and the box's margins.
    const auto* icon = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
    const QMargins margins = grid->contentsMargins();
    const int beside = (icon ? icon->sizeHint().width() : 0) + std::max(0, grid->horizontalSpacing()) + margins.left() + margins.right() + 8;
    const int room = screen->availableGeometry().width();
    const int most = room <= 1024 ? room : std::min(room - 480, 1000);
    static const QRegularExpression path(QStringLiteral("(^|\\s)/"));
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString& line : box.text().split(QLatin1Char('\n'))) {
        const int width = metrics.horizontalAdvance(line) + beside;
        if (width <= most && line.contains(path))
            widest = std::max(widest, width);
    }
    // Not the text's own minimum, which the box reads to choose whether to wrap it at all: a
    // row of the box's width, as the title's.
    if (widest > 0)
        grid->addItem(new QSpacerItem(widest, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1, grid->columnCount());
}

// A text taller than the screen would leave the box's buttons off it: it scrolls, in a box that
// fits the screen it opens on, the whole text still there to read.
void FitToScreen(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QScreen* screen = box.screen();
    const int at = grid && label ? grid->indexOf(label) : -1;
    if (at < 0 || !screen)
        return;
    const QRect room = screen->availableGeometry();
    // As wide as the box makes a long text (half the screen, at most 500); as tall as leaves
    // room for the title bar, the buttons and the box's margins.
    const int width = std::min(500, room.width() / 2);
    const int height = std::max(120, room.height() - 240);
    label->setWordWrap(true);
    const int scrollBar = box.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &box);
    if (label->heightForWidth(width - scrollBar) <= height)
        return;
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(at, &row, &column, &rows, &columns);
    grid->removeWidget(label);
    auto* scroll = new QScrollArea(&box);
    scroll->setObjectName(QStringLiteral("messageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidgetResizable(true);
    scroll->setWidget(label);
    scroll->setFixedSize(width, height);
    grid->addWidget(scroll, row, column, rows, columns);
}

} // namespace

bool IsWaitBox(const QWidget* widget) { return widget && widget->objectName() == QLatin1String(kWaitBoxName); }

QString QtFilter(const QString& filter)
{
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        QString pattern = parts[i + 1];
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (pattern == QLatin1String("*.*"))
            pattern = QStringLiteral("*");
        // Qt reads the patterns from the parentheses of the name.
        const int open = name.lastIndexOf(QLatin1Char('('));
        if (open >= 0)
            name = name.left(open).trimmed();
        out << QStringLiteral("%1 (%2)").arg(name, pattern);
    }
    return out.join(QStringLiteral(";;"));
}

Answer QtPrompts::Ask(const Message& m)
{
    const QString caption = m.caption.isEmpty() ? resources::String(resources::IDS_APP_TITLE) : m.caption;
    // On the heap and watched: the window it belongs to may close and delete its children
    // while the box waits (a worker's question over a window that finishes meanwhile), and
    // a box on the stack would then be freed twice.
    QPointer<QMessageBox> box = new QMessageBox(IconOf(m.icon), caption, m.text, ButtonsOf(m.buttons), OwnerOf(m));
    if (QAbstractButton* def = box->button(ToButton(m.defaultAnswer)))
        box->setDefaultButton(qobject_cast<QPushButton*>(def));
    if (QAbstractButton* esc = box->button(ToButton(EscapeAnswer(m.buttons))))
        box->setEscapeButton(esc);
    titlefit::FitMessageBox(*box);
    KeepPathsWhole(*box);
    FitToScreen(*box);
    const int result = box->exec();
    if (!box)
        return EscapeAnswer(m.buttons);
    delete box.data();
    return FromButton(result, EscapeAnswer(m.buttons));
}

WaitEnd QtPrompts::Await(const Wait& w)
{
    if (w.attempt())
        return WaitEnd::Done;
    // Watched as the message box is: its window may go while it waits, which stops the wait.
    QPointer<QProgressDialog> box = new QProgressDialog(w.text, QStringLiteral("Cancel"), 0, 0, Parent());
    box->setWindowTitle(w.caption.isEmpty() ? resources::String(resources::IDS_APP_TITLE) : w.caption);
    // Nothing else is done in the program's windows meanwhile; they go on painting.
    box->setWindowModality(Qt::ApplicationModal);
    box->setAutoClose(false);
    box->setAutoReset(false);
    box->setMinimumDuration(0);
    if (auto* label = box->findChild<QLabel*>())
        label->setWordWrap(true);
    box->setObjectName(QLatin1String(kWaitBoxName));
    // Cancel, Escape, the close box or a reject() from elsewhere: each stops the wait, which
    // never goes on with its box gone.
    bool cancelled = false;
    QObject::connect(box, &QProgressDialog::canceled, box, [&cancelled] { cancelled = true; });
    QObject::connect(box, &QDialog::rejected, box, [&cancelled] { cancelled = true; });
    box->show();
    // Seen: it goes on until what it waits for is done or the user stops it.
    const WaitEnd end = RunWait(w, [&] { return cancelled || !box || !box->isVisible(); }, Seen::Yes);
    delete box.data();
    return end;
}

QString QtPrompts::OpenFile(const FileRequest& r)
{
    QPointer<QFileDialog> dialog = new QFileDialog(Parent(), r.caption, StartPath(r), QtFilter(r.filter));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // A name typed without its extension is looked for with the extension of the kind chosen.
    const auto suffixOf = [&r](const QString& filter) { return QFileInfo(SavedName(QStringLiteral("x"), filter, r.defaultSuffix)).suffix(); };
    dialog->setDefaultSuffix(suffixOf(dialog->selectedNameFilter()));
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                     [dialog = dialog.data(), suffixOf](const QString& filter) { dialog->setDefaultSuffix(suffixOf(filter)); });
    // Watched as the message box is: its window may go while it waits.
    const bool accepted = dialog->exec() == QDialog::Accepted;
    const std::unique_ptr<QFileDialog> owned(dialog.data());
    if (!accepted || !owned)
        return {};
    return owned->selectedFiles().value(0);
}

PromptService::SaveChoice QtPrompts::ChooseSaveFile(const FileRequest& r)
{
    QPointer<QFileDialog> dialog = new QFileDialog(Parent(), r.caption, StartPath(r), QtFilter(r.filter));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    ExplainTooLongNames(*dialog);
    if (!r.selectedFilter.isEmpty())
        dialog->selectNameFilter(r.selectedFilter);
    // A name that was refused for naming a folder comes back as it was typed, to be mended.
    if (r.fileName.contains(QLatin1Char('/')) && !r.directory.isEmpty()) {
        dialog->setDirectory(r.directory);
        if (auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            box->setText(r.fileName);
    }
    // Watched as the message box is: its window may go while it waits.
    const bool accepted = dialog->exec() == QDialog::Accepted;
    const std::unique_ptr<QFileDialog> owned(dialog.data());
    if (!accepted || !owned)
        return {};
    return {owned->selectedFiles().value(0), owned->selectedNameFilter()};
}

QString QtPrompts::ChooseFolder(const FileRequest& r)
{
    return QFileDialog::getExistingDirectory(Parent(), r.caption, r.directory);
}

} // namespace prompts

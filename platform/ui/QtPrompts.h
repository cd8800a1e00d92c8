#pragma once
// The prompt service of the running program: message boxes and file choosers as Qt dialogs.
#include "platform/core/Prompts.h"

class QWidget;

namespace prompts {

class QtPrompts : public PromptService {
public:
    Answer Ask(const Message& message) override;
    // A box with the wait's text, a busy bar and Cancel, over every window, from the first
    // try that fails. Seen, the wait has no limit: it ends when a try succeeds or the box is
    // cancelled or closed.
    WaitEnd Await(const Wait& wait) override;
    QString OpenFile(const FileRequest& request) override;
    QString ChooseFolder(const FileRequest& request) override;

protected:
    SaveChoice ChooseSaveFile(const FileRequest& request) override;
};

// Whether `widget` is the box of a wait (QtPrompts::Await) for something another program holds.
bool IsWaitBox(const QWidget* widget);

// Turns a filter of the form "Name (*.x)|*.x|All Files (*.*)|*.*||" into Qt's form.
QString QtFilter(const QString& filter);

} // namespace prompts

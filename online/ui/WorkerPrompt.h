#pragma once
// Questions a worker thread asks the user: the message box is shown by the
// user-interface thread (workers never touch widgets) while the worker waits for the
// answer, giving up with No as soon as its cancel flag is set (the program is closing).
#include "platform/core/Prompts.h"

#include <QString>
#include <atomic>

namespace workerprompt {

// Yes/No question whether to try the work again; true for Yes. On the user-interface thread
// it simply asks. While the program ends it is No.
bool AskYesNo(const QString& text, const QString& caption, const std::atomic<bool>* cancel);

// A message with an OK button, shown by the user-interface thread; the worker does not
// wait for it.
void Tell(const QString& text, const QString& caption = QString());

// The proxy's user name and password after a 407; false when the user cancelled or the
// worker was told to stop meanwhile.
bool AskProxyCredentials(QString& user, QString& password, const std::atomic<bool>* cancel);

} // namespace workerprompt

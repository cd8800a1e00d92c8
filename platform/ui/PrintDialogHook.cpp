/*
 * Asks a set runner first and returns its answer; without one, runs Qt's print dialog modally on
 * the printer.
 */
#include "platform/ui/PrintDialogHook.h"

#include <QPrintDialog>
#include <QPrinter>

bool PrintDialogHook::operator()(QPrinter& printer, QWidget* parent) const
{
    if (m_runner)
        return m_runner(printer, parent);
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void PrintDialogHook::Set(Runner runner)
{
    m_runner = std::move(runner);
}

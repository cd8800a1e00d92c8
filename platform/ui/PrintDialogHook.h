#pragma once
// The print dialog a window shows before it prints, replaceable so that tests answer it.
#include <functional>

class QPrinter;
class QWidget;

class PrintDialogHook {
public:
    using Runner = std::function<bool(QPrinter& printer, QWidget* parent)>;

    // True when the user accepted the dialog (the printer then holds the choices).
    bool operator()(QPrinter& printer, QWidget* parent) const;
    // An empty runner brings the standard dialog back.
    void Set(Runner runner);

private:
    Runner m_runner;
};

#pragma once
// The screening state of one company list window: its 200 filter lines and the
// engine with its alert tables. It rides on the view as a child object, so the
// company list needs no knowledge of screening and the lines live as long as the view.
#include "screening/core/FilterEngine.h"
#include "screening/core/FilterFileCommand.h"

#include <QObject>

class CQLView;

class ViewScreening : public QObject {
    Q_OBJECT
public:
    // The state of a view, made (with no lines) on first use.
    static ViewScreening& Of(CQLView& view);

    // "Load Filter and Run": asks for a .kwf file in the filter folder, loads it into
    // the view's lines and runs it over the view's companies from every included one;
    // the list then shows the companies that passed and "%d Records". Messages go
    // through the prompt service; a cancelled chooser or a failed load changes nothing.
    static FilterFileRun RunFilterFile(CQLView& view);

    CriteriaTable criteria;
    FilterEngine engine;

private:
    explicit ViewScreening(QObject* parent) : QObject(parent) {}
};

#pragma once
// The screening state of one company list window: its 200 filter lines and the
// engine with its alert tables. It rides on the view as a child object, so the
// company list needs no knowledge of screening and the lines live as long as the view.
#include "screening/core/FilterEngine.h"
#include "screening/core/FilterFileCommand.h"
#include "resources/core/MenuData.h"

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

    // The company list's screening commands: "&Filter...\tF5" (the Custom Filter dialog),
    // "&Reset Filter", "&Add to Filter..." and "&Load Filter and Run...".
    static constexpr int kCmdFilter = 32873;
    static constexpr int kCmdResetFilter = 32877;
    static constexpr int kCmdAddToFilter = 36002;
    static void InstallCommands(CQLView& view, int loadFilterAndRunCommand);
    // The items of those commands for the company list's Tools menu, and their keys.
    static std::vector<MenuItem> MenuItems(int loadFilterAndRunCommand);
    static std::vector<Accelerator> AcceleratorKeys();

    CriteriaTable criteria;
    FilterEngine engine;

private:
    explicit ViewScreening(QObject* parent) : QObject(parent) {}
};

#include "screening/ui/ViewScreening.h"

#include "app/core/PryxAppBase.h"
#include "companydb/ui/CQLView.h"

#include <mutex>

ViewScreening& ViewScreening::Of(CQLView& view)
{
    if (ViewScreening* state = view.findChild<ViewScreening*>(QString(), Qt::FindDirectChildrenOnly))
        return *state;
    return *new ViewScreening(&view);
}

FilterFileRun ViewScreening::RunFilterFile(CQLView& view)
{
    ViewScreening& state = Of(view);
    const AppSettings& settings = theApp().Settings();

    const QString path = prompts::Service().OpenFile(FilterFileCommand::OpenRequest(settings.filterFolder));
    if (path.isEmpty())
        return {};

    state.engine.SetDataFolder(settings.dataFolder);
    FilterFileRun result;
    {
        std::lock_guard<std::recursive_mutex> lock(view.tableLock);
        result = FilterFileCommand::LoadAndRun(path, view.table, state.criteria, state.engine);
    }
    view.criteriaCount = state.criteria.count;
    if (result.loaded && result.run.passed)
        view.UpdateFilteredRows();
    for (const prompts::Message& message : result.messages)
        prompts::Service().Ask(message);
    return result;
}

/*
 * Joins loading a filter file and running it into one step, and gathers the messages of both in
 * the order they arose.
 */
#include "screening/core/FilterFileCommand.h"

FilterFileRun FilterFileCommand::LoadAndRun(const QString& path, CompanyTable& table, CriteriaTable& criteria,
                                            FilterEngine& engine)
{
    FilterFileRun result;
    result.chosen = true;
    const FilterFile::Loaded loaded = FilterFile::Load(path, criteria);
    for (const QString& text : loaded.messages) {
        prompts::Message message;
        message.text = text;
        result.messages.push_back(message);
    }
    // The load messages are already copied, so the caller still gets the reason. Running now would
    // apply the criteria left from before.
    if (!loaded.ok)
        return result;
    result.loaded = true;
    result.filterName = loaded.name;
    result.run = engine.RunFilter(table, criteria);
    result.messages.insert(result.messages.end(), result.run.messages.begin(), result.run.messages.end());
    return result;
}

prompts::FileRequest FilterFileCommand::OpenRequest(const QString& filterFolder)
{
    prompts::FileRequest request;
    request.caption = FilterFile::DialogTitle();
    request.directory = filterFolder;
    request.filter = FilterFile::DialogFilter();
    return request;
}

#pragma once
// "Load a filter file and run it" for a company list: asks for a .kwf file, loads it
// into the list's criteria and runs it over the list's companies. The Custom Filter
// dialog offers the same through its own buttons; this is the short road to it.
#include "screening/core/FilterEngine.h"
#include "screening/core/FilterFile.h"

struct FilterFileRun {
    bool chosen = false;   // false: the user cancelled the file chooser
    bool loaded = false;
    QString filterName;
    FilterRunResult run;   // valid when loaded
    std::vector<prompts::Message> messages;  // load messages, then the run's
};

class FilterFileCommand {
public:
    // Loads `path` into `criteria` and, when it loaded, runs it from every included
    // company. A file that fails to load leaves the criteria and the list unchanged.
    static FilterFileRun LoadAndRun(const QString& path, CompanyTable& table, CriteriaTable& criteria,
                                    FilterEngine& engine);

    // The file chooser of the command: "Custom Filters", .kwf files, in `filterFolder`.
    static prompts::FileRequest OpenRequest(const QString& filterFolder);
};

/*
 * Gives a company list window its own filter lines and engine, and runs the screening commands
 * against them. Of() finds that state among the view's child objects or creates it there, so
 * commands on one window share the same lines. RunFilterFile() chooses a file, runs it under the
 * table lock, then updates the rows, the messages and the title in that order. InstallCommands()
 * binds the handlers, while MenuItems() and AcceleratorKeys() supply the menu entries and key for
 * the same command ids.
 */
#include "screening/ui/ViewScreening.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CompanyListServices.h"
#include "screening/ui/CAddtoFilterDlg.h"
#include "screening/ui/CFilterDlg.h"

#include <mutex>

ViewScreening& ViewScreening::Of(CQLView& view)
{
    // Only direct children are searched, so a state belonging to a widget nested inside the view
    // is not taken for this view's own.
    if (ViewScreening* state = view.findChild<ViewScreening*>(QString(), Qt::FindDirectChildrenOnly))
        return *state;
    // The view becomes the QObject parent and deletes the state with itself.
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
        // The lock spans the load and the run over view.table, and ends before the rows are
        // redrawn and the messages asked.
        std::lock_guard<std::recursive_mutex> lock(view.tableLock);
        result = FilterFileCommand::LoadAndRun(path, view.table, state.criteria, state.engine);
    }
    view.criteriaCount = state.criteria.count;
    if (result.loaded && result.run.passed) {
        view.UpdateFilteredRows();
        view.Redraw();
    }
    for (const prompts::Message& message : result.messages)
        prompts::Service().Ask(message);
    // The list now shows what the loaded filter passed: it carries that filter's name, as
    // after a run from the Custom Filter dialog. A list the run left alone keeps its own.
    if (result.loaded && result.run.passed && view.VisibleCount() > 0) {
        // With no visible row the window title and the screen name both stay as they were.
        if (CQLChildFrame* frame = view.Frame()) {
            frame->setWindowTitle(result.filterName);
            frame->UpdateStatusText();
        }
        ListServices().SetCurrentScreenName(result.filterName);
    }
    return result;
}

void ViewScreening::InstallCommands(CQLView& view, int loadFilterAndRunCommand)
{
    // The handlers outlive this call, so each copies the pointer; the view must still exist when
    // one runs.
    CQLView* list = &view;
    view.OnCommand(kCmdFilter, [list] { CFilterDlg::Run(*list); });
    view.OnCommand(kCmdResetFilter, [list] {
        list->ResetFilter();
        list->Redraw();
    });
    view.OnCommand(kCmdAddToFilter, [list] { CAddtoFilterDlg::Run(*list); });
    view.OnCommand(loadFilterAndRunCommand, [list] { RunFilterFile(*list); });
}

std::vector<MenuItem> ViewScreening::MenuItems(int loadFilterAndRunCommand)
{
    return {
        MenuItem{kCmdFilter, QStringLiteral("&Filter...\tF5"), {}, QStringLiteral("Build and run a custom filter")},
        MenuItem{kCmdResetFilter, QStringLiteral("&Reset Filter"), {}, QStringLiteral("Show every company of the list again")},
        MenuItem{kCmdAddToFilter, QStringLiteral("&Add to Filter..."), {}, QStringLiteral("Add companies the filter left out")},
        MenuItem{loadFilterAndRunCommand, QStringLiteral("&Load Filter and Run..."), {},
                 QStringLiteral("Load a saved custom filter and show the companies that pass")},
    };
}

std::vector<Accelerator> ViewScreening::AcceleratorKeys()
{
    return {{kCmdFilter, QStringLiteral("F5")}};
}

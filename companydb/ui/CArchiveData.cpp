#include "companydb/ui/CArchiveData.h"
#include "platform/ui/WaitCursor.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/core/DatasetArchive.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLDoc.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CompanyListServices.h"
#include "platform/core/ProgramEnding.h"
#include "platform/core/Prompts.h"
#include "platform/ui/HelpPopups.h"
#include "platform/ui/MyStatusBar.h"
#include "platform/ui/StatusProgress.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <mutex>

CArchiveData::CArchiveData(QWidget* parent) : QDialog(parent)
{
    auto* grid = new QGridLayout(this);
    auto* label = new QLabel(QStringLiteral("&Directory:"), this);
    grid->addWidget(label, 0, 0, 1, 2);
    folderEdit = new QLineEdit(this);
    label->setBuddy(folderEdit);
    folderEdit->setMinimumWidth(420);
    grid->addWidget(folderEdit, 1, 0);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    grid->addWidget(browse, 1, 1);
    auto* note = new QLabel(QStringLiteral("Press the Browse button  to select a location you would like to archive your "
                                           "data.  Press OK to accept the default location (Recommended). "),
                            this);
    note->setWordWrap(true);
    grid->addWidget(note, 2, 0, 1, 2);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    grid->addWidget(buttons, 3, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    HelpPopups::Install(this, {{folderEdit, 2177631466u}}, [] { return theApp().Settings().installFolder; });
    connect(folderEdit, &QLineEdit::textChanged, this, [this](const QString& text) { folder = text; });
    connect(browse, &QPushButton::clicked, this, [this] {
        prompts::FileRequest request;
        request.directory = folder;
        const QString picked = prompts::Service().ChooseFolder(request);
        if (!picked.isEmpty())
            folderEdit->setText(picked.endsWith(QLatin1Char('/')) ? picked : picked + QLatin1Char('/'));
    });
}

bool CArchiveData::Run()
{
    setWindowTitle(loadMode ? QStringLiteral("Load Archive") : QStringLiteral("Archive Data"));
    folderEdit->setText(folder);
    return exec() == QDialog::Accepted;
}

namespace datasetcommands {
namespace {

// Keeps the list window from closing while a command works on its records.
class ClosingBlocked {
public:
    explicit ClosingBlocked(CQLView& view) : m_frame(view.Frame())
    {
        if (m_frame)
            m_frame->canClose = 0;
    }
    ~ClosingBlocked()
    {
        if (m_frame)
            m_frame->canClose = 1;
    }

private:
    CQLChildFrame* m_frame;
};

void Tell(const QString& text) { prompts::Show(text, QString(), prompts::Buttons::Ok); }

// The progress of a command in the list window's status bar, removed when the command ends.
class CommandProgress {
public:
    CommandProgress(CQLView& view, const QString& text)
        : m_progress(view.Frame() ? static_cast<QStatusBar*>(view.Frame()->StatusBar()) : nullptr, text)
    {
        // The bar shows at once, before the first step is reported.
        m_progress.Set(0, 100);
    }
    dataset::Progress Callback()
    {
        return [this](int position, int range) { m_progress.Set(position, range); };
    }

private:
    StatusProgress m_progress;
};

} // namespace

void OnArchiveDataset(CQLView& view)
{
    ClosingBlocked blocked(view);
    const AppSettings& settings = theApp().Settings();
    CArchiveData dialog(&view);
    dialog.loadMode = 0;
    dialog.folder = settings.dataFolder + QLatin1Char('/') + dataset::ArchiveFolderName(int32_t(settings.intradayPricesDate));
    // A refused folder is said, and the dialog comes back with what was typed, unless the
    // program is ending.
    for (;;) {
        if (!dialog.Run())
            return;
        Result r;
        bool stopped = false;
        {
            const programending::Job job;
            WaitCursor wait;
            CommandProgress progress(view, QStringLiteral("Compressing files ..."));
            r = dataset::ArchiveDataset(settings.dataFolder, dialog.folder, progress.Callback(), job.StopCheck());
            stopped = job.Stopped();
        }
        Tell(r ? QString::fromLatin1(dataset::kArchiveDone) : r.message);
        if (r || stopped)
            return;
    }
}

int ReloadLists(CQLView& view, bool latestPrices, const std::function<bool()>& stopped)
{
    QList<CQLView*> views;
    {
        std::lock_guard lock(CQLView::ViewsLock());
        views = CQLView::Views();
    }
    if (!views.contains(&view))
        views.append(&view);
    CompanyListServices& services = ListServices();
    const QString activeScreen = services.CurrentScreenName();
    for (CQLView* list : views) {
        // The lists go with the program: what they show need not be made again.
        if (stopped && stopped())
            break;
        // What another window shows (a ticker list's companies, in their rows, or a screen,
        // named by its title) it shows again over the new data.
        std::vector<int32_t> shown;
        const CQLChildFrame* frame = list->Frame();
        const QString title = frame ? frame->windowTitle() : QString();
        std::lock_guard lock(list->tableLock);
        if (list != &view)
            for (int row = 1; row <= list->VisibleCount(); ++row)
                if (const CompanyRecord* r = list->RecordAtRow(row))
                    shown.push_back(r->id);
        list->LoadStaticFile();
        // The loaded records hold no user-defined values: they are computed again, over
        // the latest prices when those were taken (and over the loaded ones when the
        // intraday files are not there to merge).
        if (!(latestPrices && list == &view && list->ApplyIntradayData()))
            list->LoadAndRecalculate();
        if (list == &view || title.isEmpty()) {
            services.SetCurrentScreenName(activeScreen);
            list->ApplyScreenByName();
            continue;
        }
        // A screen the program knows keeps its name when applied; any other title (a
        // ticker list's) is taken for the Full Database, and the window's companies stay.
        services.SetCurrentScreenName(title);
        list->ApplyScreenByName();
        if (services.CurrentScreenName() != title) {
            list->ShowTickerListCompanies(shown);
        }
    }
    services.SetCurrentScreenName(activeScreen);
    // The dates of the new data, last of all the control file's, caption the annual
    // returns and the status panes of every list.
    ListServices().DatasetReloaded();
    for (CQLView* list : views) {
        std::lock_guard lock(list->tableLock);
        list->CaptionColumns();
        if (CQLChildFrame* frame = list->Frame())
            frame->UpdateStatusText();
    }
    std::lock_guard lock(view.tableLock);
    return view.table.RecordCount();
}

void OnLoadDataset(CQLView& view)
{
    const QString data = theApp().Settings().dataFolder;
    CArchiveData dialog(&view);
    dialog.loadMode = 1;
    // The data folder itself is no place to load from: the default is the archive Archive
    // Dataset made last in its default place, below the data folder.
    dialog.folder = dataset::LatestArchiveFolder(data);
    for (;;) {
        if (!dialog.Run())
            return;
        // No archive made yet proposes nothing: OK on the empty box says what to do.
        if (!dialog.folder.trimmed().isEmpty() && !dataset::SameFolder(dialog.folder, data))
            break;
        Tell(QString::fromLatin1(dataset::kChooseOtherFolder));
    }
    ClosingBlocked blocked(view);
    Result r;
    bool ending = false;
    {
        const programending::Job job;
        WaitCursor wait;
        CommandProgress progress(view, QStringLiteral("Uncompressing files ..."));
        r = dataset::LoadDataset(data, dialog.folder, progress.Callback(), job.StopCheck());
        ending = job.Stopped();
    }
    if (!r) {
        Tell(r.message);
        return;
    }
    CompanyListServices& services = ListServices();
    // While the program ends nobody is asked, and no prices are merged.
    const bool latestPrices =
        !ending && services.IsOnline() && theApp().Settings().useIntraday &&
        prompts::Show(QStringLiteral("Do you want to update the data with the latest prices?"), QString(),
                      prompts::Buttons::YesNo, prompts::Icon::Warning, prompts::Answer::Yes) == prompts::Answer::Yes;
    int count = 0;
    {
        // The dates of the loaded data are read even when a stop ends it: the close writes them back.
        const programending::Job job;
        count = ReloadLists(view, latestPrices, job.StopCheck());
    }
    services.SetCurrentScreenName(QStringLiteral("Full Database"));
    if (CQLDoc* doc = view.GetDocument())
        doc->SetTitle(QStringLiteral("Full Database"));
    if (CQLChildFrame* frame = view.Frame()) {
        // The window shows the whole new dataset, whatever list it was opened on.
        frame->setWindowTitle(QStringLiteral("Full Database"));
        frame->UpdateStatusText();
    }
    Tell(count > 0 ? QString::fromLatin1(dataset::kLoadDone) : QString::fromLatin1(dataset::kLoadNoRecords));
}

} // namespace datasetcommands

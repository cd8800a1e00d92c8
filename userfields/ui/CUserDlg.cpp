/*
 * Runs the dialog that lists the user field names and starts the work on their definitions. The
 * names come from the working copy in the data folder, which is read again after a load or a
 * reset. Load, Save and Reset All each build a fresh UserDefinedFields over the view's table, work
 * on it under the table lock, then refresh the filtered rows and redraw. Editing goes through a
 * separate dialog that handles one field at a time.
 */
#include "userfields/ui/CUserDlg.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/ui/CCustomizeColumns.h"
#include "companydb/ui/CQLView.h"
#include "platform/core/Prompts.h"
#include "userfields/core/UserDefinedFields.h"
#include "userfields/ui/CUserDefinedDlg.h"

#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>

namespace {

// The callbacks installed here hold the view by reference, so the returned object must not outlive
// it.
std::unique_ptr<UserDefinedFields> FieldsOf(CQLView& view)
{
    const AppSettings& settings = theApp().Settings();
    auto fields = std::make_unique<UserDefinedFields>(view.table, settings.dataFolder, BaseYearOf(settings.weeklyDataDate));
    fields->SetColumnTitles([&view](ColumnId id) {
        // Grid columns count from 1 and columnIds from 0, so column 1 is matched against
        // columnIds[0]. A match yields the header text in row 0; an id that is not among the
        // view's columns falls back to its standard caption.
        for (int c = 1; c <= view.columnCount; ++c)
            if (view.columnIds[size_t(c - 1)] == id)
                return view.ComposeStyle(0, c).GetValue();
        return ColumnCaption(id);
    });
    fields->SetCompanyDataSaver([&view] { view.SaveStaticFile(); });
    return fields;
}

} // namespace

CUserDlg::CUserDlg(CQLView& view, QWidget* parent) : QDialog(parent), m_view(view)
{
    setWindowTitle(QStringLiteral("User-Defined Fields"));
    auto* grid = new QGridLayout(this);
    list = new QListWidget(this);
    list->setMinimumSize(260, 260);
    grid->addWidget(list, 0, 0, 7, 1);
    editButton = new QPushButton(QStringLiteral("Create/&Edit"), this);
    editButton->setDefault(true);
    auto* load = new QPushButton(QStringLiteral("&Load"), this);
    auto* save = new QPushButton(QStringLiteral("&Save"), this);
    auto* reset = new QPushButton(QStringLiteral("&Reset All"), this);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    grid->addWidget(editButton, 0, 1);
    grid->addWidget(load, 2, 1);
    grid->addWidget(save, 3, 1);
    grid->addWidget(reset, 4, 1);
    grid->setRowStretch(5, 1);
    grid->addWidget(close, 6, 1);
    // Qt makes a dialog's push buttons auto-default, so a focused one would take over Enter.
    // Turning that off here keeps Enter on Create/Edit.
    for (QPushButton* b : {load, save, reset, close})
        b->setAutoDefault(false);
    connect(editButton, &QPushButton::clicked, this, &CUserDlg::OnCreateEdit);
    connect(list, &QListWidget::itemDoubleClicked, this, &CUserDlg::OnCreateEdit);
    // Tied to the button, not the dialog: the list also reports a row change while it is torn down.
    connect(list, &QListWidget::currentRowChanged, editButton, [button = editButton] { button->setEnabled(true); });
    connect(load, &QPushButton::clicked, this, &CUserDlg::OnLoad);
    connect(save, &QPushButton::clicked, this, &CUserDlg::OnSave);
    connect(reset, &QPushButton::clicked, this, &CUserDlg::OnResetAll);
    connect(close, &QPushButton::clicked, this, &CUserDlg::OnCloseButton);
    runEditor = [](CUserDefinedDlg& editor) { editor.exec(); };
    FillList();
}

// Rows must stay in definition order, because OnCreateEdit uses the row number as the field index.
// Clearing first means a failed read leaves no current row, and OnCreateEdit then prompts instead
// of opening the editor.
void CUserDlg::FillList()
{
    list->clear();
    UserFieldDefinitions defs;
    // A working copy that cannot be read (or holds fewer than twenty fields) lists nothing.
    if (!userfieldfile::Read(userfieldfile::WorkingCopyPath(theApp().Settings().dataFolder), defs))
        return;
    for (const UserFieldDefinition& d : defs)
        list->addItem(d.Name());
    list->setCurrentRow(0);
}

void CUserDlg::RepaintUserColumns()
{
    m_view.Redraw();
}

void CUserDlg::OnCreateEdit()
{
    const int row = list->currentRow();
    if (row < 0 || !list->currentItem()) {
        prompts::Show(QStringLiteral("Please select an item to edit"));
        return;
    }
    CUserDefinedDlg editor(m_view, this);
    editor.currentField = row;
    editor.fieldName = list->currentItem()->text();
    runEditor(editor);
    // Only this row takes the name the editor left in fieldName; the file is not read again, so
    // the selection stays put.
    list->currentItem()->setText(editor.fieldName);
}

void CUserDlg::OnLoad()
{
    auto fields = FieldsOf(m_view);
    {
        // The mutex is recursive, so code called in this block may lock it again on the same
        // thread. The block ends the lock before the view is refreshed.
        std::lock_guard<std::recursive_mutex> lock(m_view.tableLock);
        fields->ImportDefinitions();
        fields->LoadAndRecalculate();
    }
    m_view.UpdateFilteredRows();
    RepaintUserColumns();
    FillList();
}

void CUserDlg::OnSave()
{
    auto fields = FieldsOf(m_view);
    {
        std::lock_guard<std::recursive_mutex> lock(m_view.tableLock);
        fields->SaveDefinitions(false);
        // The list writes its records once more, whatever the file dialog's answer.
        m_view.SaveStaticFile();
    }
    m_view.UpdateFilteredRows();
    RepaintUserColumns();
}

void CUserDlg::OnResetAll()
{
    auto fields = FieldsOf(m_view);
    {
        std::lock_guard<std::recursive_mutex> lock(m_view.tableLock);
        fields->ResetAllDefinitions();
    }
    // Reads the names back from the working copy, not from the fields object, and moves the
    // selection to the first row.
    FillList();
    m_view.UpdateFilteredRows();
    RepaintUserColumns();
}

void CUserDlg::OnCloseButton()
{
    RepaintUserColumns();
    accept();
}

namespace userfields {

void AttachUserFieldCommands(CQLView& view)
{
    CQLView* v = &view;
    view.OnCommand(kCmdUserDefinedFields, [v] {
        CUserDlg dlg(*v);
        // Escape skips the re-titling and the layout save but undoes nothing: loads, saves and
        // resets took effect when their buttons were clicked.
        if (dlg.exec() == QDialog::Accepted) {
            // New titles for the user columns, and the list's layout kept in default3.kwv.
            v->LoadUserDefinedColumns();
            CCustomizeColumns(*v, 1).SaveView(QString());
        }
        v->Redraw();
    });
}

} // namespace userfields

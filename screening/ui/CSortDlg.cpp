/*
 * Lets the user sort the company list by three keys and remembers the choice. RunSortDialog opens
 * the dialog on a view; the constructor lays out the widgets, then fills them from the view's
 * columns and the user profile. OK stores the choice, turns the box items back into column and
 * direction pairs and sorts the view's records under tableLock. The item data set while filling is
 * read back on OK, so both sides must keep the same offset of one.
 */
#include "screening/ui/CSortDlg.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/ui/CQLView.h"
#include "platform/core/Profile.h"
#include "platform/ui/HelpPopups.h"
#include "screening/core/MultiKeySort.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

const QString kSection = QStringLiteral("Settings");

QString KeyName(int i) { return QStringLiteral("SortKey%1").arg(i + 1); }
QString DirName(int i) { return QStringLiteral("SortDir%1").arg(i + 1); }

} // namespace

CSortDlg::CSortDlg(CQLView& view, QWidget* parent) : QDialog(parent), m_view(view)
{
    setWindowTitle(QStringLiteral("Sort"));
    setStyleSheet(QStringLiteral("CSortDlg { background: white; }"));
    auto* grid = new QGridLayout(this);
    const char* labels[3] = {"First sort by:", "Then by:", "Then by:"};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(QString::fromLatin1(labels[i]), this), i * 2, 0, 1, 2);
        keys[size_t(i)] = new QComboBox(this);
        keys[size_t(i)]->setMaxVisibleItems(20);
        keys[size_t(i)]->setMinimumWidth(220);
        grid->addWidget(keys[size_t(i)], i * 2 + 1, 0);
        // Each key needs a group of its own: radio buttons with the same parent are otherwise
        // exclusive among all six, and choosing a direction for one key would clear the others.
        auto* group = new QButtonGroup(this);
        ascending[size_t(i)] = new QRadioButton(QStringLiteral("Ascending"), this);
        descending[size_t(i)] = new QRadioButton(QStringLiteral("Descending"), this);
        group->addButton(ascending[size_t(i)], kAscendingIds[i]);
        group->addButton(descending[size_t(i)], kDescendingIds[i]);
        grid->addWidget(ascending[size_t(i)], i * 2, 1);
        grid->addWidget(descending[size_t(i)], i * 2 + 1, 1);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 6, 0, 1, 2);
    // OK goes to OnOK, which calls accept() itself once the sort is done; Cancel leaves the
    // profile as it was.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Context help of the keys and directions (help id 0x81200000 + control id).
    constexpr int kKeyIds[3] = {1025, 1061, 1062};
    HelpPopups::Map help;
    for (int i = 0; i < 3; ++i) {
        help.push_back({keys[size_t(i)], kHelpBase + kKeyIds[i]});
        help.push_back({ascending[size_t(i)], kHelpBase + kAscendingIds[i]});
        help.push_back({descending[size_t(i)], kHelpBase + kDescendingIds[i]});
    }
    HelpPopups::Install(this, std::move(help), [] { return theApp().Settings().installFolder; });
    OnInitDialog();
}

void CSortDlg::OnInitDialog()
{
    const Profile& profile = Profile::User();
    for (int i = 0; i < 3; ++i) {
        QComboBox* box = keys[size_t(i)];
        box->clear();
        // Item 0 stands for the company name; the others are the columns in display
        // order, each carrying its ColumnId - 1.
        box->addItem(QStringLiteral(" < None >"), 0);
        for (int c = 1; c <= m_view.columnCount; ++c)
            box->addItem(m_view.ComposeStyle(0, c).GetValue(), int(m_view.columnIds[size_t(c - 1)]) - 1);
        const int stored = profile.GetInt(kSection, KeyName(i), 0);
        // The profile holds a position in the box, not a column id, so it means whichever column
        // stands there in this view. A position past the end, as when the view has fewer columns
        // than last time, falls back to item 0.
        box->setCurrentIndex(stored >= 0 && stored < box->count() ? stored : 0);
        // Only the key's own descending id selects Descending: for the second key that is 1014,
        // while 0 or another value gives Ascending.
        const bool down = profile.GetInt(kSection, DirName(i), 0) == kDescendingIds[i];
        (down ? descending : ascending)[size_t(i)]->setChecked(true);
    }
}

void CSortDlg::OnOK()
{
    Profile& profile = Profile::User();
    std::array<SortKeyChoice, 3> choice;
    for (int i = 0; i < 3; ++i) {
        profile.WriteInt(kSection, KeyName(i), keys[size_t(i)]->currentIndex());
        const int checked = ascending[size_t(i)]->isChecked() ? kAscendingIds[i]
                          : descending[size_t(i)]->isChecked() ? kDescendingIds[i] : 0;
        profile.WriteInt(kSection, DirName(i), checked);
        const QVariant data = keys[size_t(i)]->currentData();
        const int item = keys[size_t(i)]->currentIndex() < 0 || !data.isValid() ? -1 : data.toInt();
        // Undoes the offset of the item data: a column with id 5 carries 4 and becomes 5 again,
        // and item 0 carries 0 and becomes column 1. A column with id 0 carries -1, the same value
        // as no selection, and stays -1 here.
        choice[size_t(i)].column = item < 0 ? -1 : item + 1;
        choice[size_t(i)].direction = ascending[size_t(i)]->isChecked() ? 1 : -1;
    }
    if (m_view.VisibleCount() > 0) {
        if (choice[0].column < 0)
            choice[0].column = 0;  // the column whose id is 0 sorts as itself
        QApplication::setOverrideCursor(Qt::WaitCursor);
        {
            std::lock_guard<std::recursive_mutex> lock(m_view.tableLock);
            SortByKeys(m_view.table.Records(), choice[0], choice[1], choice[2]);
        }
        QApplication::restoreOverrideCursor();
        m_view.Redraw();
    }
    accept();
}

void RunSortDialog(CQLView& view)
{
    CSortDlg dlg(view);
    dlg.exec();
    view.UpdateFilteredRows();
    view.Redraw();
}

#include "companydb/ui/CSearchByNameDlg.h"

#include "companydb/ui/CQLView.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kSearchSection = QStringLiteral("Search");
constexpr int kFirstSearchColumn = 3;
} // namespace

CSearchByNameDlg::CSearchByNameDlg(CQLView& view, QWidget* parent) : QDialog(parent), m_view(view)
{
    setWindowTitle(QStringLiteral("Search By Name"));
    auto* form = new QFormLayout;
    m_where = new QComboBox;
    // The columns the list shows from its third on (the name and ticker lead most sets
    // and have their own searches).
    for (int c = kFirstSearchColumn; c <= m_view.columnCount; ++c)
        m_where->addItem(m_view.ComposeStyle(0, c).GetValue(), c);
    m_what = new QLineEdit;
    m_type = new QComboBox;
    m_type->addItems({QStringLiteral("Starts With"), QStringLiteral("Exact Match"), QStringLiteral("Anywhere in Field")});
    form->addRow(QStringLiteral("Search Where:"), m_where);
    form->addRow(QStringLiteral("Find What:"), m_what);
    form->addRow(QStringLiteral("Type of Search:"), m_type);
    m_matchCase = new QCheckBox(QStringLiteral("&Match Case"));
    form->addRow(QString(), m_matchCase);
    m_findFirst = new QPushButton(QStringLiteral("&Find First"));
    m_findFirst->setDefault(true);
    m_findNext = new QPushButton(QStringLiteral("Find &Next"));
    m_findNext->setAutoDefault(false);
    auto* close = new QPushButton(QStringLiteral("&Close"));
    close->setAutoDefault(false);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_findFirst);
    buttons->addWidget(m_findNext);
    buttons->addWidget(close);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // The type of search and Match Case come back from the keys they are written to; the
    // text to find starts empty, a new search each time.
    Profile& profile = Profile::User();
    m_type->setCurrentIndex(std::clamp(profile.GetInt(kSearchSection, QStringLiteral("FindWhere"), 0), 0, 2));
    m_matchCase->setChecked(profile.GetInt(kSearchSection, QStringLiteral("MatchCase"), 0) != 0);

    connect(m_findFirst, &QPushButton::clicked, this, &CSearchByNameDlg::FindFirst);
    connect(m_findNext, &QPushButton::clicked, this, &CSearchByNameDlg::FindNext);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_matchCase, &QCheckBox::clicked, this, [this](bool on) {
        Profile::User().WriteInt(kSearchSection, QStringLiteral("MatchCase"), on ? 1 : 0);
    });
    connect(m_type, &QComboBox::currentIndexChanged, this,
            [](int index) { Profile::User().WriteInt(kSearchSection, QStringLiteral("FindWhere"), index); });
    // Leaving the text box takes its text as a new search (CommitText).
    m_what->installEventFilter(this);
}

bool CSearchByNameDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_what && event->type() == QEvent::FocusOut)
        CommitText();
    return QDialog::eventFilter(watched, event);
}

void CSearchByNameDlg::CommitText()
{
    m_findFirst->setEnabled(true);
    m_wrap = true;
    Profile::User().WriteString(kSearchSection, QStringLiteral("FindWhat"), m_what->text());
}

int CSearchByNameDlg::TopRow() const
{
    const int row = m_view.rowAt(0);
    return row < 0 ? 1 : row + 1;
}

void CSearchByNameDlg::FindFirst()
{
    Search(TopRow() - 1, m_view.VisibleCount());
}

void CSearchByNameDlg::FindNext()
{
    // The grid cannot bring the last rows to its top: continue after the last match
    // rather than finding it again.
    const int afterLast = m_what->text() == m_lastFoundText ? m_lastFound + 1 : 0;
    Search(std::max(TopRow(), afterLast), m_view.VisibleCount());
}

void CSearchByNameDlg::Search(int start, int end)
{
    if (m_where->currentIndex() < 0)
        return;
    const int gridColumn = m_where->currentData().toInt();
    if (gridColumn < 1 || gridColumn > m_view.columnCount)
        return;
    const ColumnId column = m_view.columnIds[size_t(gridColumn - 1)];
    const QString text = m_what->text();
    const auto type = SearchType(m_type->currentIndex());
    const bool matchCase = m_matchCase->isChecked();
    int found = -1;
    {
        std::lock_guard<std::recursive_mutex> lock(m_view.tableLock);
        found = FindInRows(m_view.VisibleRecords(), column, text, type, matchCase, start, end);
    }
    if (found >= 0) {
        m_lastFound = found;
        m_lastFoundText = text;
        // The row found is selected (alone), so that it stands out while the dialog keeps
        // the focus.
        m_view.ClearSelection();
        m_view.SelectRange({found + 1, 1, found + 1, m_view.GetColCount()});
        m_view.SetCurrentCell(found + 1, gridColumn);
        // What the list's commands act on next is the company found.
        m_view.MakeRowCurrent(found + 1);
        m_view.scrollTo(m_view.model()->index(found, gridColumn - 1), QAbstractItemView::PositionAtTop);
        m_findFirst->setEnabled(false);
        m_findNext->setEnabled(true);
        return;
    }
    if (m_wrap) {
        if (prompts::Show(QStringLiteral("End of records has been reached. Do you want to start from the beginning?"),
                          QString(), prompts::Buttons::YesNo, prompts::Icon::Question) == prompts::Answer::Yes) {
            m_wrap = false;
            Search(0, start);
        }
        return;
    }
    prompts::Show(QStringLiteral("All records have been searched. No Matches were found."), QString(),
                  prompts::Buttons::Ok, prompts::Icon::Warning);
}

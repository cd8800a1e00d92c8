/*
 * Looks up a typed ticker among the rows the company list shows and moves the list to it. No
 * search state is kept: each press of Find reads the visible records afresh under the view's table
 * lock, gets a position back and turns it into a scroll and, when asked, a selection. Enter runs
 * Find, the default button.
 */
#include "companydb/ui/CSearchByTickerDlg.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/core/CompanySearch.h"
#include "companydb/ui/CQLView.h"
#include "platform/core/Prompts.h"
#include "platform/ui/HelpPopups.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CSearchByTickerDlg::CSearchByTickerDlg(CQLView& view, QWidget* parent) : QDialog(parent), m_view(view)
{
    setWindowTitle(QStringLiteral("Search By Ticker"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter Ticker")));
    m_ticker = new QLineEdit;
    m_ticker->setMaxLength(9);
    layout->addWidget(m_ticker);
    m_autoSelect = new QCheckBox(QStringLiteral("&Automatically Select if Found"));
    m_autoSelect->setChecked(true);
    layout->addWidget(m_autoSelect);
    auto* find = new QPushButton(QStringLiteral("&Find"));
    find->setDefault(true);
    auto* done = new QPushButton(QStringLiteral("&Done"));
    done->setAutoDefault(false);
    layout->addWidget(find);
    layout->addWidget(done);
    connect(find, &QPushButton::clicked, this, &CSearchByTickerDlg::Find);
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    // F1 or a right click on the ticker or the check box shows its pop-up help (dialog 301).
    HelpPopups::Install(this, {{m_ticker, 0x812D0000u + 1075}, {m_autoSelect, 0x812D0000u + 1020}},
                        [] { return theApp().Settings().installFolder; });
}

void CSearchByTickerDlg::Find()
{
    int found = -1;
    {
        // Only the position leaves this block, so the intraday prices thread is not kept off the
        // table while the message box below waits for an answer.
        std::lock_guard<std::recursive_mutex> lock(m_view.tableLock);
        found = FindTicker(m_view.VisibleRecords(), m_ticker->text());
    }
    if (found >= 0) {
        // Positions count from 0, grid rows from 1 below the captions: position 4 is model row 4
        // but grid row 5.
        const int row = found + 1;
        m_view.scrollTo(m_view.model()->index(found, 0), QAbstractItemView::PositionAtTop);
        if (m_autoSelect->isChecked() && !m_view.GetSelectedRows().contains(row))
            m_view.SelectRange({row, 1, row, m_view.GetColCount()});
        m_ticker->clear();
    } else {
        prompts::Show(QStringLiteral("All records have been searched. No Match was found."), QString(),
                      prompts::Buttons::Ok, prompts::Icon::Information);
    }
    if (!m_autoSelect->isChecked())
        accept();
}

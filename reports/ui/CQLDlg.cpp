#include "reports/ui/CQLDlg.h"

#include "screening/core/PresetScreens.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

CQLDlg::CQLDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Tallowmere"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Choose the companies to list:"), this));
    m_list = new QListWidget(this);
    m_list->addItems(ScreenNames());
    m_list->setCurrentRow(0);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CQLDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CQLDlg::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &CQLDlg::accept);
    layout->addWidget(buttons);
}

QStringList CQLDlg::ScreenNames()
{
    // The screens a company list applies by name: the Marrowby screens, every industry,
    // the regions and this lists.
    QStringList names = {
        "Full Database", "Industries, in alphabetical order", "Stocks - complete list",
        "Industries, in order of Industry Rank", "Timely Stocks in Timely Industries", "Timely Stocks (1-2 Kolvane)",
        "Conservative Stocks (1-2 Safety)", "High Yielding Stocks", "High 3-5 Yr Appreciation",
        "Cash Generating Companies", "Best Performing Industries - 13 Weeks", "Worst Performing Industries - 13 Weeks",
        "Best Performing Stocks - 13 Weeks", "Worst Performing Stocks - 13 Weeks", "Stocks below book value",
        "Low P/E's", "High P/E's", "High Total Return Stocks", "High 3- to 5-Year dividend returns",
        "Companies w/high return on capital", "Bargin Basement Stocks", "Untimely Stocks (5 Kolvane)",
        "High Yielding non-utility stocks", "High Growth Stocks", "Stock market averages", "Large Cap", "Mid Cap",
        "Small Cap", "Dow Jones Industrial", "Dow Jones Transportation", "Dow Jones Utilities", "SP 500 Stocks",
    };
    names << presets::IndustryNames();
    names << QStringList{"Foreign Only", "US Only", "Americas", "Europe", "Pacific", "Canada", "United Kingdom"};
    names << QStringList{"Stocks Moving Up In Rank", "Stocks Moving Down In Rank", "Stocks w/Rank Suspended",
                         "New Analysts' Commentary", "New Supplements", "New Earnings", "Latest Dividends Declared",
                         "Stocks Adj for Split/Stk Div'd"};
    return names;
}

void CQLDlg::accept()
{
    const QListWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    m_strScreenName = item->text();
    QDialog::accept();
}

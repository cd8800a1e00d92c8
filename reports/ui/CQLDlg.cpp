#include "reports/ui/CQLDlg.h"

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
    return {QStringLiteral("Full Database")};
}

void CQLDlg::accept()
{
    const QListWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    m_strScreenName = item->text();
    QDialog::accept();
}

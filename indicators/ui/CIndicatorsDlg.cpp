/*
 * Fills a list with the catalog's indicator names and keeps it in step with a text entry: typing
 * selects a row, and a click on a row writes its name into the entry, which runs the same search.
 * OK turns the selected row into an indicator id and stores its name in the user profile, where
 * the next dialog finds its starting text.
 */
#include "indicators/ui/CIndicatorsDlg.h"

#include "indicators/core/IndicatorCatalog.h"
#include "chart/core/SyncDisplay.h"
#include "platform/core/Profile.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace {
const QString kSection = QStringLiteral("Chart Analysis");
const QString kValue = QStringLiteral("Indicator");
} // namespace

CIndicatorsDlg::CIndicatorsDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Overlay Indicator"));
    auto* layout = new QVBoxLayout(this);
    m_entry = new QLineEdit(this);
    layout->addWidget(m_entry);
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_list, 1);
    m_defaults = new QCheckBox(QStringLiteral("&Use default values"), this);
    layout->addWidget(m_defaults);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CIndicatorsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(320, 420);

    for (const indicators::IndicatorInfo& info : indicators::Catalog())
        m_list->addItem(QString::fromLatin1(info.chooserText));
    QString current = Profile::User().GetString(kSection, kValue, QString());
    // With nothing remembered the first catalog name is used, so the list has to be filled before
    // this point and hold at least one item.
    if (current.isEmpty())
        current = m_list->item(0)->text();
    connect(m_entry, &QLineEdit::textChanged, this, &CIndicatorsDlg::OnEntryChanged);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { m_entry->setText(item->text()); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    m_entry->setText(current);
    OnEntryChanged(current);
    m_entry->setFocus();
    m_entry->selectAll();
}

void CIndicatorsDlg::OnEntryChanged(const QString& text)
{
    const QString typed = text.toUpper();
    // Case is ignored and the first match in list order wins. An emptied entry is a prefix of
    // every name, so it selects row 0.
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->text().toUpper().startsWith(typed)) {
            m_list->setCurrentRow(i);
            m_list->scrollToItem(m_list->item(i));
            return;
        }
    }
    // No name begins with the text: the selection stays where it was.
}

void CIndicatorsDlg::accept()
{
    const int row = m_list->currentRow();
    const QListWidgetItem* item = m_list->currentItem();
    // A row can be current without being selected, for instance after Ctrl+click, so both are
    // checked.
    if (row < 0 || !item || !item->isSelected()) {
        m_nChosen = kNoIndicator;
    } else {
        // The rows keep catalog order, so row 5 gives First + 5; sorting the list would break this
        // mapping.
        m_nChosen = indicatorid::First + row;
        Profile::User().WriteString(kSection, kValue, item->text());
    }
    QDialog::accept();
}

bool CIndicatorsDlg::UseDefaults() const
{
    return m_defaults->isChecked();
}

int CIndicatorsDlg::DoModal()
{
    return exec() == QDialog::Accepted ? m_nChosen : 2;
}

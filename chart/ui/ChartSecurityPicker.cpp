/*
 * Lets the user narrow a list of securities by typing and pick one. The constructor builds and
 * wires the widgets, then fills the list; each later edit of the filter text rebuilds it from
 * m_choices, which stays whole. A row carries its index into m_choices, so Chosen can return the
 * full record whatever the filter left in view.
 */
#include "chart/ui/ChartSecurityPicker.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ChartSecurityPicker::ChartSecurityPicker(std::vector<ChartChoice> choices, QWidget* parent)
    : QDialog(parent), m_choices(std::move(choices))
{
    setWindowTitle(QStringLiteral("Technical Analysis"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Company, industry or index (name or ticker):"), this));
    m_filter = new QLineEdit(this);
    layout->addWidget(m_filter);
    m_list = new QListWidget(this);
    layout->addWidget(m_list, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // With no current row, as when nothing matches the filter, OK leaves the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (m_list->currentItem())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_filter, &QLineEdit::textChanged, this, &ChartSecurityPicker::Refill);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    resize(420, 480);
    Refill();
}

void ChartSecurityPicker::Refill()
{
    const QString text = m_filter->text().trimmed();
    m_list->clear();
    for (size_t i = 0; i < m_choices.size(); ++i) {
        const ChartChoice& c = m_choices[i];
        // The name matches anywhere, the ticker from its start: "ib" finds the ticker IBM, while
        // "bm" needs a name that holds it.
        if (!text.isEmpty() && !c.name.contains(text, Qt::CaseInsensitive) && !c.ticker.startsWith(text, Qt::CaseInsensitive))
            continue;
        auto* item = new QListWidgetItem(c.name.trimmed() + QStringLiteral("  (") + c.ticker.trimmed() + QStringLiteral(")"), m_list);
        // The row number would not do here, since it shifts as soon as the filter skips a choice.
        item->setData(Qt::UserRole, int(i));
    }
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
}

ChartChoice ChartSecurityPicker::Chosen() const
{
    const QListWidgetItem* item = m_list->currentItem();
    // An empty list gives a default choice, whose id is 0.
    if (!item)
        return {};
    const int i = item->data(Qt::UserRole).toInt();
    return i >= 0 && size_t(i) < m_choices.size() ? m_choices[size_t(i)] : ChartChoice{};
}

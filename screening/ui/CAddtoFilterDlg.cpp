#include "screening/ui/CAddtoFilterDlg.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/ui/CQLView.h"
#include "platform/ui/HelpPopups.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

namespace {

QRect Du(int x, int y, int w, int h)
{
    auto px = [](int v) { return (v * 3 + 1) / 2; };
    auto py = [](int v) { return (v * 13 + 4) / 8; };
    return QRect(px(x), py(y), px(w), py(h));
}

} // namespace

CAddtoFilterDlg::CAddtoFilterDlg(CQLView& view, QWidget* parent)
    : QDialog(parent ? parent : &view), m_view(view)
{
    setWindowTitle(QStringLiteral("Add to Filter"));
    // The layout is in dialog units of a small 8-point face.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    setFixedSize(Du(0, 0, 138, 159).size());
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);
    setAutoFillBackground(true);

    (new QLabel(QStringLiteral("Currently excluded from filter:"), this))->setGeometry(Du(5, 3, 120, 8));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("1070"));
    m_list->setGeometry(Du(5, 12, 120, 101));
    m_list->setSelectionMode(QAbstractItemView::MultiSelection);
    m_list->setSortingEnabled(true);
    // Pop-up help of the list: F1 on it or a right click on it.
    HelpPopups::Install(this, {{m_list, 0x81B3042Eu}}, [] { return theApp().Settings().installFolder; });
    auto* hint = new QLabel(QStringLiteral("Select which stock(s) you want to add to the current filter. Then Click OK."), this);
    hint->setWordWrap(true);
    // The instructions take the lines their font needs; the buttons and the box grow below them.
    QRect hintRect = Du(5, 117, 126, 19);
    const int extra = std::max(0, hint->heightForWidth(hintRect.width()) - hintRect.height());
    hintRect.setHeight(hintRect.height() + extra);
    hint->setGeometry(hintRect);
    setFixedSize(Du(0, 0, 138, 159).size() + QSize(0, extra));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(Du(5, 138, 44, 14).translated(0, extra));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setGeometry(Du(87, 138, 44, 14).translated(0, extra));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Each entry remembers its record, so two companies of the same name stay apart.
    m_list->setUpdatesEnabled(false);
    {
        std::lock_guard<std::recursive_mutex> lock(m_view.tableLock);
        const auto& records = m_view.table.Records();
        for (std::size_t i = 0; i < records.size(); ++i) {
            const CompanyRecord& record = *records[i];
            if (record.included == 0 || record.passing != 0)
                continue;
            auto* item = new QListWidgetItem(CompanyRecord::Text(record.name));
            item->setData(Qt::UserRole, QVariant::fromValue<quintptr>(quintptr(records[i].get())));
            m_list->addItem(item);
        }
    }
    m_list->setUpdatesEnabled(true);
}

bool CAddtoFilterDlg::Run(CQLView& view)
{
    CAddtoFilterDlg dialog(view);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    view.UpdateFilteredRows();
    view.Redraw();
    return true;
}

void CAddtoFilterDlg::accept()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_view.tableLock);
        const auto& records = m_view.table.Records();
        for (QListWidgetItem* item : m_list->selectedItems()) {
            const quintptr chosen = item->data(Qt::UserRole).value<quintptr>();
            // The record is still the view's: the modal dialog keeps the list as it was.
            for (const auto& record : records)
                if (quintptr(record.get()) == chosen)
                    record->passing = 1;
        }
    }
    QDialog::accept();
}

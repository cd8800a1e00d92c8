/*
 * Asks for one integer. exec writes the stored value into the edit and selects it; OK arrives at
 * accept, which closes the dialog only when the text passes the range check. Cancel goes to reject
 * and leaves the stored value alone.
 */
#include "platform/ui/IntegerFieldDlg.h"
#include "platform/ui/CPropertySheet.h"

#include "platform/core/Prompts.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

IntegerFieldDlg::IntegerFieldDlg(const QString& caption, const QString& label, int editId, int minimum, int maximum,
                                 QWidget* parent)
    : QDialog(parent), m_editId(editId), m_min(minimum), m_max(maximum)
{
    setWindowTitle(caption);
    auto* layout = new QGridLayout(this);
    auto* text = new QLabel(label, this);
    m_edit = new QLineEdit(this);
    // The id in decimal is the object name, so the edit can be found with findChild.
    m_edit->setObjectName(QString::number(editId));
    // No mask: OK reads the text as every typed figure is and refuses what is no integer
    // in range, where a mask dropped keystrokes ("-3" became 3, "1e2" 12).
    text->setBuddy(m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &IntegerFieldDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &IntegerFieldDlg::reject);
    layout->addWidget(text, 0, 0);
    layout->addWidget(m_edit, 1, 0);
    layout->addWidget(buttons, 0, 1, 2, 1);
}

bool IntegerFieldDlg::DoDataExchange(bool save)
{
    if (!save) {
        m_edit->setText(QString::number(m_value));
        return true;
    }
    int v = 0;
    if (!TakeInt(m_edit, m_min, m_max, &v))
        return false;
    // Reached only after a successful check, so a refused entry leaves the former value.
    m_value = v;
    return true;
}

int IntegerFieldDlg::exec()
{
    // The edit is filled here, so SetValue must come before exec; text left from a cancelled run
    // is overwritten.
    DoDataExchange(false);
    m_edit->selectAll();
    return QDialog::exec();
}

void IntegerFieldDlg::accept()
{
    if (DoDataExchange(true))
        QDialog::accept();
}

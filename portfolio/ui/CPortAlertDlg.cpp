/*
 * Shows one alert's text, set at construction, in a window that deletes itself once closed, so it
 * must be created with new.
 */
#include "portfolio/ui/CPortAlertDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CPortAlertDlg::CPortAlertDlg(const QString& text, QWidget* parent)
    : QDialog(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Alert Notification"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(text.trimmed(), this);
    m_text->setWordWrap(true);
    // Keeps an alert containing HTML-like tags from being rendered as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setMinimumWidth(220);
    layout->addWidget(m_text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
}

// Lacks any outer whitespace the constructor trimmed.
QString CPortAlertDlg::Text() const { return m_text->text(); }

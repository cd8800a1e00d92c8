/*
 * Puts a yes/no question and hands the answer back to the caller, storing nothing about it. The
 * one lasting effect is the profile entry written by the check box; the entry is not read here, so
 * whether to ask at all is the caller's decision.
 */
#include "online/ui/CIntradayPricesDlg.h"

#include "platform/core/Profile.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The click handler keeps a reference to the profile, which must therefore outlive the dialog.
CIntradayPricesDlg::CIntradayPricesDlg(Profile& profile, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Intraday Prices"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("While connected to the internet you may obtain 20 minute delayed quotes free on "
                                           "7,500+ stocks every 5 minutes."), this);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(new QLabel(QStringLiteral("Do you want intraday prices?"), this));
    m_dontShow = new QCheckBox(QStringLiteral("Don't show this dialog again."), this);
    layout->addWidget(m_dontShow);
    // Any click, also one that clears the box, means the notice is not wanted again.
    connect(m_dontShow, &QCheckBox::clicked, this, [&profile] {
        // Written at the click, so it holds whichever button then closes the dialog.
        profile.WriteInt(QStringLiteral("Intraday"), QStringLiteral("Show"), 0);
    });
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* yes = buttons->addButton(QStringLiteral("Yes"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("No"), QDialogButtonBox::RejectRole);
    yes->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Escape counts as "No".
bool CIntradayPricesDlg::Ask()
{
    return exec() == QDialog::Accepted;
}

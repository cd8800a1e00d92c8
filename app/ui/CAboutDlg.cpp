#include "app/ui/CAboutDlg.h"

#include "app/core/AppSettings.h"
#include "platform/core/Profile.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Marrowby Tallyvane"));
    Profile& profile = Profile::User();
    m_strOwner = profile.GetString(QStringLiteral("Settings"), QStringLiteral("RegisteredOwner"),
                                   QString::fromLatin1(settingsdefaults::kRegisteredOwner)).left(kMaxOwnerLength);
    m_strOrganization = profile.GetString(QStringLiteral("Settings"), QStringLiteral("RegisteredOrganization")).left(kMaxOwnerLength);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("<b>Marrowby Tallyvane</b>"), this);
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("Version 3.0      01/14/2004"), this));
    layout->addWidget(new QLabel(QStringLiteral("This product is licensed to:"), this));
    m_owner = new QLabel(m_strOwner, this);
    m_owner->setObjectName(QStringLiteral("owner"));
    m_organization = new QLabel(m_strOrganization, this);
    m_organization->setObjectName(QStringLiteral("organization"));
    layout->addWidget(m_owner);
    layout->addWidget(m_organization);
    auto* warning = new QLabel(QStringLiteral("Warning: this computer program is protected by copyright law and international "
                                              "treaties. Unauthorized reproduction or distribution of this program, or any "
                                              "portion of it, may result in severe civil and criminal penalties."),
                               this);
    warning->setWordWrap(true);
    layout->addWidget(warning);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

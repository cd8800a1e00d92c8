/*
 * Shows one tip at a time from a list read once, when the dialog is built. The tip number is kept
 * in m_current; both step buttons pass it through tips::Wrap with the list's size, and ShowTip
 * then puts the matching text in the label. Nothing is saved here: the caller reads the number and
 * the check box after exec() returns.
 */
#include "app/ui/CMyTips.h"

#include "appservices/core/TipsFile.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CMyTips::CMyTips(const QString& tipsFile, int firstTip, bool showAtStartup, QWidget* parent)
    : QDialog(parent), m_tips(tips::ReadTips(tipsFile))
{
    setWindowTitle(QStringLiteral("Tip of the Day"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("<b>Did you know...</b>"), this);
    layout->addWidget(heading);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("tipText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setMinimumSize(360, 90);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_text, 1);
    m_showAtStartup = new QCheckBox(QStringLiteral("&Show Tips at Startup"), this);
    m_showAtStartup->setChecked(showAtStartup);
    layout->addWidget(m_showAtStartup);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    auto* next = new QPushButton(QStringLiteral("&Next Tip"), this);
    auto* previous = new QPushButton(QStringLiteral("&Previous Tip"), this);
    auto* tutorial = new QPushButton(QStringLiteral("Run Tutorial"), this);
    for (QPushButton* b : {ok, next, previous, tutorial})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(next, &QPushButton::clicked, this, &CMyTips::OnNextTip);
    connect(previous, &QPushButton::clicked, this, &CMyTips::OnPreviousTip);
    // 147 differs from QDialog's own Accepted (1) and Rejected (0), so exec()'s caller can tell
    // this button from OK or Escape.
    connect(tutorial, &QPushButton::clicked, this, [this] { done(kRunTutorial); });
    // At startup the caller passes the stored number plus one, which may lie past the last tip.
    m_current = tips::Wrap(firstTip, int(m_tips.size()));
    ShowTip();
}

bool CMyTips::ShowAtStartup() const { return m_showAtStartup->isChecked(); }

QString CMyTips::TipText() const { return m_text->text(); }

void CMyTips::OnNextTip()
{
    m_current = tips::Wrap(m_current + 1, int(m_tips.size()));
    ShowTip();
}

void CMyTips::OnPreviousTip()
{
    m_current = tips::Wrap(m_current - 1, int(m_tips.size()));
    ShowTip();
}

void CMyTips::ShowTip()
{
    // Tips count from 1 but the list from 0, so tip 3 is m_tips[2]; 0 must not reach the index,
    // which would be -1.
    m_text->setText(m_current > 0 ? m_tips[m_current - 1] : QStringLiteral("There are no tips to show."));
}

#include "portfolio/ui/CPPageAlertDetails.h"

#include "platform/core/Missing.h"
#include "portfolio/core/PortfolioAlerts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CPPageAlertDetails::CPPageAlertDetails(QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Alert Details"));
    auto* layout = new QVBoxLayout(this);
    auto* issue = new QGroupBox(QStringLiteral("Issue alert when:"), this);
    auto* g = new QGridLayout(issue);
    const char* const captions[] = {"&Price reaches High or Low Limit", "Price &moves more than", "Price moves more &than",
                                    "V&olume Exceeds", "&Marrowby Supplement Issued or Rank has changed", "&News"};
    for (int i = 0; i < 6; ++i)
        m_switches[size_t(i)] = new QCheckBox(QString::fromLatin1(captions[i]), issue);
    m_high = new QLineEdit(issue);
    m_low = new QLineEdit(issue);
    m_high->setReadOnly(true);
    m_low->setReadOnly(true);
    m_dollars = new QLineEdit(issue);
    m_percent = new QLineEdit(issue);
    m_volume = new QLineEdit(issue);
    m_volume->setMaxLength(15);
    g->addWidget(m_switches[0], 0, 0, 1, 4);
    g->addWidget(new QLabel(QStringLiteral("&High Limit:"), issue), 1, 0);
    g->addWidget(m_high, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("&Low Limit:"), issue), 1, 2);
    g->addWidget(m_low, 1, 3);
    g->addWidget(m_switches[1], 2, 0);
    g->addWidget(m_dollars, 2, 1);
    g->addWidget(m_switches[2], 3, 0);
    g->addWidget(m_percent, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("%."), issue), 3, 2);
    g->addWidget(m_switches[3], 4, 0);
    g->addWidget(m_volume, 4, 1);
    g->addWidget(m_switches[4], 5, 0, 1, 4);
    g->addWidget(m_switches[5], 6, 0, 1, 4);
    layout->addWidget(issue);
    auto* frequency = new QGroupBox(QStringLiteral("Frequency:"), this);
    auto* f = new QHBoxLayout(frequency);
    f->addWidget(new QLabel(QStringLiteral("Wait"), frequency));
    m_frequency = new QComboBox(frequency);
    m_frequency->addItems({QStringLiteral("15 Minutes"), QStringLiteral("30 Minutes"), QStringLiteral("1 Hour"),
                           QStringLiteral("Unitl Next Trading Day")});
    f->addWidget(m_frequency);
    f->addWidget(new QLabel(QStringLiteral("before issuing the same alert for this company."), frequency));
    layout->addWidget(frequency);
    layout->addStretch(1);
    for (QCheckBox* box : m_switches)
        connect(box, &QCheckBox::toggled, this, [this] { m_modified = true; });
    for (QLineEdit* e : {m_dollars, m_percent, m_volume})
        connect(e, &QLineEdit::textEdited, this, [this] { m_modified = true; });
    connect(m_frequency, &QComboBox::activated, this, [this] { m_modified = true; });
}

void CPPageAlertDetails::Load(const portfolio::PositionRecord& p)
{
    for (int i = 0; i < 6; ++i)
        m_switches[size_t(i)]->setChecked(p.alertFlags[i] != 0);
    m_frequency->setCurrentIndex(p.alertWait >= 0 && p.alertWait < 4 ? p.alertWait : -1);
    auto show = [](QLineEdit* e, double v) {
        if (!IsMissing(v) && v != double(MISSING_VALUE))
            e->setText(QString::asprintf("%.2f", v));
    };
    show(m_dollars, p.moveDollars);
    show(m_high, p.highLimit);
    show(m_low, p.lowLimit);
    show(m_percent, p.movePercent);
    if (p.volumeLimit != MISSING_INT32)
        m_volume->setText(QString::number(p.volumeLimit));
    m_modified = false;
}

void CPPageAlertDetails::Store(portfolio::PositionRecord& p) const
{
    p.moveDollars = m_dollars->text().trimmed().toFloat();
    p.movePercent = m_percent->text().trimmed().toFloat();
    bool ok = false;
    const int volume = m_volume->text().trimmed().toInt(&ok);
    p.volumeLimit = ok ? volume : 0;
    for (int i = 0; i < 6; ++i)
        p.alertFlags[i] = m_switches[size_t(i)]->isChecked() ? 1 : 0;
    p.alertWait = m_frequency->currentIndex();
}

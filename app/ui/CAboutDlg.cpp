/*
 * Fills the About box once, in the constructor: the registered owner and organisation come from
 * the user profile, are cut to length and kept in members, and the two named labels show them.
 * Beside the title runs a small painted animation whose timer steps a frame counter; each repaint
 * is worked out from that counter alone.
 */
#include "app/ui/CAboutDlg.h"

#include "appservices/core/AppSettings.h"
#include "platform/core/Profile.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The box's little animation: bars of a chart rising one after the other, then again.
class AboutAnimation : public QWidget {
public:
    explicit AboutAnimation(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("animation"));
        // The size is fixed because paintEvent draws at fixed pixel positions: the fifth bar ends
        // at x 58 and reaches up to y 4.
        setFixedSize(64, 48);
        m_timer.setInterval(120);
        // The counter wraps after 32 steps of 120 ms, so one cycle takes about 3.8 seconds.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_frame = (m_frame + 1) % kFrames;
            update();
        });
    }

protected:
    // The timer runs only while the widget is shown; m_frame is kept on hiding, so the animation
    // goes on where it stopped.
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(0, 128, 128));
        const int bars = 5;
        // Bar i starts at frame 3i and is full at 3i + 6. At frame 9, bars 0 and 1 are full, bar 2
        // is half grown and bar 3 still has no height.
        for (int i = 0; i < bars; ++i) {
            // Each bar grows in its turn up to its height.
            const double grown = std::clamp((m_frame - i * 3) / 6.0, 0.0, 1.0);
            const double full = 10 + i * 7;
            const double h = full * grown;
            p.fillRect(QRectF(6 + i * 11, 42 - h, 8, h), QColor(255, 255, 255, 220));
        }
        p.setPen(QPen(QColor(255, 214, 0), 2));
        // The last bar is full at frame 18, so the line crosses finished bars and stays until the
        // wrap.
        if (m_frame >= 20)
            p.drawLine(QPointF(6, 34), QPointF(58, 8));
    }

private:
    static constexpr int kFrames = 32;
    QTimer m_timer;
    int m_frame = 0;
};

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Marrowby Tallyvane"));
    Profile& profile = Profile::User();
    m_strOwner = profile.GetString(QStringLiteral("Settings"), QStringLiteral("RegisteredOwner"),
                                   QString::fromLatin1(settingsdefaults::kRegisteredOwner)).left(kMaxOwnerLength);
    m_strOrganization = profile.GetString(QStringLiteral("Settings"), QStringLiteral("RegisteredOrganization")).left(kMaxOwnerLength);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new AboutAnimation(this));
    auto* title = new QLabel(QStringLiteral("<b>Marrowby Tallyvane</b>"), this);
    top->addWidget(title, 1);
    layout->addLayout(top);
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

#pragma once
// Alert mail in the tests: a view's delivery pointed at a local SMTP port, and a wait for
// what it is sending.
#include "platform/core/Mail.h"
#include "portfolio/ui/PortfolioAlertDelivery.h"

#include <QApplication>
#include <QElapsedTimer>

namespace portfolio::test {

inline void MailThrough(PortfolioAlertDelivery& delivery, const QString& server, int port, int timeoutMs = 3000)
{
    delivery.smtpSettings = [server, port, timeoutMs] {
        mail::SmtpSettings s;
        s.server = server;
        s.port = port;
        s.from = QStringLiteral("alerts@example.com");
        s.timeoutMs = timeoutMs;
        return s;
    };
}

// Runs the event loop until the delivery has nothing left to send (10 s at most).
inline void WaitUntilSent(const PortfolioAlertDelivery& delivery)
{
    QElapsedTimer t;
    t.start();
    while (delivery.Sending() && t.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
}

} // namespace portfolio::test

#include "platform/core/StopSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_writeFd = -1;

extern "C" void WriteStopByte(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a request: this one may go.
    [[maybe_unused]] const ssize_t n = write(g_writeFd, &byte, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals(std::function<void(int)> onStop, QObject* parent)
    : QObject(parent), m_onStop(std::move(onStop))
{
    if (g_writeFd != -1 || pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_writeFd = m_fds[1];
    m_notifier = new QSocketNotifier(m_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { Drain(); });
    struct sigaction action = {};
    action.sa_handler = WriteStopByte;
    sigemptyset(&action.sa_mask);
    // SA_RESTART: a read or write of the program's own cut by the signal goes on.
    // No SA_RESETHAND: a second signal during the save is one more byte, never the default kill.
    action.sa_flags = SA_RESTART;
    m_installed = true;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        // Ignored from the start (nohup, a job a shell put in the background): the user asked
        // for that, and it stays so.
        struct sigaction now = {};
        if (sigaction(kSignals[i], nullptr, &now) == 0 && now.sa_handler == SIG_IGN)
            continue;
        m_set[i] = sigaction(kSignals[i], &action, &m_before[i]) == 0;
        m_installed = m_installed && m_set[i];
    }
}

StopSignals::~StopSignals()
{
    for (size_t i = 0; i < std::size(kSignals); ++i)
        if (m_set[i])
            sigaction(kSignals[i], &m_before[i], nullptr);
    if (m_fds[1] == -1)
        return;
    g_writeFd = -1;
    delete m_notifier;
    close(m_fds[0]);
    close(m_fds[1]);
}

void StopSignals::Drain()
{
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = read(m_fds[0], bytes, sizeof bytes);
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            if (m_onStop)
                m_onStop(bytes[i]);
    }
}

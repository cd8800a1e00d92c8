#include "platform/core/StopSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <semaphore.h>
#include <thread>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_writeFd = -1;
// The watch's wake-up and the first signal it has not seen yet (lock-free: safe in a handler).
sem_t g_watchWake;
volatile sig_atomic_t g_watching = 0;
std::atomic<int> g_unwatchedSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free);

void TellTheWatch(int signal)
{
    int none = 0;
    g_unwatchedSignal.compare_exchange_strong(none, signal);
    sem_post(&g_watchWake);
}

extern "C" void WriteStopByte(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a request: this one may go.
    [[maybe_unused]] const ssize_t n = write(g_writeFd, &byte, 1);
    // The thread that reads the pipe may never come back to it (blocked, or in a loop the close
    // never ends): the watch hears of the signal here.
    if (g_watching)
        TellTheWatch(signal);
    errno = saved;
}

} // namespace

// A thread of its own, for the program's may be the one that never comes back.
class StopSignals::Watch {
public:
    using Clock = std::chrono::steady_clock;

    Watch(int boundMs, std::function<bool()> held, std::string said)
        : m_bound(boundMs), m_held(std::move(held)), m_said(std::move(said))
    {
        g_unwatchedSignal = 0;
        m_thread = std::thread([this] { Run(); });
        g_watching = 1;
    }
    ~Watch()
    {
        g_watching = 0;
        {
            const std::lock_guard lock(m_mutex);
            m_gone = true;
        }
        sem_post(&g_watchWake);
        m_thread.join();
        while (sem_trywait(&g_watchWake) == 0) {
        }
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    void Arm(int signal)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_deadline) {
                m_deadline = Clock::now() + m_bound;
                m_signal = signal;
            }
        }
        sem_post(&g_watchWake);
    }
    void StandDown()
    {
        const std::lock_guard lock(m_mutex);
        m_deadline.reset();
        g_unwatchedSignal = 0;
    }

private:
    void Run()
    {
        // Woken by a signal, by a change here, and while a bound runs, often enough to see `held`.
        constexpr auto kLook = std::chrono::milliseconds(100);
        for (;;) {
            std::optional<Clock::time_point> wake;
            {
                const std::lock_guard lock(m_mutex);
                if (m_gone)
                    return;
                if (const int signal = g_unwatchedSignal.exchange(0); signal != 0 && !m_deadline) {
                    m_deadline = Clock::now() + m_bound;
                    m_signal = signal;
                }
                if (m_deadline) {
                    const Clock::time_point now = Clock::now();
                    if (m_held && m_held())
                        m_deadline = now + m_bound;
                    if (now >= *m_deadline) {
                        // No stdio: the program's thread may hold its lock.
                        (void)!::write(STDERR_FILENO, m_said.data(), m_said.size());
                        ::_exit(128 + m_signal);
                    }
                    wake = std::min(*m_deadline, now + kLook);
                }
            }
            if (!wake) {
                sem_wait(&g_watchWake);
                continue;
            }
            // The steady clock is the monotonic one.
            const auto since = wake->time_since_epoch();
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
            const timespec at{time_t(seconds.count()), long(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())};
            sem_clockwait(&g_watchWake, CLOCK_MONOTONIC, &at);
        }
    }

    const std::chrono::milliseconds m_bound;
    const std::function<bool()> m_held;
    const std::string m_said;
    std::mutex m_mutex;
    std::optional<Clock::time_point> m_deadline;
    int m_signal = 0;
    bool m_gone = false;
    std::thread m_thread;
};

StopSignals::StopSignals(std::function<void(int)> onStop, QObject* parent)
    : QObject(parent), m_onStop(std::move(onStop))
{
    if (g_writeFd != -1 || pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_writeFd = m_fds[1];
    sem_init(&g_watchWake, 0, 0);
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
    m_watch.reset();
    g_writeFd = -1;
    sem_destroy(&g_watchWake);
    delete m_notifier;
    close(m_fds[0]);
    close(m_fds[1]);
}

void StopSignals::EndWithin(int boundMs, std::function<bool()> held, std::string said)
{
    if (m_installed && !m_watch)
        m_watch = std::make_unique<Watch>(boundMs, std::move(held), std::move(said));
}

void StopSignals::Arm(int signal)
{
    if (m_watch)
        m_watch->Arm(signal);
}

void StopSignals::StandDown()
{
    if (m_watch)
        m_watch->StandDown();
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

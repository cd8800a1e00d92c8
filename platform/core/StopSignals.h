#pragma once
// The signals that ask the program to end (SIGTERM from a logout, a shutdown or systemd,
// SIGHUP when its terminal closes, SIGINT for Ctrl+C), handed to the thread that made this
// object as a call of `onStop`, where the program can end as its own Exit does. The handler
// itself only writes a byte to a pipe: nothing else is safe inside a signal handler.
// A signal ignored when the object is made (the program started under nohup, or put in the
// background by a shell) stays ignored.
// One object at a time; the handlers that were there before come back when it goes.
#include <QObject>

#include <csignal>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

class StopSignals : public QObject {
public:
    explicit StopSignals(std::function<void(int signal)> onStop, QObject* parent = nullptr);
    ~StopSignals() override;
    // False when the pipe or a handler could not be set up (the signals then act as before);
    // a signal left ignored is no failure.
    bool Installed() const { return m_installed; }
    // Hands on now the signals that came so far, for code that runs no event loop and must
    // know before its next step (otherwise they come with the event loop's next turn).
    void DeliverNow() { Drain(); }

    // A last resort, for a close that never finishes: from the first stop signal on (made
    // known by the handler itself, however busy or blocked the thread of this object is) the
    // process ends where it stands within `boundMs`, `said` written to standard error and with
    // the status a shell gives a program the signal ended (128 + its number), unless the
    // program stood down first or this object went (the close finished). While `held` says so
    // (asked from another thread: a wait the user sees), the time counts again. Further
    // signals change nothing: the first one's time runs.
    void EndWithin(int boundMs, std::function<bool()> held, std::string said);
    // A close a signal asked for begins (its bound runs from now, unless already running).
    void Arm(int signal);
    // The program stays open after all: no bound runs until the next signal.
    void StandDown();

    static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

private:
    void Drain();

    class Watch;
    std::unique_ptr<Watch> m_watch;

    std::function<void(int)> m_onStop;
    QSocketNotifier* m_notifier = nullptr;
    int m_fds[2] = {-1, -1};
    struct sigaction m_before[std::size(kSignals)] = {};
    bool m_set[std::size(kSignals)] = {};
    bool m_installed = false;
};

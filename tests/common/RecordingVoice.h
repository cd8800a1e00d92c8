#pragma once
// A voice for the speech object that keeps the sentences it is given and counts the times
// it is cut off, so a test reads what the user would have heard.
#include "platform/core/Speech.h"

#include <QStringList>
#include <atomic>
#include <mutex>
#include <utility>

namespace testutil {

// What the voices made on it were given (the speech object speaks on a thread of its own).
struct VoiceLog {
    QStringList Spoken() const
    {
        std::lock_guard guard(lock);
        return spoken;
    }
    std::atomic<int> purges{0};
    mutable std::mutex lock;
    QStringList spoken;
};

class RecordingVoice : public speech::Voice {
public:
    explicit RecordingVoice(VoiceLog* log) : m_log(log) {}
    void SpeakAsync(const QString& text) override
    {
        std::lock_guard guard(m_log->lock);
        m_log->spoken.append(text);
    }
    void Purge() override { ++m_log->purges; }

private:
    VoiceLog* m_log;
};

// The voice the speech objects made while it lives get, as the program sets the system's
// at start-up (a test program otherwise has none).
class VoicesFrom {
public:
    explicit VoicesFrom(speech::VoiceFactory factory) : m_previous(speech::SetVoiceFactory(std::move(factory))) {}
    ~VoicesFrom() { speech::SetVoiceFactory(std::move(m_previous)); }
    VoicesFrom(const VoicesFrom&) = delete;
    VoicesFrom& operator=(const VoicesFrom&) = delete;

private:
    speech::VoiceFactory m_previous;
};

} // namespace testutil

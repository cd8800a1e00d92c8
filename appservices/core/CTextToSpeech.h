#pragma once
// The main frame's speech object: speaks short greetings and notices when the
// user has speech switched on (Settings\UseSpeech, read anew on every call).
#include "platform/core/Speech.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class Profile;

class CTextToSpeech {
public:
    static constexpr int kFailed = int(0x80004005);  // no voice could be created
    using VoiceFactory = speech::VoiceFactory;

    // The voice comes from `factory`: by default the one the program set (see speech::SetVoiceFactory).
    explicit CTextToSpeech(VoiceFactory factory = speech::CreateVoice, int delayMs = 1000);
    ~CTextToSpeech();
    CTextToSpeech(const CTextToSpeech&) = delete;
    CTextToSpeech& operator=(const CTextToSpeech&) = delete;

    // Creates the voice: 0, or kFailed when none is available. Once a voice exists a
    // further call keeps it and returns 0.
    int Initialize();
    // Queues the text when speech is on; it is spoken after a short pause, behind
    // anything still being spoken. Returns at once: the pause never holds up the caller.
    void Speak(QString text);
    // Discards what is queued and cuts off the current sentence.
    void Stop();

    bool HasVoice() const { return m_ready; }

private:
    void Run();

    VoiceFactory m_factory;
    std::unique_ptr<speech::Voice> m_voice;  // set once, before the speaking thread starts
    std::atomic<bool> m_ready{false};
    int m_delayMs;

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<QString> m_queue;
    unsigned m_generation = 0;  // bumped by Stop so a pending pause is abandoned
    bool m_quit = false;
    std::thread m_worker;
};

// Start-up speech check of the main frame: initialises the speech object and records
// in the profile whether speech can be used; asks once whether to use it after an
// engine has become available.
void RunSpeechStartupCheck(CTextToSpeech& speech, Profile& profile);

// "Mute Speech": toggles Settings\UseSpeech; the menu item is checked while it is 0.
void ToggleMuteSpeech(Profile& profile);
bool IsSpeechMuted(const Profile& profile);

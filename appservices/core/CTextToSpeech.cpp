#include "appservices/core/CTextToSpeech.h"

#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"

#include <chrono>

CTextToSpeech::CTextToSpeech(VoiceFactory factory, int delayMs)
    : m_factory(std::move(factory))
    , m_delayMs(delayMs)
{
}

CTextToSpeech::~CTextToSpeech()
{
    {
        std::lock_guard lock(m_lock);
        m_quit = true;
        m_queue.clear();
        ++m_generation;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    if (m_voice)
        m_voice->Purge();
}

int CTextToSpeech::Initialize()
{
    std::lock_guard lock(m_lock);
    // Once a voice speaks it stays: the speaking thread may be using it right now.
    if (m_ready)
        return 0;
    m_voice = m_factory ? m_factory() : nullptr;
    if (!m_voice)
        return kFailed;
    // A voice that cannot reach an audio output is kept (as the engine would keep it),
    // but the user is told why nothing will be heard.
    if (!m_voice->CanSpeak())
        prompts::Show(QStringLiteral("Error initializing speech objects. Shutting down."), QStringLiteral("Error"),
                      prompts::Buttons::Ok, prompts::Icon::Error);
    m_worker = std::thread([this] { Run(); });
    m_ready = true;
    return 0;
}

void CTextToSpeech::Speak(QString text)
{
    if (!m_ready || Profile::User().GetInt("Settings", "UseSpeech", 0) == 0)
        return;
    {
        std::lock_guard lock(m_lock);
        m_queue.push_back(std::move(text));
    }
    m_wake.notify_all();
}

void CTextToSpeech::Stop()
{
    if (!m_ready)
        return;
    // Under the lock the speaking thread hands sentences over: a sentence is either
    // with the voice already (and cut off here) or still queued (and discarded).
    std::lock_guard lock(m_lock);
    m_queue.clear();
    ++m_generation;
    m_voice->Purge();
    m_wake.notify_all();
}

void CTextToSpeech::Run()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        if (m_quit)
            return;
        const unsigned generation = m_generation;
        // The pause before speaking; Stop or shutdown abandons it.
        const bool interrupted = m_wake.wait_for(lock, std::chrono::milliseconds(m_delayMs),
                                                 [&] { return m_quit || m_generation != generation; });
        if (m_quit)
            return;
        if (interrupted || m_queue.empty())
            continue;
        QString text = std::move(m_queue.front());
        m_queue.pop_front();
        // Handed over under the lock (the voice only queues it), so Stop cannot fall
        // between taking the sentence and giving it to the voice.
        m_voice->SpeakAsync(text);
    }
}

void RunSpeechStartupCheck(CTextToSpeech& speech, Profile& profile)
{
    const int wasDisabled = profile.GetInt("Settings", "DisableUseSpeech", 0);
    if (speech.Initialize() == CTextToSpeech::kFailed) {
        profile.WriteInt("Settings", "UseSpeech", 0);
        profile.WriteInt("Settings", "DisableUseSpeech", 1);
        return;
    }
    profile.WriteInt("Settings", "DisableUseSpeech", 0);
    if (wasDisabled == 1) {
        const bool yes = prompts::Show(
                             "Do you wish to use the Text-To-Speech feature?\n\nIf you later change your mind you can change "
                             "this setting by going to FILE | PREFERENCES | CONNECTIONS tab.",
                             "Message", prompts::Buttons::YesNo, prompts::Icon::Question, prompts::Answer::No)
                         == prompts::Answer::Yes;
        profile.WriteInt("Settings", "UseSpeech", yes ? 1 : 0);
    }
}

void ToggleMuteSpeech(Profile& profile)
{
    const int on = profile.GetInt("Settings", "UseSpeech", 0);
    profile.WriteInt("Settings", "UseSpeech", on ? 0 : 1);
}

bool IsSpeechMuted(const Profile& profile) { return profile.GetInt("Settings", "UseSpeech", 0) == 0; }

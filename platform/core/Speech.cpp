#include "platform/core/Speech.h"

#include <espeak-ng/speak_lib.h>

#include <mutex>
#include <utility>
#include <vector>

namespace speech {

namespace {
// espeak-ng keeps one engine per process; every use goes through this lock.
std::mutex g_engineLock;
// Set on the main thread before any speech object asks for a voice.
VoiceFactory g_voiceFactory;
enum class Mode { None, Playback, Synchronous };
Mode g_mode = Mode::None;

bool InitLocked(Mode mode)
{
    if (g_mode == mode)
        return true;
    if (g_mode != Mode::None) {
        espeak_Terminate();
        g_mode = Mode::None;
    }
    const espeak_AUDIO_OUTPUT out = mode == Mode::Playback ? AUDIO_OUTPUT_PLAYBACK : AUDIO_OUTPUT_SYNCHRONOUS;
    if (espeak_Initialize(out, 500, nullptr, 0) <= 0)
        return false;
    if (espeak_SetVoiceByName("en") != EE_OK)
        return false;
    g_mode = mode;
    return true;
}

class EspeakVoice : public Voice {
public:
    explicit EspeakVoice(bool canSpeak = true) : m_canSpeak(canSpeak) {}
    bool CanSpeak() const override { return m_canSpeak; }
    void SpeakAsync(const QString& text) override
    {
        const QByteArray utf8 = text.toUtf8();
        std::lock_guard lock(g_engineLock);
        if (!InitLocked(Mode::Playback))
            return;
        espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    }
    void Purge() override
    {
        std::lock_guard lock(g_engineLock);
        if (g_mode == Mode::Playback)
            espeak_Cancel();
    }

private:
    bool m_canSpeak;
};
} // namespace

std::unique_ptr<Voice> CreateSystemVoice()
{
    std::lock_guard lock(g_engineLock);
    if (InitLocked(Mode::Playback))
        return std::make_unique<EspeakVoice>();
    // The engine and its voice data are there but no audio output opened: a voice that
    // cannot speak, so the program can say why speech stays silent.
    if (!InitLocked(Mode::Synchronous))
        return nullptr;
    espeak_Terminate();
    g_mode = Mode::None;
    return std::make_unique<EspeakVoice>(false);
}

VoiceFactory SetVoiceFactory(VoiceFactory factory) { return std::exchange(g_voiceFactory, std::move(factory)); }

std::unique_ptr<Voice> CreateVoice() { return g_voiceFactory ? g_voiceFactory() : nullptr; }

} // namespace speech

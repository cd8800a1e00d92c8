#include "platform/core/Speech.h"

#include "platform/core/SafeSave.h"

#include <QtEndian>

#include <espeak-ng/speak_lib.h>

#include <mutex>
#include <vector>

namespace speech {

namespace {
// espeak-ng keeps one engine per process; every use goes through this lock.
std::mutex g_engineLock;
enum class Mode { None, Playback, Synchronous };
Mode g_mode = Mode::None;
int g_rate = 22050;

bool InitLocked(Mode mode)
{
    if (g_mode == mode)
        return true;
    if (g_mode != Mode::None) {
        espeak_Terminate();
        g_mode = Mode::None;
    }
    const espeak_AUDIO_OUTPUT out = mode == Mode::Playback ? AUDIO_OUTPUT_PLAYBACK : AUDIO_OUTPUT_SYNCHRONOUS;
    const int rate = espeak_Initialize(out, 500, nullptr, 0);
    if (rate <= 0)
        return false;
    g_rate = rate;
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

std::vector<short>* g_samples = nullptr;

int CollectSamples(short* wav, int count, espeak_EVENT*)
{
    if (wav && count > 0 && g_samples)
        g_samples->insert(g_samples->end(), wav, wav + count);
    return 0;
}

void PutLE32(QByteArray& b, quint32 v)
{
    char buf[4];
    qToLittleEndian(v, buf);
    b.append(buf, 4);
}
void PutLE16(QByteArray& b, quint16 v)
{
    char buf[2];
    qToLittleEndian(v, buf);
    b.append(buf, 2);
}
} // namespace

std::unique_ptr<Voice> CreateSystemVoice()
{
    // PRYX_SPEECH=off keeps a process silent (the tests set it).
    if (qEnvironmentVariable("PRYX_SPEECH") == QLatin1String("off"))
        return nullptr;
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

bool SynthesizeToWav(const QString& text, const QString& wavPath, QString* error)
{
    std::vector<short> samples;
    int rate = 0;
    {
        std::lock_guard lock(g_engineLock);
        if (!InitLocked(Mode::Synchronous)) {
            if (error)
                *error = QStringLiteral("No speech engine is available.");
            return false;
        }
        rate = g_rate;
        g_samples = &samples;
        espeak_SetSynthCallback(CollectSamples);
        const QByteArray utf8 = text.toUtf8();
        espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
        espeak_Synchronize();
        g_samples = nullptr;
        // The engine stays up for the next wave file: one started again after a stop in this
        // mode never finishes its next text.
    }

    const quint32 dataBytes = quint32(samples.size() * sizeof(short));
    QByteArray wav;
    wav.append("RIFF");
    PutLE32(wav, 36 + dataBytes);
    wav.append("WAVEfmt ");
    PutLE32(wav, 16);
    PutLE16(wav, 1);           // PCM
    PutLE16(wav, 1);           // mono
    PutLE32(wav, quint32(rate));
    PutLE32(wav, quint32(rate) * 2);
    PutLE16(wav, 2);
    PutLE16(wav, 16);
    wav.append("data");
    PutLE32(wav, dataBytes);
    for (short s : samples)
        PutLE16(wav, quint16(s));

    if (Result r = safesave::WriteFile(wavPath, wav); !r) {
        if (error)
            *error = r.message;
        return false;
    }
    return true;
}

} // namespace speech

#pragma once
// Text-to-speech through the system's espeak-ng voice.
#include <QString>
#include <memory>

namespace speech {

// A voice on the default audio output: speaks texts asynchronously, one after
// the other, and can purge what is queued.
class Voice {
public:
    virtual ~Voice() = default;
    virtual void SpeakAsync(const QString& text) = 0;
    virtual void Purge() = 0;
    // False when the voice exists but cannot speak (its engine found no audio output).
    virtual bool CanSpeak() const { return true; }
};

// The system voice, or null when no speech engine or voice data is available. A voice
// whose audio output could not be opened is returned too, and says so by CanSpeak.
std::unique_ptr<Voice> CreateSystemVoice();

} // namespace speech

#pragma once
// Text-to-speech through the system's espeak-ng voice.
#include <QString>
#include <functional>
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

// Where the speech objects get their voice. The program sets the system voice at start-up;
// a process that sets none (a tool, a test program) has no voice and stays silent.
using VoiceFactory = std::function<std::unique_ptr<Voice>()>;
// Sets the factory (an empty one: no voice); returns the one it replaces.
VoiceFactory SetVoiceFactory(VoiceFactory factory);
// A voice from the factory set, or null when none is set or it has none to give.
std::unique_ptr<Voice> CreateVoice();

} // namespace speech

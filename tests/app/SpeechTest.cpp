#include "appservices/core/CTextToSpeech.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/TestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace speech_test {

namespace {

struct FakeVoiceLog {
    std::mutex lock;
    QStringList spoken;
    QStringList events;  // "say <text>" and "purge", in the order the voice got them
    std::condition_variable changed;
    int purges = 0;
    int voices = 0;
    QStringList Spoken()
    {
        std::lock_guard g(lock);
        return spoken;
    }
    QStringList Events()
    {
        std::lock_guard g(lock);
        return events;
    }
};

class FakeVoice : public speech::Voice {
public:
    // `takesUs`: how long the voice takes to accept a text (a real engine is not instant).
    explicit FakeVoice(FakeVoiceLog* log, int takesUs = 0) : m_log(log), m_takesUs(takesUs) {}
    void SpeakAsync(const QString& text) override
    {
        if (m_takesUs > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(m_takesUs));
        std::lock_guard g(m_log->lock);
        m_log->spoken << text;
        m_log->events << "say " + text;
        m_log->changed.notify_all();
    }
    void Purge() override
    {
        std::lock_guard g(m_log->lock);
        ++m_log->purges;
        m_log->events << "purge";
        m_log->changed.notify_all();
    }

private:
    FakeVoiceLog* m_log;
    int m_takesUs;
};

class SpeechTest : public ::testing::Test {
protected:
    void SetUp() override { Profile::SetUserFile(m_dir.filePath("user.ini")); }
    QTemporaryDir m_dir;
};

// Waits for the voice to have been given what `done` looks for (30 s at most).
bool WaitFor(FakeVoiceLog& log, const std::function<bool(const QStringList& spoken)>& done)
{
    std::unique_lock g(log.lock);
    return log.changed.wait_for(g, std::chrono::seconds(30), [&] { return done(log.spoken); });
}

} // namespace

TEST_F(SpeechTest, SpeaksOnlyWhenSwitchedOnAndNeverBlocksTheCaller)
{
    const int pauseMs = 500;
    FakeVoiceLog log;
    CTextToSpeech tts([&] { return std::make_unique<FakeVoice>(&log); }, pauseMs);
    ASSERT_EQ(tts.Initialize(), 0);

    tts.Speak("Good Bye.");  // UseSpeech absent: off
    Profile::User().WriteInt("Settings", "UseSpeech", 1);
    tts.Speak("Good Morning!");
    tts.Speak("A new daily update is available.");
    ASSERT_TRUE(WaitFor(log, [](const QStringList& spoken) { return spoken.size() == 2; }));
    EXPECT_EQ(log.Spoken(), QStringList({"Good Morning!", "A new daily update is available."}));

    // The caller never waits out the pause: with a pause of a minute both calls return at
    // once, before the voice has been given anything (only a caller that waited fails).
    FakeVoiceLog slowLog;
    CTextToSpeech slow([&] { return std::make_unique<FakeVoice>(&slowLog); }, 60000);
    ASSERT_EQ(slow.Initialize(), 0);
    QElapsedTimer t;
    t.start();
    slow.Speak("Good Morning!");
    slow.Speak("A new daily update is available.");
    EXPECT_LT(t.elapsed(), 30000);
    EXPECT_TRUE(slowLog.Spoken().isEmpty());
}

TEST_F(SpeechTest, StopDiscardsWhatIsQueued)
{
    FakeVoiceLog log;
    CTextToSpeech tts([&] { return std::make_unique<FakeVoice>(&log); }, 200);
    ASSERT_EQ(tts.Initialize(), 0);
    Profile::User().WriteInt("Settings", "UseSpeech", 1);
    tts.Speak("page text");
    tts.Stop();
    // What is queued after the Stop is spoken; had "page text" survived, it would come first.
    tts.Speak("next");
    ASSERT_TRUE(WaitFor(log, [](const QStringList& spoken) { return !spoken.isEmpty(); }));
    EXPECT_EQ(log.Spoken(), QStringList({"next"}));
    EXPECT_EQ(log.purges, 1);
}

TEST_F(SpeechTest, StopCutsOffEvenTheSentenceBeingHandedOver)
{
    // No pause: the speaking thread takes each sentence at once, and the voice takes a
    // moment to accept it, so Stop often meets a sentence on its way to the voice.
    // Whatever the timing, a sentence must reach the voice before the purge of the Stop
    // that follows it, or it would play on after that Stop.
    FakeVoiceLog log;
    CTextToSpeech tts([&] { return std::make_unique<FakeVoice>(&log, 200); }, 0);
    ASSERT_EQ(tts.Initialize(), 0);
    Profile::User().WriteInt("Settings", "UseSpeech", 1);
    const int rounds = 300;
    for (int i = 0; i < rounds; ++i) {
        tts.Speak(QString::number(i));
        // Vary the moment of the Stop: before the thread took the sentence, or after.
        std::this_thread::sleep_for(std::chrono::microseconds((i % 10) * 100));
        tts.Stop();
    }
    const QStringList events = log.Events();
    int purges = 0;
    int said = 0;
    for (const QString& e : events) {
        if (e == "purge") {
            ++purges;
            continue;
        }
        // "say <i>" belongs before the (i+1)-th purge.
        ++said;
        const int round = e.mid(4).toInt();
        ASSERT_EQ(purges, round) << "sentence " << round << " reached the voice after its Stop";
    }
    EXPECT_EQ(purges, rounds);
    EXPECT_GT(said, 0) << "no round met the thread with a sentence in hand";
}

TEST_F(SpeechTest, InitializeTwiceKeepsTheVoiceInUse)
{
    FakeVoiceLog log;
    CTextToSpeech tts([&] {
        ++log.voices;
        return std::make_unique<FakeVoice>(&log);
    }, 0);
    ASSERT_EQ(tts.Initialize(), 0);
    Profile::User().WriteInt("Settings", "UseSpeech", 1);
    tts.Speak("one");
    EXPECT_EQ(tts.Initialize(), 0);  // while the speaking thread may hold the voice
    tts.Speak("two");
    ASSERT_TRUE(WaitFor(log, [](const QStringList& spoken) { return spoken.size() == 2; }));
    EXPECT_EQ(log.voices, 1);
    EXPECT_EQ(log.Spoken(), QStringList({"one", "two"}));
}

TEST_F(SpeechTest, StartupCheckRecordsWhetherSpeechIsAvailable)
{
    prompts::ScriptedPrompts scripted;
    Profile& p = Profile::User();

    // No engine: speech is switched off silently.
    p.WriteInt("Settings", "UseSpeech", 1);
    CTextToSpeech none([] { return nullptr; });
    RunSpeechStartupCheck(none, p);
    EXPECT_EQ(p.GetInt("Settings", "UseSpeech", -1), 0);
    EXPECT_EQ(p.GetInt("Settings", "DisableUseSpeech", -1), 1);
    EXPECT_TRUE(scripted.asked.empty());

    // The engine appears: asked once, the answer stored.
    FakeVoiceLog log;
    CTextToSpeech tts([&] { return std::make_unique<FakeVoice>(&log); });
    scripted.answers.push_back(prompts::Answer::Yes);
    RunSpeechStartupCheck(tts, p);
    EXPECT_EQ(p.GetInt("Settings", "DisableUseSpeech", -1), 0);
    EXPECT_EQ(p.GetInt("Settings", "UseSpeech", -1), 1);
    ASSERT_EQ(scripted.asked.size(), 1u);
    EXPECT_EQ(scripted.asked[0].caption, "Message");
    EXPECT_TRUE(scripted.asked[0].text.startsWith("Do you wish to use the Text-To-Speech feature?\n\n"));

    // Next start: no question.
    CTextToSpeech again([&] { return std::make_unique<FakeVoice>(&log); });
    RunSpeechStartupCheck(again, p);
    EXPECT_EQ(scripted.asked.size(), 1u);
}

TEST_F(SpeechTest, AVoiceWithoutAudioOutputSaysSoAndStaysInUse)
{
    prompts::ScriptedPrompts scripted;
    Profile& p = Profile::User();
    p.WriteInt("Settings", "DisableUseSpeech", 0);
    class MuteVoice : public FakeVoice {
    public:
        using FakeVoice::FakeVoice;
        bool CanSpeak() const override { return false; }
    };
    FakeVoiceLog log;
    CTextToSpeech tts([&] { return std::make_unique<MuteVoice>(&log); });
    RunSpeechStartupCheck(tts, p);
    ASSERT_EQ(scripted.asked.size(), 1u);
    EXPECT_EQ(scripted.asked[0].text, "Error initializing speech objects. Shutting down.");
    EXPECT_EQ(scripted.asked[0].caption, "Error");
    EXPECT_TRUE(tts.HasVoice());
    EXPECT_EQ(p.GetInt("Settings", "DisableUseSpeech", -1), 0);
}

TEST_F(SpeechTest, MuteSpeechToggles)
{
    Profile& p = Profile::User();
    EXPECT_TRUE(IsSpeechMuted(p));  // absent counts as muted
    ToggleMuteSpeech(p);
    EXPECT_EQ(p.GetInt("Settings", "UseSpeech", -1), 1);
    EXPECT_FALSE(IsSpeechMuted(p));
    ToggleMuteSpeech(p);
    EXPECT_EQ(p.GetInt("Settings", "UseSpeech", -1), 0);
}

} // namespace speech_test

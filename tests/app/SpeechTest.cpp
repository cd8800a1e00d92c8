#include "app/core/CTextToSpeech.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "tests/common/TestUtil.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <mutex>

namespace {

struct FakeVoiceLog {
    std::mutex lock;
    QStringList spoken;
    int purges = 0;
    QStringList Spoken()
    {
        std::lock_guard g(lock);
        return spoken;
    }
};

class FakeVoice : public speech::Voice {
public:
    explicit FakeVoice(FakeVoiceLog* log) : m_log(log) {}
    void SpeakAsync(const QString& text) override
    {
        std::lock_guard g(m_log->lock);
        m_log->spoken << text;
    }
    void Purge() override
    {
        std::lock_guard g(m_log->lock);
        ++m_log->purges;
    }

private:
    FakeVoiceLog* m_log;
};

class SpeechTest : public ::testing::Test {
protected:
    void SetUp() override { Profile::SetUserFile(m_dir.filePath("user.ini")); }
    QTemporaryDir m_dir;
};

bool WaitFor(const std::function<bool()>& done, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QThread::msleep(5);
    return done();
}

} // namespace

TEST_F(SpeechTest, SpeaksOnlyWhenSwitchedOnAndNeverBlocksTheCaller)
{
    FakeVoiceLog log;
    CTextToSpeech tts([&] { return std::make_unique<FakeVoice>(&log); }, 50);
    ASSERT_EQ(tts.Initialize(), 0);

    tts.Speak("Good Bye.");  // UseSpeech absent: off
    Profile::User().WriteInt("Settings", "UseSpeech", 1);
    QElapsedTimer t;
    t.start();
    tts.Speak("Good Morning!");
    tts.Speak("A new daily update is available.");
    EXPECT_LT(t.elapsed(), 500);  // far below the 1000 ms pause: the caller is not held up
    ASSERT_TRUE(WaitFor([&] { return log.Spoken().size() == 2; }));
    EXPECT_EQ(log.Spoken(), QStringList({"Good Morning!", "A new daily update is available."}));
}

TEST_F(SpeechTest, StopDiscardsWhatIsQueued)
{
    FakeVoiceLog log;
    CTextToSpeech tts([&] { return std::make_unique<FakeVoice>(&log); }, 200);
    ASSERT_EQ(tts.Initialize(), 0);
    Profile::User().WriteInt("Settings", "UseSpeech", 1);
    tts.Speak("page text");
    tts.Stop();
    QThread::msleep(350);
    EXPECT_TRUE(log.Spoken().isEmpty());
    EXPECT_EQ(log.purges, 1);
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

TEST(SpeechEngine, SynthesizesAWaveFile)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath("bye.wav");
    QString error;
    ASSERT_TRUE(speech::SynthesizeToWav("Good Bye.", wav, &error)) << error.toStdString();
    const QByteArray bytes = testutil::ReadAll(wav);
    ASSERT_GT(bytes.size(), 44 + 1000);
    EXPECT_EQ(bytes.left(4), QByteArray("RIFF"));
    EXPECT_EQ(bytes.mid(8, 4), QByteArray("WAVE"));
}

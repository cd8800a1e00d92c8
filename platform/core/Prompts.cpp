/*
 * Puts questions, file choosers and waits through one replaceable service, with a built-in
 * fallback that answers with each question's default. Callers reach the current service through
 * Service(), so swapping it with Install changes who answers without touching them. A wait is a
 * polling loop that runs inside a Qt event loop when there is an application and by sleeping when
 * there is none. Saving is a loop too: it goes back to the chooser until a name is accepted or the
 * user cancels.
 */
#include "platform/core/Prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

namespace prompts {

namespace {
UnattendedPrompts g_fallback;
// Null until Install is called, and again after Install(nullptr); Service() then hands out
// g_fallback.
PromptService* g_service = nullptr;
WaitClock g_waitClock;
// Read from a thread that watches a stop signal's close too.
std::atomic<int> g_seenWaits = 0;

qint64 WaitNow()
{
    if (g_waitClock)
        return g_waitClock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

// Swap clocks only between waits: RunWait compares a start time with later readings, which mean
// nothing together if they come from two clocks.
WaitClock SetWaitClock(WaitClock clock) { return std::exchange(g_waitClock, std::move(clock)); }

qint64 WaitClockNow() { return WaitNow(); }

int SeenWaits() { return g_seenWaits.load(); }

PromptService& Service()
{
    return g_service ? *g_service : static_cast<PromptService&>(g_fallback);
}

// The result may be null, and passing it back to Install restores the earlier state either way.
PromptService* Install(PromptService* service)
{
    PromptService* previous = g_service;
    g_service = service;
    return previous;
}

Answer Show(const QString& text, const QString& caption, Buttons buttons, Icon icon, Answer defaultAnswer)
{
    Message m;
    m.text = text;
    m.caption = caption;
    m.buttons = buttons;
    m.icon = icon;
    m.defaultAnswer = defaultAnswer;
    return Service().Ask(m);
}

WaitEnd PromptService::Await(const Wait& wait) { return RunWait(wait, {}, Seen::No); }

WaitEnd PromptService::RunWait(const Wait& wait, const std::function<bool()>& cancelled, Seen seen)
{
    // Often enough that a wait ends soon after what it waits for, seldom enough to cost nothing.
    constexpr int kTryEveryMs = 25;
    const qint64 start = WaitNow();
    WaitEnd end = WaitEnd::TimedOut;
    // The order matters. A cancel is checked first, so nothing is attempted once the user has
    // stopped the wait; the attempt comes before the limit, so even limitMs 0 gets one try. With
    // limitMs 100 the wait ends at the first failed try made 100 ms or more after the start.
    const auto over = [&] {
        if (cancelled && cancelled())
            end = WaitEnd::Cancelled;
        else if (wait.attempt())
            end = WaitEnd::Done;
        else if (seen == Seen::No && WaitNow() - start >= wait.limitMs)
            end = WaitEnd::TimedOut;
        else
            return false;
        return true;
    };
    if (over())
        return end;
    // Counted only after the first try has failed, so a wait that succeeds at once never shows up
    // in SeenWaits().
    if (seen == Seen::Yes)
        ++g_seenWaits;
    // Takes the count back on every way out, including an exception from the attempt.
    const auto counted = qScopeGuard([seen] {
        if (seen == Seen::Yes)
            --g_seenWaits;
    });
    // QTimer and QEventLoop need an application object, so without one the calling thread simply
    // sleeps between tries.
    if (!QCoreApplication::instance()) {
        while (!over())
            std::this_thread::sleep_for(std::chrono::milliseconds(kTryEveryMs));
        return end;
    }
    QEventLoop loop;
    QTimer tries;
    tries.setInterval(kTryEveryMs);
    QObject::connect(&tries, &QTimer::timeout, &loop, [&] {
        if (!over())
            return;
        // Stopped before the loop quits so that the attempt is not run again after it has
        // succeeded, when it may already hold what was waited for.
        tries.stop();
        loop.quit();
    });
    tries.start();
    loop.exec();
    return end;
}

// Only the text after the last dot counts as an extension, so "plan.v2" stays as typed. "plan"
// with "Images (*.png *.jpg)" becomes "plan.png", from the first pattern.
QString SavedName(const QString& typed, const QString& chosenFilter, const QString& defaultSuffix)
{
    if (typed.isEmpty() || !QFileInfo(typed).suffix().isEmpty())
        return typed;
    QString suffix = defaultSuffix;
    // The last pair of parentheses is used, since the description may have its own: "Charts (old)
    // (*.cht)" still yields "cht".
    const int open = chosenFilter.lastIndexOf(QLatin1Char('('));
    const int close = chosenFilter.lastIndexOf(QLatin1Char(')'));
    if (open >= 0 && close > open) {
        const QString first = chosenFilter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0);
        // Patterns such as "*" or "*.tar.gz" do not match, which leaves the default suffix in
        // place.
        static const QRegularExpression kOneSuffix(QStringLiteral("^\\*\\.([A-Za-z0-9_]+)$"));
        if (const QRegularExpressionMatch m = kOneSuffix.match(first); m.hasMatch())
            suffix = m.captured(1);
    }
    return suffix.isEmpty() ? typed : typed + QLatin1Char('.') + suffix;
}

QString PromptService::SaveFile(const FileRequest& request)
{
    FileRequest next = request;
    for (;;) {
        const SaveChoice choice = ChooseSaveFile(next);
        if (choice.path.isEmpty())
            return {};
        const QString path = SavedName(choice.path, choice.filter, request.defaultSuffix);
        const QFileInfo info(path);
        // A "/" typed into the name names a folder; one that is not there would be made by
        // the save without a word, so the name is refused and asked for again.
        if (!QFileInfo::exists(info.absolutePath())) {
            Message refusal;
            refusal.text = QStringLiteral("The folder %1 does not exist: a file name cannot hold \"/\". Please enter another name.")
                               .arg(QDir::toNativeSeparators(info.absolutePath()));
            refusal.caption = request.caption;
            refusal.icon = Icon::Warning;
            Ask(refusal);
            // Back to the chooser with the name as typed, in the last folder of it that exists.
            QString folder = info.absolutePath();
            // Climbs until a folder exists, or stops at the root, which is its own parent. If only
            // /data exists, "/data/new/x" reopens in /data with "new/x" as the name.
            while (!QFileInfo::exists(folder) && QFileInfo(folder).absolutePath() != folder)
                folder = QFileInfo(folder).absolutePath();
            next.directory = folder;
            next.fileName = QDir(folder).relativeFilePath(choice.path);
            next.selectedFilter = choice.filter;
            continue;
        }
        // An unchanged name was already asked about by the chooser, so only a name that gained an
        // extension can need the question here.
        if (path == choice.path || !info.exists() || info.isDir())
            return path;
        Message question;
        question.text = QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(info.fileName());
        question.caption = request.caption;
        question.buttons = Buttons::YesNo;
        question.icon = Icon::Warning;
        question.defaultAnswer = Answer::No;
        if (Ask(question) == Answer::Yes)
            return path;
        // Back to the chooser, where the name was left.
        next.directory = info.absolutePath();
        // The name goes back without the added extension, so choosing another filter next time can
        // still supply its own.
        next.fileName = QFileInfo(choice.path).fileName();
        next.selectedFilter = choice.filter;
    }
}

Answer UnattendedPrompts::Ask(const Message& message)
{
    const QByteArray line = (message.caption.isEmpty() ? message.text : message.caption + ": " + message.text).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
    return message.defaultAnswer;
}

// A Yes/No question with default Yes and ending answer No gives No; a Retry/Cancel one whose
// default is Retry gives Cancel.
Answer AnswerWhileEnding(const Message& message)
{
    const Answer answer = message.endingAnswer.value_or(message.defaultAnswer);
    if (answer != Answer::Retry)
        return answer;
    return message.buttons == Buttons::AbortRetryIgnore ? Answer::Abort : Answer::Cancel;
}

Answer EndingPrompts::Ask(const Message& message)
{
    // Called only to write the text to standard error; the default it returns is dropped in favour
    // of the ending answer.
    UnattendedPrompts::Ask(message);
    const Answer answer = AnswerWhileEnding(message);
    m_said.push_back({message, answer});
    return answer;
}

QString AnswerName(Answer answer)
{
    switch (answer) {
    case Answer::Ok: return QStringLiteral("OK");
    case Answer::Cancel: return QStringLiteral("Cancel");
    case Answer::Yes: return QStringLiteral("Yes");
    case Answer::No: return QStringLiteral("No");
    case Answer::Retry: return QStringLiteral("Retry");
    case Answer::Abort: return QStringLiteral("Abort");
    case Answer::Ignore: return QStringLiteral("Ignore");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

} // namespace prompts

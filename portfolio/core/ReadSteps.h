#pragma once
// Where the time of opening and saving the portfolio goes, for the benchmark of the window.
// The reading, the window and the save say when each of their steps begins; while a
// ReadSteps is kept on the thread that does them, each step's share of the thread's
// processor time and page faults adds up in it. Every moment belongs to exactly one step
// (the time no step names goes to Other), so the steps add up to the whole, and a step
// taken within another (a recalculation during the window's layout, a reading of the files
// during a save) is charged to itself wherever it happens, the outer one going on after it.
#include <QtGlobal>

#include <array>

namespace portfolio {

class ReadSteps {
public:
    enum Step {
        Other,          // whatever no step below names
        Lock,           // the set lock taken, and the sets a stop left finished
        Load,           // port2.ini read and parsed (every reading of it)
        Cache,          // cache2.kwp read and applied to the holdings just read
        Replay,         // the holdings' figures replayed from their transactions
        Fingerprints,   // the files noted as read and compared with, to see another program's save
        Digests,        // the user's part of the portfolio digested (at reading, and each check for changes)
        Window,         // the window built, laid out and first painted, less the steps taken within it
        Recalculation,  // the holdings valued, the accounts and the portfolio totalled (each run)
        SaveCheck,      // a save: the files on disk compared with what the window knows of them
        SaveBackup,     // a save: the file replaced read, to keep it as port2.ini.bak when it reads whole (its parse is Load)
        SaveText,       // a save: port2.ini's text and the quote cache's bytes put together
        SaveWrite,      // a save: the files staged, synced and put in place as one set
        SaveNote,       // a save: what was written noted as the window's own
        kSteps
    };

    ReadSteps();
    ~ReadSteps();
    ReadSteps(const ReadSteps&) = delete;
    ReadSteps& operator=(const ReadSteps&) = delete;
    // The step going on ends, and no more is kept.
    void End();

    // Processor time of the step, in milliseconds; the page faults it took; how many times
    // it began.
    double Ms(Step step) const { return double(m_nanos[step]) / 1e6; }
    long Faults(Step step) const { return m_faults[step]; }
    int Runs(Step step) const { return m_runs[step]; }

    // The step that was going on ends now and `step` begins.
    static void Begin(Step step);
    // A step within whatever goes on: that goes on again when this one ends.
    class Within {
    public:
        explicit Within(Step step);
        ~Within();
        Within(const Within&) = delete;
        Within& operator=(const Within&) = delete;

    private:
        Step m_outer;
    };

private:
    void Charge();
    static void Switch(Step step, bool begins);
    std::array<qint64, kSteps> m_nanos{};
    std::array<long, kSteps> m_faults{};
    std::array<int, kSteps> m_runs{};
    qint64 m_lastNanos = 0;
    long m_lastFaults = 0;
    Step m_current = Other;
    ReadSteps* m_outer = nullptr;
    bool m_ended = false;
};

} // namespace portfolio

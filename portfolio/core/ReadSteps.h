#pragma once
// Where the time of reading the portfolio goes, for the benchmark of the window's open: the
// reading notes the end of each of its steps, and while a ReadSteps is kept on the thread
// that reads, each step's share of the thread's processor time adds up in it.
#include <QtGlobal>

#include <array>

namespace portfolio {

class ReadSteps {
public:
    enum Step {
        Lock,          // the set lock, and the sets a stop left, finished
        Load,          // port2.ini read and parsed
        Cache,         // the quote cache read and applied
        Replay,        // the holdings' figures from their transactions
        Fingerprints,  // the files as read, to see another program's save
        Digests,       // the user's part, and the copy the window keeps to tell what another program changed
        kSteps
    };

    ReadSteps();  // keeps the steps of this thread from now on
    ~ReadSteps();
    ReadSteps(const ReadSteps&) = delete;
    ReadSteps& operator=(const ReadSteps&) = delete;

    // Processor time of the step, in milliseconds.
    double Ms(Step step) const { return double(m_nanos[step]) / 1e6; }

    // The step that ends now took the time since the last one ended.
    static void Ended(Step step);

private:
    std::array<qint64, kSteps> m_nanos{};
    qint64 m_last = 0;
    ReadSteps* m_outer = nullptr;
};

} // namespace portfolio

#include "platform/core/AtOnce.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace safesave {

void ForEachAtOnce(std::size_t count, const std::function<void(std::size_t k)>& each, bool apart)
{
    if (count < (apart ? 2 : kAtOnceFrom)) {
        for (std::size_t k = 0; k < count; ++k)
            each(k);
        return;
    }
    // A few k's a turn: threads seldom meet on the counter, and a slow file holds up no more.
    // Heavy steps go one a turn, so that a few of them are spread over the threads.
    const std::size_t turn = apart ? 1 : 32;
    constexpr unsigned kMostThreads = 4;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t from = next.fetch_add(turn); from < count; from = next.fetch_add(turn))
            for (std::size_t k = from; k < std::min(count, from + turn); ++k)
                each(k);
    };
    const unsigned threads = unsigned(std::min<std::size_t>(count, std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads)));
    std::vector<std::thread> helpers;
    for (unsigned n = 1; n < threads; ++n) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no thread to be had: the ones there are do it all
        }
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace safesave

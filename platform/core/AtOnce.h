#pragma once
// Steps of a set of files that depend on no other file's (looking at a file, reading it to
// digest it) run on a few threads at once: on this machine each costs a call into the system,
// most of it waiting, and a large set has some 57,000 of them.
#include <cstddef>
#include <functional>

namespace safesave {

// Calls `each(k)` once for every k below `count` and returns when all have returned: for a
// large count on this thread and up to three more, each taking the next few k's in turn; for a
// small one on this thread alone, in order. `each` may change only what belongs to its k.
// With `apart`, a few heavy steps (large files read whole) also run at once, one k a turn.
void ForEachAtOnce(std::size_t count, const std::function<void(std::size_t k)>& each, bool apart = false);

// From how many on ForEachAtOnce uses more threads.
constexpr std::size_t kAtOnceFrom = 256;

} // namespace safesave

#pragma once
// The test program interposes renameat2 once (SetPlacementTest.cpp); other tests of it reach
// each call through this hook, called first when set.
#include <functional>

namespace rename_hook {
inline std::function<void(int fromFd, const char* from, const char* to)> beforeRenameat2;
} // namespace rename_hook

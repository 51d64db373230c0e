#pragma once

#include <chrono>

namespace ostrel::test {

// How long a test waits for what should come at once before it fails. It guards against a hang
// only; no test depends on how long anything takes.
inline constexpr auto kGuard = std::chrono::seconds(60);

}  // namespace ostrel::test

/*
 * Checks how many processors the program counts as usable: first the reading of a quota text, then
 * the live count against the machine's total and against a narrowed affinity. The affinity tests
 * change real system state, for one thread on Linux and for the whole process on Windows, and call
 * usable_processors() while the change holds.
 */
#include "platform/processors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace ostrel::platform {
namespace {

TEST(Processors, QuotaInWholeProcessorsRoundedUp) {
  // The text is a quota and a period: 150000 / 100000 is 1.5 and counts as 2, 50000 / 100000 as 1.
  // "max", a missing period, a zero, a minus sign or stray letters give no count.
  const struct {
    const char* cpu_max;
    std::optional<unsigned> processors;
  } cases[] = {
      {"200000 100000\n", 2u},     {"150000 100000", 2u},          {"50000 100000\n", 1u},
      {"100000 100000", 1u},       {"max 100000\n", std::nullopt}, {"", std::nullopt},
      {"100000", std::nullopt},    {"0 100000", std::nullopt},     {"100000 0", std::nullopt},
      {"-1 100000", std::nullopt}, {"12x 100000", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(processors_in_quota(c.cpu_max), c.processors) << '"' << c.cpu_max << '"';
  }
}

TEST(Processors, NoMoreThanTheMachineHas) {
  const unsigned usable = usable_processors();
  EXPECT_GE(usable, 1u);
  if (std::thread::hardware_concurrency() > 0) {
    EXPECT_LE(usable, std::thread::hardware_concurrency());
  }
}

#ifdef __linux__
// The processors this thread may run on now, in order.
std::vector<int> allowed_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

// A thread pinned to fewer processors (as a process started under taskset is) sees only those.
TEST(Processors, FollowTheThreadsAffinity) {
  const std::vector<int> allowed = allowed_processors();
  ASSERT_FALSE(allowed.empty());
  const unsigned unrestricted = usable_processors();
  for (std::size_t pinned : {std::size_t{1}, std::size_t{2}}) {
    if (pinned > allowed.size()) continue;
    unsigned seen = 0;
    bool set = false;
    // With pid 0 the affinity is set for the calling thread alone, so a short-lived thread takes
    // the change with it and the test's own thread keeps its processors.
    std::thread([&] {
      cpu_set_t mask;
      CPU_ZERO(&mask);
      for (std::size_t i = 0; i < pinned; ++i) CPU_SET(allowed[i], &mask);
      set = ::sched_setaffinity(0, sizeof mask, &mask) == 0;
      seen = usable_processors();
    }).join();
    ASSERT_TRUE(set);
    // The count may be below the affinity even before pinning: if it was 1, two pinned processors
    // still give 1.
    EXPECT_EQ(seen, std::min<unsigned>(static_cast<unsigned>(pinned), unrestricted))
        << pinned << " pinned";
  }
}
#endif

#ifdef _WIN32
// A process restricted to one processor sees only that one.
TEST(Processors, FollowTheProcessAffinity) {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system));
  if (process == 0) GTEST_SKIP() << "the process spans several processor groups";
  // Keeps only the lowest set bit: from 12 (binary 1100) it leaves 4 (0100).
  const DWORD_PTR lowest = process & (~process + 1);
  ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), lowest));
  const unsigned seen = usable_processors();
  ::SetProcessAffinityMask(::GetCurrentProcess(), process);
  EXPECT_EQ(seen, 1u);
}
#endif

}  // namespace
}  // namespace ostrel::platform

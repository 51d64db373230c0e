#include "app/context_thread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace ostrel::app {
namespace {

TEST(ContextThreadTest, BuildsOnItsOwnThread) {
  const auto caller = std::this_thread::get_id();
  std::thread::id ran_on;
  run_context_thread([&]() -> std::optional<std::string> {
    ran_on = std::this_thread::get_id();
    return std::nullopt;
  });
  EXPECT_NE(ran_on, std::thread::id());
  EXPECT_NE(ran_on, caller);
}

TEST(ContextThreadDeathTest, FailuresPrintTheFatalLineAndExit101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::function<std::optional<std::string>()> build;
    const char* line;
  };
  const Case cases[] = {
      {"error text", [] { return std::optional<std::string>("bad permission table"); },
       "the generated application context failed during its creation: bad permission table"},
      {"exception",
       []() -> std::optional<std::string> { throw std::runtime_error("asset index damaged"); },
       "the generated application context failed during its creation: asset index damaged"},
      {"anything thrown", []() -> std::optional<std::string> { throw 7; },
       "the generated application context failed during its creation: unknown exception"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(run_context_thread(c.build), ::testing::ExitedWithCode(101), c.line) << c.name;
  }
}

}  // namespace
}  // namespace ostrel::app

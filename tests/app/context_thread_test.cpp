/*
 * Checks that run_context_thread runs the build function on a separate, named thread and returns
 * after it has finished. A build that returns no value has succeeded; returned text or a thrown
 * exception ends the whole process, so those cases run as death tests in a child process.
 */
#include "app/context_thread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace ostrel::app {
namespace {

// The calling thread's name as debuggers and crash reports see it.
std::string thread_name() {
#ifdef _WIN32
  using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  // The function is looked up at run time, so a system without it gives a null pointer and the
  // name "?" instead of a failure to load.
  const auto get = reinterpret_cast<GetThreadDescriptionFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  PWSTR description = nullptr;
  if (!get || FAILED(get(GetCurrentThread(), &description))) return "?";
  std::string name;
  // Narrowing each character keeps ASCII names intact, which is enough for the name expected here.
  for (const wchar_t* c = description; *c; ++c) name += static_cast<char>(*c);
  LocalFree(description);
  return name;
#else
  // Linux limits a thread name to 15 characters plus the terminator; "app-context" takes 11.
  char name[16] = {};
  return pthread_getname_np(pthread_self(), name, sizeof name) == 0 ? name : "?";
#endif
}

TEST(ContextThreadTest, BuildsOnItsOwnThread) {
  const auto caller = std::this_thread::get_id();
  std::thread::id ran_on;
  run_context_thread([&]() -> std::optional<std::string> {
    // Written without a lock: the reads below depend on run_context_thread returning after the
    // build is done.
    ran_on = std::this_thread::get_id();
    return std::nullopt;
  });
  EXPECT_NE(ran_on, std::thread::id());
  EXPECT_NE(ran_on, caller);
}

TEST(ContextThreadTest, TheThreadIsNamedForItsTask) {
  std::string name;
  run_context_thread([&]() -> std::optional<std::string> {
    name = thread_name();
    return std::nullopt;
  });
  EXPECT_EQ(name, "app-context");
}

TEST(ContextThreadDeathTest, FailuresPrintTheFatalLineAndExit101) {
  // The threadsafe style starts the test program afresh for the child instead of continuing from a
  // bare fork, which matters because the code under test starts a thread.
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
    // The expected line is a pattern searched for in the child's error output, so other output
    // around it does no harm.
    EXPECT_EXIT(run_context_thread(c.build), ::testing::ExitedWithCode(101), c.line) << c.name;
  }
}

}  // namespace
}  // namespace ostrel::app

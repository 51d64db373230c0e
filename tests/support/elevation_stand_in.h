#pragma once
// A stand-in for the program that asks for administrator rights, first on PATH while it lives:
// pkexec on POSIX, PowerShell (whose Start-Process -Verb RunAs asks) on Windows. It notes what it
// was asked to run, then does what the test says: run another program in its place with the same
// arguments, or fail without running anything.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/scoped_env.h"

namespace ostrel::test {

class ElevationStandIn {
 public:
  // Keeps its notes in `folder` (made if missing) and sets PATH through `env`.
  ElevationStandIn(const std::filesystem::path& folder, ScopedEnv& env);

  // Runs `program` in place of what it was asked to run, with the same arguments and `extra`
  // variables added to the environment, and ends with its exit code.
  void run(const std::string& program,
           const std::vector<std::pair<std::string, std::string>>& extra = {});
  // The same, after appending "enter" to `log`, waiting until `release` exists and appending
  // "leave".
  void run_when_released(const std::string& program, const std::filesystem::path& release,
                         const std::filesystem::path& log);
  // Writes `standard_error` and ends with `exit_code`, running nothing.
  void fail(int exit_code, const std::string& standard_error = "");
  // Fails as when the user declines the consent prompt: pkexec ends with 126 and "Request
  // dismissed", PowerShell with 1 and Start-Process's "canceled by the user".
  void decline();
#ifndef _WIN32
  // Runs the shell commands `body` with the arguments after the program's.
  void script(const std::string& body);
#endif

  // Whether it was asked at all, and the program it was last asked to run.
  bool asked() const;
  std::string asked_program() const;
#ifdef _WIN32
  // The working folder it was last started in.
  std::string working_folder() const;
#endif
  // Forgets that it was asked.
  void reset();

 private:
  std::filesystem::path folder_;
  ScopedEnv& env_;
};

// The real executable of this build (OSTREL_BINARY), which the stand-in runs in place of the test
// program it is asked to start.
std::string real_binary();

}  // namespace ostrel::test

#pragma once
// A child process for the benchmarks' reference runs (POSIX): started with its standard output
// piped back, ended with SIGTERM when the handle goes away.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace ostrel::bench {

class ChildProcess {
 public:
  // Starts `argv[0]` (looked up on PATH) with `argv`; check `started()`.
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The next line of its standard output; nothing once it has closed it.
  std::optional<std::string> line();
  // Waits for the child to end; its exit status, or -1.
  int wait();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
};

// The Node.js reference scripts, or nothing (with the reason on stderr) when Node or the npm
// packages are missing.
std::optional<std::string> node_script(const std::string& name);

}  // namespace ostrel::bench

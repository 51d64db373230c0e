// The Windows build has no Node.js to compare with: the reference runs belong to the Linux build.
#include <cstdio>

#include "support/child_process.h"

namespace ostrel::bench {

ChildProcess::ChildProcess(const std::vector<std::string>&) {}
ChildProcess::~ChildProcess() = default;
std::optional<std::string> ChildProcess::line() { return std::nullopt; }
int ChildProcess::wait() { return -1; }

std::optional<std::string> node_script(const std::string&) {
  std::fprintf(stderr, "the Node.js reference runs in the Linux build only\n");
  return std::nullopt;
}

}  // namespace ostrel::bench

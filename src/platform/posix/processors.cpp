#include "platform/processors.h"

#include <sched.h>

#include <cerrno>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace ostrel::platform {
namespace {

std::optional<unsigned> in_affinity() {
#ifdef __linux__
  // The mask grows until it covers every processor the kernel knows.
  for (std::size_t count = 1024; count <= (std::size_t{1} << 20); count *= 2) {
    cpu_set_t* set = CPU_ALLOC(count);
    if (set == nullptr) return std::nullopt;
    const std::size_t size = CPU_ALLOC_SIZE(count);
    const int rc = ::sched_getaffinity(0, size, set);
    const int cpus = rc == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (rc == 0)
      return cpus > 0 ? std::optional<unsigned>(static_cast<unsigned>(cpus)) : std::nullopt;
    if (errno != EINVAL) return std::nullopt;
  }
#endif
  return std::nullopt;
}

std::string whole_text(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The quota of the process's own cgroup (version 2). Its parents' quotas are left out: a
// container's limit is set on the group its processes are in.
std::optional<unsigned> in_cgroup_quota() {
#ifdef __linux__
  const std::string groups = whole_text("/proc/self/cgroup");
  const auto line = groups.rfind("0::");
  if (line == std::string::npos || (line != 0 && groups[line - 1] != '\n')) return std::nullopt;
  std::string path = groups.substr(line + 3);
  path = path.substr(0, path.find('\n'));
  if (path.find("..") != std::string::npos) return std::nullopt;
  if (path == "/") path.clear();
  return processors_in_quota(whole_text("/sys/fs/cgroup" + path + "/cpu.max"));
#else
  return std::nullopt;
#endif
}

}  // namespace

unsigned usable_processors() {
  unsigned count = std::max(1u, std::thread::hardware_concurrency());
  if (const auto allowed = in_affinity()) count = std::min(count, *allowed);
  if (const auto quota = in_cgroup_quota()) count = std::min(count, *quota);
  return std::max(1u, count);
}

}  // namespace ostrel::platform

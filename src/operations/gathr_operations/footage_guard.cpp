#include "operations/gathr_operations/footage_guard.h"

#include <vector>

#include "platform/home_folder.h"
#include "platform/real_path.h"

namespace ostrel::operations {
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> components(const fs::path& p) {
  std::vector<fs::path> out;
  for (const auto& c : p) {
    if (!c.empty()) out.push_back(c);  // a trailing separator gives an empty one
  }
  return out;
}

// Both resolved: `outer` is `inner` or one of the folders above it.
bool holds(const fs::path& outer, const fs::path& inner) {
  const auto o = components(outer);
  const auto i = components(inner);
  if (o.size() > i.size()) return false;
  for (std::size_t k = 0; k < o.size(); ++k) {
    if (o[k] != i[k]) return false;
  }
  return true;
}

}  // namespace

bool may_empty_footage_folder(const fs::path& footage, const fs::path& dest) {
  // A NUL would end the path early for the system but not for the comparison.
  for (const auto* p : {&footage, &dest}) {
    if (p->native().find(fs::path::value_type(0)) != fs::path::string_type::npos) return false;
  }
  const auto real = platform::real_path(footage);
  if (!real || !real->has_relative_path()) return false;
  const auto real_dest = platform::real_path(dest);
  if (!real_dest || holds(*real, *real_dest)) return false;
  if (const auto home = platform::home_folder(); !home.empty()) {
    const auto real_home = platform::real_path(home);
    if (!real_home || holds(*real, *real_home)) return false;
  }
  return true;
}

}  // namespace ostrel::operations

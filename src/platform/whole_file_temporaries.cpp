#include <chrono>
#include <random>
#include <string>
#include <system_error>

#include "platform/temp_names.h"
#include "platform/whole_file.h"

namespace ostrel::platform {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSuffixLength = 12;
constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

template <typename Char>
bool has_temp_form(const std::basic_string<Char>& s) {
  const std::basic_string<Char> tail{Char('.'), Char('t'), Char('m'), Char('p')};
  // The dot, at least one character of the target's name, the dot, the suffix, ".tmp".
  if (s.size() < 3 + kSuffixLength + tail.size() || s.front() != Char('.')) return false;
  if (s.compare(s.size() - tail.size(), tail.size(), tail) != 0) return false;
  const std::size_t suffix = s.size() - tail.size() - kSuffixLength;
  if (s[suffix - 1] != Char('.')) return false;
  for (std::size_t i = suffix; i < suffix + kSuffixLength; ++i) {
    const Char c = s[i];
    if (!((c >= Char('0') && c <= Char('9')) || (c >= Char('a') && c <= Char('z')))) return false;
  }
  return true;
}

// A writer's temporary is seconds old at most, even on a slow disk; one this old was left by a
// writer that never finished (killed, or its machine lost power).
constexpr auto kStaleAfter = std::chrono::minutes(10);

}  // namespace

fs::path temp_file_name(const fs::path& target) {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string suffix(kSuffixLength, '0');
  for (auto& c : suffix) c = kDigits[rng() % (sizeof kDigits - 1)];
  fs::path name(".");
  name += target.filename();
  name += "." + suffix + ".tmp";
  return name;
}

bool is_temp_file_name(const fs::path& name) { return has_temp_form(name.native()); }

void remove_stale_temporaries(const fs::path& folder) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (!is_temp_file_name(p.filename())) continue;
    std::error_code item_ec;
    if (!fs::is_regular_file(fs::symlink_status(p, item_ec)) || item_ec) continue;
    const auto written = fs::last_write_time(p, item_ec);
    if (item_ec || now - written < kStaleAfter) continue;
    fs::remove(p, item_ec);
  }
}

}  // namespace ostrel::platform

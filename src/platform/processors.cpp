/*
 * Turns a cpu.max text into a processor count by trimming its end, splitting at the first space
 * and dividing quota by period.
 */
#include "platform/processors.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace ostrel::platform {

std::optional<unsigned> processors_in_quota(std::string_view cpu_max) {
  while (!cpu_max.empty() && (cpu_max.back() == '\n' || cpu_max.back() == ' ')) {
    cpu_max.remove_suffix(1);
  }
  const auto space = cpu_max.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view quota_text = cpu_max.substr(0, space);
  const std::string_view period_text = cpu_max.substr(space + 1);
  std::uint64_t quota = 0;
  std::uint64_t period = 0;
  // The whole field must be digits, so "max" fails here and ends as no limit.
  const auto parse = [](std::string_view text, std::uint64_t& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size();
  };
  if (!parse(quota_text, quota) || !parse(period_text, period) || quota == 0 || period == 0) {
    return std::nullopt;
  }
  // Rounds up: 150000 over 100000 gives 249999 / 100000 = 2.
  const std::uint64_t whole = (quota + period - 1) / period;
  // The cap keeps the cast from dropping high bits.
  return static_cast<unsigned>(std::min<std::uint64_t>(whole, 1u << 20));
}

}  // namespace ostrel::platform

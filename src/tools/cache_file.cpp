/*
 * Reads a file whole, replaces one by writing a sibling and renaming it over the old, and checks
 * that bytes are well-formed UTF-8; the three functions share no state.
 */
#include "tools/cache_file.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/os_error.h"

namespace ostrel::tools::detail {

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  // Cleared so an older error is not reported; a stream need not set errno, hence the fallback.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return Err(platform::os_error_text(errno != 0 ? errno : ENOENT));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Result<void> replace_file(const std::filesystem::path& path, std::string_view content) {
  auto temp = path;
  temp += ".tmp";
  {
    errno = 0;
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return Err(platform::os_error_text(errno != 0 ? errno : EIO));
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closed before the check because the last buffered bytes are written only now, and before the
    // rename because Windows refuses to move a file held open this way.
    out.close();
    if (!out) return Err(platform::os_error_text(EIO));
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return Err(platform::os_error_text(ec));
  }
  return {};
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80             ? 1
                    : (b & 0xE0) == 0xC0 ? 2
                    : (b & 0xF0) == 0xE0 ? 3
                    : (b & 0xF8) == 0xF0 ? 4
                                         : 0;
    if (n == 0 || i + n > s.size()) return false;
    // Keeps the lead byte's payload bits: for E2 82 AC, n is 3, the mask 0x0F gives 2, and the
    // loop makes 0x82, then 0x20AC.
    unsigned cp = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Smallest code point for each length, so overlong forms are refused: C0 80 decodes to 0,
    // below 0x80.
    static constexpr unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

}  // namespace ostrel::tools::detail

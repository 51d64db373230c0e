/*
 * Lowercases UTF-8 text, by plain arithmetic when it is all ASCII and through ICU's case map
 * otherwise. When ICU fails, the caller gets the input back unchanged instead of an error.
 */
#include "platform/text_case.h"

#include <unicode/ucasemap.h>

#include <algorithm>
#include <memory>

namespace ostrel::platform {

std::string lowercase_text(std::string_view utf8) {
  // File name extensions are nearly always ASCII, which needs no tables.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; })) {
    std::string out(utf8);
    for (auto& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  // The root locale: no language-specific rules such as the Turkish dotless i.
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status),
                                                           &ucasemap_close);
  if (U_FAILURE(status)) return std::string(utf8);
  // Lowercasing can lengthen text: U+0130 grows from two bytes to three. Eight spare bytes absorb
  // a little of that before a second pass is needed.
  std::string out(utf8.size() + 8, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    const int32_t n = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()),
                                           utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU still reports the full length, so the second pass fits exactly; lacking
      // room for a NUL is only a warning.
      out.resize(static_cast<std::size_t>(n));
      continue;
    }
    if (U_FAILURE(status)) return std::string(utf8);
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return std::string(utf8);
}

}  // namespace ostrel::platform

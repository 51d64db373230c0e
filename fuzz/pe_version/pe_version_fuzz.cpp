// The version resource reader on arbitrary bytes: it must give a value or none, and read only
// inside what it was given.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pe_version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view image(reinterpret_cast<const char*>(data), size);
  if (const auto version = ostrel::platform::pe_product_version(image)) {
    (void)ostrel::platform::utf16_text_lossy(*version);
  }
  return 0;
}

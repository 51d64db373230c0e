#pragma once
// A strict reader of the version resource inside a PE image, for systems without the Windows
// version functions. It walks DOS header, PE header, section table, resource directory and the
// version blocks with every offset and length checked against what was read, so a damaged or
// hostile file only ever gives none.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::platform {

// Fills `out` with exactly `size` bytes of the image starting at `offset`; false when the image
// is shorter or cannot be read.
using ImageBytes = std::function<bool(std::uint64_t offset, std::size_t size, std::string& out)>;

// The UTF-16 units of "\StringFileInfo\040904b0\ProductVersion" as the Windows version functions
// give them (the value's stated length, up to the first NUL), or none.
std::optional<std::u16string> pe_product_version(const ImageBytes& image);
std::optional<std::u16string> pe_product_version(std::string_view image);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_text_lossy(std::u16string_view text);

}  // namespace ostrel::platform

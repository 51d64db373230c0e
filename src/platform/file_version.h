#pragma once
// The product version that a Windows executable file (a .aex plug-in) carries in its version
// resource.

#include <filesystem>
#include <optional>
#include <string>

namespace ostrel::platform {

// "ProductVersion" of the string table for US English and Unicode (040904b0), as UTF-8 (unpaired
// surrogates become U+FFFD); it may be empty. None when the file cannot be read, is not an
// executable image, has no version resource, no such table or no such value; other translations
// are not tried.
std::optional<std::string> file_product_version(const std::filesystem::path& path);

}  // namespace ostrel::platform

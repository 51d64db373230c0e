#pragma once
// Small Windows plug-in files (.aex) made at build time by the MinGW resource compiler and linker
// (tests/support/CMakeLists.txt lists them), so the version resource reader meets what real
// tools write.

#include <filesystem>
#include <string_view>

namespace ostrel::test {

// The fixture `name`.aex, for example "plain" (ProductVersion 2.5.0 in the 040904b0 table),
// "other_translation" (the same in 040904e4 only) or "no_resources".
std::filesystem::path aex_fixture(std::string_view name);

}  // namespace ostrel::test

#pragma once
// Small Windows plug-in files (.aex) built at test time with the MinGW tools, so the version
// resource reader meets what a real resource compiler and linker write.

#include <filesystem>
#include <string>
#include <string_view>

namespace ostrel::test {

// A resource script with one version resource: a string table `block` (for example "040904b0")
// holding `values`, given as resource-script VALUE lines.
std::string version_script(std::string_view block, std::string_view values);

// Links a DLL with the resource script `script` (empty: no resources at all) and writes it to
// `target`. Throws std::runtime_error naming the missing MinGW tool or the failed step, so a
// machine without the tools fails the test instead of skipping it.
void build_aex(const std::filesystem::path& target, std::string_view script);

}  // namespace ostrel::test

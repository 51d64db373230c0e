#pragma once
// Modification times of files for fixtures and checks, in nanoseconds since 1970, through the
// system's own calls: MinGW's std::filesystem can't set them and reads whole seconds only.
// Windows keeps 100 ns steps.

#include <cstdint>
#include <filesystem>

namespace ostrel::test {

void set_modified_time(const std::filesystem::path& p, std::int64_t unix_ns);
std::int64_t modified_time(const std::filesystem::path& p);

}  // namespace ostrel::test

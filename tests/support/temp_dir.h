#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it at scope end.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

 private:
  std::filesystem::path path_;
};

// Whole-file helpers for fixtures.
void write_file(const std::filesystem::path& p, std::string_view content);
std::string read_file(const std::filesystem::path& p);
// Writes the file, making the folders it needs first.
void put_file(const std::filesystem::path& p, std::string_view content);
// Every file, folder and link below `folder`, as relative paths with "/"; folders end in "/".
std::set<std::string> entries_below(const std::filesystem::path& folder);
// The names of a folder's entries, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);

}  // namespace ostrel::test

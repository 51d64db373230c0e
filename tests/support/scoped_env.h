#pragma once
// Sets environment variables for one test and puts the old values back at scope end.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // An empty optional unsets the variable. On Windows a three-byte UTF-8 form of a surrogate
  // (\xED\xA0\x80 for U+D800) sets that code unit alone: a value that is not Unicode there.
  void set(const std::string& name, std::optional<std::string> value);
  // Points the system's temporary folder at `folder` (TMPDIR on POSIX, TMP and TEMP on Windows).
  void set_temp_folder(const std::string& folder);

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace ostrel::test

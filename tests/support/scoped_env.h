#pragma once
// Sets environment variables for one test and puts the old values back at scope end.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test {

// A piece of an environment value that is not Unicode on this system (a byte that is no UTF-8 on
// POSIX, an unpaired surrogate on Windows, see ScopedEnv::set), and how the program's messages
// write it.
#ifdef _WIN32
inline constexpr const char* kNotUnicode = "\xED\xA0\x80";
inline constexpr const char* kNotUnicodeShown = "\\u{d800}";
#else
inline constexpr const char* kNotUnicode = "\xFF";
inline constexpr const char* kNotUnicodeShown = "\\xFF";
#endif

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

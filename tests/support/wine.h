#pragma once
// Windows only: what a test needs to know about Wine when it runs there.

#include <chrono>
#include <filesystem>
#include <string>

namespace ostrel::test {

// Whether this program runs under Wine.
bool under_wine();

// The Unix path Wine gives a Windows path; empty outside Wine.
std::string wine_unix_path(const std::filesystem::path& path);

// The same file or folder named through Wine's drive Z:, which is the Unix root: another name
// for it, as a mapped drive is on Windows. Empty outside Wine.
std::filesystem::path wine_z_name(const std::filesystem::path& path);

// The text in single quotes for a POSIX shell.
std::string shell_quoted(const std::string& text);

// Runs a shell script on the Unix side (Wine starts Unix programs too) from a file it writes in
// `folder` named after `name`, and waits until the script is done, giving up after `limit` (a
// script that hangs). False when it could not run or did not end.
bool run_unix_script(const std::filesystem::path& folder, const std::string& name,
                     std::string script,
                     std::chrono::milliseconds limit = std::chrono::seconds(20));

// A drive letter of Wine's own pointing at a folder of the test's, as a mapped drive points at a
// share on Windows: the folder then has two names, say C:\...\drive and M:\. The letter goes
// at scope end.
class WineDrive {
 public:
  explicit WineDrive(const std::filesystem::path& folder);
  ~WineDrive();
  WineDrive(const WineDrive&) = delete;
  WineDrive& operator=(const WineDrive&) = delete;

  // "M:\" for example; empty when no letter could be set up (outside Wine, for one).
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path root_;
  std::string link_;
};

}  // namespace ostrel::test

#pragma once
// An Ostrel that the setup program installed into a Wine desktop's prefix, as the tests of the
// setup program and of the update path look at it.

#include <filesystem>
#include <optional>
#include <string>

#include "wine/wine_desktop.h"

namespace ostrel::test {

inline constexpr const char* kUninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ostrel";

// The value of environment variable `name`; throws when it is unset or empty.
std::filesystem::path from_env(const char* name);

class InstalledCopy {
 public:
  explicit InstalledCopy(WineDesktop& desktop) : desktop_(desktop) {}

  // The install folder, as Windows and as this machine see it.
  std::string dir_dos() const;
  std::filesystem::path dir() const;
  // The fixed version of an installed file, as Windows reads it ("1.0.5.0").
  std::string file_version(const std::string& name = "ostrel.exe") const;
  std::optional<std::string> uninstall_value(const std::string& name) const;
  // Whether a running Ostrel's tool service answers.
  static bool service_answers();

 private:
  WineDesktop& desktop_;
};

}  // namespace ostrel::test

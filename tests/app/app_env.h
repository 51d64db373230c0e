#pragma once
// A private home for one test: HOME and the XDG folders (APPDATA on Windows) point into a
// temporary folder.

#include <filesystem>

#include "app/app_handle.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ostrel::app {

struct AppEnv {
  AppEnv() {
    env.set("HOME", (tmp / "home").string());
    env.set(kDataVariable, (tmp / "data").string());
    env.set("XDG_CONFIG_HOME", (tmp / "config").string());
  }
  std::filesystem::path folder() const { return tmp / "data" / "Ostrel" / "App"; }
  std::filesystem::path file(const char* name) const { return folder() / name; }
  // Makes the data folder impossible to create: its would-be parent is a plain file.
  void block_data_folder() {
    test::write_file(tmp / "blocker", "");
    env.set(kDataVariable, (tmp / "blocker").string());
  }

  // The roaming folder that APPDATA names (on Windows the data folder's parent as well).
  std::filesystem::path use_appdata() {
#ifdef _WIN32
    return tmp / "data";
#else
    env.set("APPDATA", (tmp / "AppData").string());
    return tmp / "AppData";
#endif
  }

#ifdef _WIN32
  static constexpr const char* kDataVariable = "APPDATA";
#else
  static constexpr const char* kDataVariable = "XDG_DATA_HOME";
#endif

  test::TempDir tmp;
  test::ScopedEnv env;
  AppHandle app;
};

}  // namespace ostrel::app

#pragma once
// A call context with a real temporary data folder, aimed at a local test server.

#include <optional>
#include <string>

#include "account/context.h"
#include "support/temp_dir.h"

namespace ostrel::tools::test_fixtures {

inline account::Context context_for(const test::TempDir& dir, std::string base_url,
                                    std::optional<std::string> token = std::nullopt) {
  account::Context c;
  c.api_base_url = std::move(base_url);
  c.data_folder = [folder = dir.path() / "Ostrel" / "App"]() -> Result<std::filesystem::path> {
    std::filesystem::create_directories(folder);
    return folder;
  };
  c.stored_token = [token]() -> Result<std::string> {
    if (token) return *token;
    return Err("duvuv.json not found");
  };
  return c;
}

inline std::filesystem::path cache_path(const test::TempDir& dir) {
  return dir.path() / "Ostrel" / "App" / "void.json";
}

inline void write_cache(const test::TempDir& dir, std::string_view content) {
  std::filesystem::create_directories(cache_path(dir).parent_path());
  test::write_file(cache_path(dir), content);
}

}  // namespace ostrel::tools::test_fixtures

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/scoped_env.h"
#include "tools/locations.h"

namespace ostrel::tools {
namespace {

namespace fs = std::filesystem;

TEST(Locations, CepExtensionFolder) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"/home/u/AppData",
       (fs::path("/home/u/AppData") / "Adobe" / "CEP" / "extensions" / "Tessel").string()},
      {std::nullopt, "environment variable not found"},
      {std::string("/bad") + test::kNotUnicode + "\"dir",
       std::string("environment variable was not valid unicode: \"/bad") + test::kNotUnicodeShown +
           "\\\"dir\""},
  };
  for (const auto& [value, out] : cases) {
    test::ScopedEnv env;
    env.set("APPDATA", value);
    auto r = cep_extension_folder("Tessel");
    EXPECT_EQ(r ? r->string() : r.error(), out);
  }
}

TEST(Locations, PluginFolder) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"/opt/Programs", (fs::path("/opt/Programs") / "Adobe" / "Common" / "Plug-ins" / "7.0" /
                         "MediaCore" / "Ostrel" / "Tessel.aex")
                            .string()},
      {std::nullopt, "Could not resolve the plug-in folder (PROGRAMFILES not set)."},
      {std::string("/bad") + test::kNotUnicode,
       "Could not resolve the plug-in folder (PROGRAMFILES not set)."},
  };
  for (const auto& [value, out] : cases) {
    test::ScopedEnv env;
    env.set("PROGRAMFILES", value);
    auto r = require_plugin_folder("Tessel.aex");
    EXPECT_EQ(r ? r->string() : r.error(), out);
    EXPECT_EQ(plugin_folder().has_value(), r.ok());
  }
}

}  // namespace
}  // namespace ostrel::tools

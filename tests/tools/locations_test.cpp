#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/scoped_env.h"
#include "tools/locations.h"

namespace ostrel::tools {
namespace {

TEST(Locations, CepExtensionFolder) {
  const std::pair<const char*, std::string> cases[] = {
      {"/home/u/AppData", "/home/u/AppData/Adobe/CEP/extensions/Tessel"},
      {nullptr, "environment variable not found"},
      {"/bad\xFF\"dir", "environment variable was not valid unicode: \"/bad\\xFF\\\"dir\""},
  };
  for (const auto& [value, out] : cases) {
    test::ScopedEnv env;
    env.set("APPDATA", value ? std::optional<std::string>(value) : std::nullopt);
    auto r = cep_extension_folder("Tessel");
    EXPECT_EQ(r ? r->string() : r.error(), out);
  }
}

TEST(Locations, PluginFolder) {
  const std::pair<const char*, std::string> cases[] = {
      {"/opt/Programs", "/opt/Programs/Adobe/Common/Plug-ins/7.0/MediaCore/Ostrel/Tessel.aex"},
      {nullptr, "Could not resolve the plug-in folder (PROGRAMFILES not set)."},
      {"/bad\xC3", "Could not resolve the plug-in folder (PROGRAMFILES not set)."},
  };
  for (const auto& [value, out] : cases) {
    test::ScopedEnv env;
    env.set("PROGRAMFILES", value ? std::optional<std::string>(value) : std::nullopt);
    auto r = require_plugin_folder("Tessel.aex");
    EXPECT_EQ(r ? r->string() : r.error(), out);
    EXPECT_EQ(plugin_folder().has_value(), r.ok());
  }
}

}  // namespace
}  // namespace ostrel::tools

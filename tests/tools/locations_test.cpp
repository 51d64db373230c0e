/*
 * Checks how tool folders and plug-in paths are built from environment variables, and which error
 * text comes back when a variable is unset or unreadable. Each table row sets one variable through
 * its own ScopedEnv, calls the lookup and compares either the path or the error with a single
 * expected string. The Windows-only test covers names that must be refused before they become part
 * of a path.
 */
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
  // Unset and non-Unicode values give different errors here. The last row also puts a quote inside
  // the value, which must come back escaped as \" within the quoted text.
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
  // Unlike the extension folder, both failures share one message, so a non-Unicode value reads as
  // not set.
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
    // The optional lookup has to agree with the requiring one: a value exactly when that one
    // succeeds.
    EXPECT_EQ(plugin_folder().has_value(), r.ok());
  }
}

#ifdef _WIN32
// A tool's name from the server becomes a folder or file name; one Windows takes for a device
// (or for a shorter name) is refused with the reason.
TEST(Locations, ToolNamesWindowsCannotGiveAFolderOrFile) {
  test::ScopedEnv env;
  env.set("APPDATA", "C:\\Users\\u\\AppData\\Roaming");
  env.set("PROGRAMFILES", "C:\\Program Files");
  EXPECT_EQ(cep_extension_folder("COM1").error(),
            "Unusable tool folder name: \"COM1\" names a device on Windows");
  EXPECT_EQ(require_plugin_folder("lpt1.aex").error(),
            "Unusable plug-in file name: \"lpt1.aex\" names a device on Windows");
  // Windows drops a trailing dot or blank, so "Tool." would land in the folder of "Tool"; ? and |
  // are not allowed in file names.
  for (const char* name : {"aux", "Nul", "CONIN$", "Tool.", "Tool ", "Tool?", "Tool|x"}) {
    EXPECT_FALSE(cep_extension_folder(name).ok()) << name;
  }
  // An extension does not help: Windows still takes Nul.aex for the NUL device.
  for (const char* name : {"aux.plugin", "Nul.aex", "CONIN$.plugin", "Tool?.aex"}) {
    EXPECT_FALSE(require_plugin_folder(name).ok()) << name;
  }
  // A blank inside a name stays legal, so the check must not refuse blanks altogether.
  EXPECT_TRUE(cep_extension_folder("Tessel Pro").ok());
  EXPECT_TRUE(require_plugin_folder("Tessel Pro.aex").ok());
}
#endif

}  // namespace
}  // namespace ostrel::tools

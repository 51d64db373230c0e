#include <gtest/gtest.h>

#include <cstdlib>

#include "tools/locations.h"

namespace ostrel::tools {
namespace {

// Sets or clears one variable for the scope, then puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Locations, CepExtensionFolder) {
  const std::pair<const char*, std::string> cases[] = {
      {"/home/u/AppData", "/home/u/AppData/Adobe/CEP/extensions/Tessel"},
      {nullptr, "environment variable not found"},
      {"/bad\xFF\"dir", "environment variable was not valid unicode: \"/bad\\xFF\\\"dir\""},
  };
  for (const auto& [value, out] : cases) {
    ScopedEnv env("APPDATA", value);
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
    ScopedEnv env("PROGRAMFILES", value);
    auto r = require_plugin_folder("Tessel.aex");
    EXPECT_EQ(r ? r->string() : r.error(), out);
    EXPECT_EQ(plugin_folder().has_value(), r.ok());
  }
}

}  // namespace
}  // namespace ostrel::tools

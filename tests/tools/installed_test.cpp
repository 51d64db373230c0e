// The installed-version check and uninstallation on real folders: APPDATA, PROGRAMFILES and the
// temporary folder point into the test's own folder, plug-in files are real DLLs built by the
// MinGW tools, and the elevated removal runs the real executable through a stand-in elevation
// program.
#include "tools/installed.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fixtures.h"
#include "support/aex_fixture.h"
#include "support/elevation_stand_in.h"
#include "support/links.h"
#include "support/os_error_text.h"
#include "support/planted.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "tools/install.h"
#include "tools/staged_folder.h"
#include "tools/tool_list.h"

namespace ostrel::tools {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

// An empty name yields the part that comes before the tool's own name in a bundle id, so the tests
// below can build ids from it without spelling it out.
const std::string kPrefix = expected_bundle_id("");

TEST(BundleId, PrefixThenLowerCasedNameWithDashesForBlanks) {
  // The expectations below are built from kPrefix itself and would follow a change to it
  // unnoticed, so its length and last character are pinned here.
  ASSERT_EQ(kPrefix.size(), 14u);
  ASSERT_EQ(kPrefix.back(), '.');
  // Blanks are neither trimmed nor merged: "  Two  Blanks " has two, two and one, which gives
  // "--two--blanks-". A tab is no blank here and stays. Lower-casing works on Unicode text, so the
  // result can be longer than the name.
  const std::pair<const char*, const char*> cases[] = {
      {"My Tool", "my-tool"},
      {"Tessel", "tessel"},
      {"  Two  Blanks ", "--two--blanks-"},
      {"Tab\tKept", "tab\tkept"},
      {"\xC3\x84rger \xC3\x9C", "\xC3\xA4rger-\xC3\xBC"},  // Ärger Ü
      {"\xC4\xB0", "i\xCC\x87"},                           // İ: full mapping, two code points
      {"\xCE\xA3\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xBF\xCF\x82"},  // ΣΟΣ: final sigma at the end
  };
  for (const auto& [name, id] : cases) {
    EXPECT_EQ(expected_bundle_id(name), kPrefix + id) << name;
  }
}

// Every case is read once with LF and once with CRLF line ends; both give the same.
TEST(ManifestVersion, LineByLineRules) {
  const std::string id = kPrefix + "tessel";
  struct Case {
    const char* name;
    std::string text;
    // No value means that no version could be read, which differs from an empty one: the "empty
    // version" case expects "", not std::nullopt.
    std::optional<std::string> version;
  };
  // A value runs from the opening quotation mark to the next one or to the line's end. In "id ends
  // at the next attribute of its name" the id has no closing mark, so it stops where the second
  // ExtensionBundleId=" begins and still matches. The first line holding an attribute's name
  // settles that attribute: an unquoted version of 1 gives no result, though a well-formed "7"
  // follows.
  const Case cases[] = {
      {"one line",
       "<ExtensionManifest ExtensionBundleId=\"" + id + "\" ExtensionBundleVersion=\"1.2.0\">",
       "1.2.0"},
      {"separate lines",
       "<?xml version=\"1.0\"?>\n<ExtensionManifest Version=\"7.0\"\n  ExtensionBundleId=\"" + id +
           "\"\n  ExtensionBundleVersion=\"2.0.1\"\n>\n</ExtensionManifest>\n",
       "2.0.1"},
      {"version above id", "ExtensionBundleVersion=\"3.1\"\nExtensionBundleId=\"" + id + "\"\n",
       "3.1"},
      {"empty version", "ExtensionBundleId=\"" + id + "\" ExtensionBundleVersion=\"\"", ""},
      {"version to the line's end",
       "ExtensionBundleId=\"" + id + "\"\nExtensionBundleVersion=\"4.0", "4.0"},
      {"id to the line's end", "ExtensionBundleId=\"" + id + "\nExtensionBundleVersion=\"5\"", "5"},
      {"id ends at the next attribute of its name",
       "ExtensionBundleId=\"" + id + "ExtensionBundleId=\"other\" ExtensionBundleVersion=\"6\"",
       "6"},
      {"the first version line decides",
       "ExtensionBundleId=\"" + id + "\"\nExtensionBundleVersion=1\nExtensionBundleVersion=\"7\"",
       std::nullopt},
      {"blanks around =", "ExtensionBundleId = \"" + id + "\" ExtensionBundleVersion=\"1\"",
       std::nullopt},
      {"blank after =", "ExtensionBundleId= \"" + id + "\" ExtensionBundleVersion=\"1\"",
       std::nullopt},
      {"single quotes", "ExtensionBundleId='" + id + "' ExtensionBundleVersion='1'", std::nullopt},
      {"first id line without quotation mark",
       "ExtensionBundleId=" + id + "\nExtensionBundleId=\"" + id +
           "\" ExtensionBundleVersion=\"1\"",
       std::nullopt},
      {"id in another letter case",
       "ExtensionBundleId=\"" + kPrefix + "Tessel\" ExtensionBundleVersion=\"1\"", std::nullopt},
      {"foreign id", "ExtensionBundleId=\"" + kPrefix + "tessel2\" ExtensionBundleVersion=\"1\"",
       std::nullopt},
      {"no version", "ExtensionBundleId=\"" + id + "\"", std::nullopt},
      {"no id", "ExtensionBundleVersion=\"1\"", std::nullopt},
      {"attribute names are case-sensitive",
       "extensionbundleid=\"" + id + "\" ExtensionBundleVersion=\"1\"", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(manifest_version(c.text, id), c.version) << c.name;
    std::string crlf;
    // Turns each "\n" into "\r\n" and copies other characters as they are, so a case without a
    // line break is simply read twice.
    for (char ch : c.text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_EQ(manifest_version(crlf, id), c.version) << c.name << " (CRLF)";
  }
  // A "\r" is dropped only before "\n": a lone one stays part of the value.
  EXPECT_EQ(manifest_version("ExtensionBundleId=\"" + id + "\"\nExtensionBundleVersion=\"8\r", id),
            "8\r");
}

// Sets just the two fields these tests depend on: the name, from which folders and bundle ids
// follow, and the prefix, by which callers ask for the tool.
Tool tool(std::string name, std::string prefix) {
  Tool t;
  t.name = std::move(name);
  t.prefix = std::move(prefix);
  return t;
}

// Gives each test an empty installation below its own temporary folder, with a cached list of two
// tools. The members are public because the case tables hold lambdas that reach them through an
// Installed&, which protected access would not allow from the derived test classes.
class Installed : public ::testing::Test {
 public:
  void SetUp() override {
    env_.set_temp_folder((tmp_ / "temp").string());
    fs::create_directories(tmp_ / "temp");
    reset();
  }

  // A fresh start for the next case of a table: nothing installed, the variables as at first.
  void reset() {
    // Folders made elsewhere below tmp_ outlast a reset, for example "theirs" in the
    // planted-entries test.
    for (const char* folder : {"AppData", "Program Files"}) fs::remove_all(tmp_ / folder);
    stand_in_.reset();
    // Set again on each reset because some cases unset these variables or point them elsewhere.
    env_.set("APPDATA", (tmp_ / "AppData" / "Roaming").string());
    env_.set("PROGRAMFILES", (tmp_ / "Program Files").string());
    // Written again because a case may have deleted the cached list, without which no prefix leads
    // to a tool.
    test_fixtures::write_cache(tmp_,
                               tool_cache_text({tool("Tessel", "TESSL"), tool("My Tool", "MYT")}));
  }

  // Built from tmp_ and not from APPDATA, so the path still holds in cases that unset or spoil the
  // variable.
  fs::path cep(const std::string& name = "Tessel") const {
    return tmp_ / "AppData" / "Roaming" / "Adobe" / "CEP" / "extensions" / name;
  }
  // Also independent of the environment: a test can look at the real plug-in file while
  // PROGRAMFILES is unset or takes a detour.
  fs::path plugins() const {
    return tmp_ / "Program Files" / "Adobe" / "Common" / "Plug-ins" / "7.0" / "MediaCore" /
           "Ostrel";
  }
  void manifest(const std::string& text, const std::string& name = "Tessel") const {
    fs::create_directories(cep(name) / "CSXS");
    write_file(cep(name) / "CSXS" / "manifest.xml", text);
  }
  // Installs an .aex fixture (support/aex_fixture.h) as the tool's plug-in.
  void plugin(const char* fixture, const std::string& name = "Tessel") const {
    // copy_file refuses to overwrite, so a plug-in can be installed once per name between two
    // resets.
    fs::create_directories(plugins());
    fs::copy_file(test::aex_fixture(fixture), plugins() / (name + ".aex"));
  }
  // Id and version share one line that ends in CRLF. The id follows from the name, so a manifest
  // made for "Other" does not match the tool Tessel even when it lies in Tessel's folder.
  static std::string manifest_for(const std::string& name, const char* version) {
    return "<ExtensionManifest ExtensionBundleId=\"" + expected_bundle_id(name) +
           "\" ExtensionBundleVersion=\"" + version + "\">\r\n</ExtensionManifest>\r\n";
  }
  account::Context context() const { return test_fixtures::context_for(tmp_, "http://unused"); }

  void elevate_to_real_binary() { stand_in_.run(test::real_binary()); }
  bool asked() const { return stand_in_.asked(); }

  // Folds success and failure into one string, so that a single comparison covers both the outcome
  // and the exact message.
  std::string uninstall(const std::string& prefix) const {
    const auto done = uninstall_tool(context(), prefix);
    return done ? "ok" : done.error();
  }

  TempDir tmp_;
  ScopedEnv env_;
  // Its initializer uses tmp_ and env_, so it has to be declared after both. Members are destroyed
  // in reverse order, which means it also goes before them.
  test::ElevationStandIn stand_in_{tmp_ / "elevation", env_};
};

TEST_F(Installed, CheckFindsTheManifestOrThePluginVersion) {
  struct Case {
    const char* name;
    // Takes the fixture as a parameter, since the lambdas in the table capture nothing.
    std::function<void(Installed&)> arrange;
    std::optional<std::string> version;
  };
  // Whatever stands at the tool's place in the extensions folder settles the answer, even if no
  // version can be read from it: a folder without manifest, or a plain file there, gives no
  // version although the plug-in would give 2.5.0. The plug-in counts when that place is empty or
  // APPDATA is unusable. With APPDATA unset, the 1.4.2 manifest on disk is passed over and the
  // result is 2.5.0.
  const Case cases[] = {
      {"nothing", [](Installed&) {}, std::nullopt},
      {"manifest", [](Installed& t) { t.manifest(manifest_for("Tessel", "1.4.2")); }, "1.4.2"},
      {"manifest wins over the plug-in",
       [](Installed& t) {
         t.manifest(manifest_for("Tessel", "1.4.2"));
         t.plugin("plain");
       },
       "1.4.2"},
      {"folder without manifest, plug-in present",
       [](Installed& t) {
         fs::create_directories(t.cep());
         t.plugin("plain");
       },
       std::nullopt},
      {"a file where the folder belongs",
       [](Installed& t) {
         fs::create_directories(t.cep().parent_path());
         write_file(t.cep(), "x");
         t.plugin("plain");
       },
       std::nullopt},
      {"manifest of another tool", [](Installed& t) { t.manifest(manifest_for("Other", "1.0")); },
       std::nullopt},
      {"manifest that is not UTF-8",
       [](Installed& t) { t.manifest(manifest_for("Tessel", "1.0\xFF")); }, std::nullopt},
      {"plug-in", [](Installed& t) { t.plugin("plain"); }, "2.5.0"},
      {"plug-in without version resource", [](Installed& t) { t.plugin("no_resources"); },
       std::nullopt},
      {"plug-in with another translation", [](Installed& t) { t.plugin("other_translation"); },
       std::nullopt},
      {"plug-in that is a folder",
       [](Installed& t) { fs::create_directories(t.plugins() / "Tessel.aex"); }, std::nullopt},
      {".plugin folder only",
       [](Installed& t) { fs::create_directories(t.plugins() / "Tessel.plugin"); }, std::nullopt},
      {"APPDATA unset goes on to the plug-in",
       [](Installed& t) {
         t.manifest(manifest_for("Tessel", "1.4.2"));
         t.plugin("plain");
         t.env_.set("APPDATA", std::nullopt);
       },
       "2.5.0"},
      {"APPDATA not Unicode goes on to the plug-in",
       [](Installed& t) {
         t.plugin("plain");
         t.env_.set("APPDATA", std::string("/tmp/") + test::kNotUnicode);
       },
       "2.5.0"},
      {"PROGRAMFILES unset",
       [](Installed& t) {
         t.plugin("plain");
         t.env_.set("PROGRAMFILES", std::nullopt);
       },
       std::nullopt},
      {"no cached list",
       [](Installed& t) {
         t.manifest(manifest_for("Tessel", "1.4.2"));
         fs::remove(test_fixtures::cache_path(t.tmp_));
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange(*this);
    // Asks by prefix, while folders, files and ids use the name "Tessel"; the cached list connects
    // the two.
    EXPECT_EQ(check_tool_installed(context(), "TESSL"), c.version);
    reset();
  }
}

TEST_F(Installed, CheckUsesTheNameWithBlanksForFoldersAndBundleId) {
  manifest(manifest_for("My Tool", "0.9"), "My Tool");
  EXPECT_EQ(kPrefix + "my-tool", expected_bundle_id("My Tool"));
  EXPECT_EQ(check_tool_installed(context(), "MYT"), "0.9");
  // Prefixes are compared with their letter case, so "myt" finds no tool although "MYT" is
  // installed.
  EXPECT_EQ(check_tool_installed(context(), "myt"), std::nullopt);
}

// One call removes one thing: the extension folder if there is one, otherwise the plug-in. A tool
// that has both therefore needs two calls, and a third reports that nothing is installed.
TEST_F(Installed, UninstallRemovesTheFolderFirstThenThePlugin) {
  elevate_to_real_binary();
  manifest(manifest_for("Tessel", "1.0"));
  write_file(cep() / "index.html", "x");
  plugin("plain");

  EXPECT_EQ(uninstall("TESSL"), "ok");
  EXPECT_FALSE(fs::exists(cep()));
  EXPECT_TRUE(fs::exists(plugins() / "Tessel.aex"));
  EXPECT_FALSE(asked());
  // With the manifest gone, the check now reaches the plug-in and reports its version instead of
  // 1.0.
  EXPECT_EQ(check_tool_installed(context(), "TESSL"), "2.5.0");

  EXPECT_EQ(uninstall("TESSL"), "ok");
  EXPECT_FALSE(fs::exists(plugins() / "Tessel.aex"));
  EXPECT_TRUE(asked()) << "the plug-in file is removed by the elevated instance";
  EXPECT_EQ(check_tool_installed(context(), "TESSL"), std::nullopt);

  EXPECT_EQ(uninstall("TESSL"), "No installation found for: TESSL");
}

TEST_F(Installed, UninstallFailures) {
  struct Case {
    const char* name;
    std::function<void(Installed&)> arrange;
    std::string error;
    bool plugin_kept;  // Tessel.aex must still be there
  };
  // The second sentence is the reason for the refusal, the first what the caller puts before it.
  // Two cases below end in this same text.
  const std::string refused =
      "Could not remove the plug-in: The plug-in path was outside the expected folder.";
  const Case cases[] = {
      {"unknown prefix", [](Installed& t) { t.plugin("plain"); }, "Unknown extension prefix: tessl",
       true},
      {"nothing installed", [](Installed&) {}, "No installation found for: TESSL", false},
      {".plugin folder only",
       [](Installed& t) { fs::create_directories(t.plugins() / "Tessel.plugin"); },
       "No installation found for: TESSL", false},
      {"APPDATA unset, plug-in present",
       [](Installed& t) {
         // The check goes on to the plug-in when APPDATA is missing, but an uninstallation stops
         // with an error and leaves the plug-in in place.
         t.plugin("plain");
         t.env_.set("APPDATA", std::nullopt);
       },
       "environment variable not found", true},
      {"APPDATA not Unicode",
       [](Installed& t) {
         t.plugin("plain");
         t.env_.set("APPDATA", std::string("/tmp/a") + test::kNotUnicode);
       },
       std::string("environment variable was not valid unicode: \"/tmp/a") +
           test::kNotUnicodeShown + "\"",
       true},
      {"PROGRAMFILES unset", [](Installed& t) { t.env_.set("PROGRAMFILES", std::nullopt); },
       "Could not resolve the plug-in folder (PROGRAMFILES not set).", false},
      {"a file where the folder belongs",
       [](Installed& t) {
         fs::create_directories(t.cep().parent_path());
         write_file(t.cep(), "x");
         // The plug-in is there to show that the error at the extension folder ends the
         // uninstallation and does not make it go on to the plug-in.
         t.plugin("plain");
       },
       test::os_error_text(ENOTDIR, test::win32::kDirectory), true},
      {"prompt declined",
       [](Installed& t) {
         t.plugin("plain");
         t.stand_in_.decline();
       },
       "Could not remove the plug-in: This action needs administrator permission, and the "
       "permission prompt was declined.",
       true},
      {"elevated instance sees another plug-in folder",
       [](Installed& t) {
         t.plugin("plain");
         // Only the elevated process gets the other PROGRAMFILES. The caller finds the plug-in in
         // the usual place and passes it on, and the elevated side refuses it because it lies
         // outside the folder it works out itself.
         t.stand_in_.run(test::real_binary(), {{"PROGRAMFILES", (t.tmp_ / "Elsewhere").string()}});
       },
       refused, true},
      {"plug-in folder reached through ..",
       [](Installed& t) {
         t.plugin("plain");
         // The folder must exist, because on POSIX systems "x/.." resolves only if x is there. The
         // path then leads to the real plug-in, and the refusal is due to how the path is written.
         fs::create_directories(t.tmp_ / "x");
         t.env_.set("PROGRAMFILES", (t.tmp_ / "x" / ".." / "Program Files").string());
         t.elevate_to_real_binary();
       },
       refused, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange(*this);
    // Comparing with a std::string compares the text and not the two pointers. That one case asks
    // with a lower-case prefix, and the message repeats it as given.
    EXPECT_EQ(uninstall(c.name == std::string("unknown prefix") ? "tessl" : "TESSL"), c.error);
    // False also stands for cases that never put a plug-in file there, not for one that was
    // removed.
    EXPECT_EQ(fs::exists(plugins() / "Tessel.aex"), c.plugin_kept);
    reset();
  }
}

TEST_F(Installed, UninstallRemovesAPluginFolderWithoutElevation) {
  // Were elevation asked for after all, it would be declined and the uninstallation would fail
  // instead of returning "ok".
  stand_in_.decline();
  fs::create_directories(plugins() / "Tessel.aex" / "Contents");
  write_file(plugins() / "Tessel.aex" / "Contents" / "x", "x");
  fs::create_directories(plugins() / "Tessel.plugin");
  EXPECT_EQ(uninstall("TESSL"), "ok");
  EXPECT_FALSE(fs::exists(plugins() / "Tessel.aex"));
  // A .plugin folder does not count as an installation of the tool, so it stays even when it lies
  // beside what is removed.
  EXPECT_TRUE(fs::exists(plugins() / "Tessel.plugin"));
  EXPECT_FALSE(asked());
}

// Every file below `folder`, as relative paths with "/".
std::set<std::string> files_below(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    // Folders are left out, so an empty leftover folder does not show up in the result.
    if (e.is_regular_file()) out.insert(fs::relative(e.path(), folder).generic_string());
  }
  return out;
}

// An update of a tool's folder that a kill stopped at `step` (none: while the new copy was being
// filled): the application data and programs folders below `tmp` as they stood then take the
// place of the live ones.
void kill_update_at(const fs::path& tmp, const fs::path& target, const std::string& new_manifest,
                    std::optional<ReplaceStep> step) {
  // The update is not really killed. It runs to its end, a copy of both folders is taken at the
  // wanted moment, and that copy then replaces the finished state.
  const fs::path killed = tmp / "Killed";
  const char* const folders[] = {"AppData", "Program Files"};
  const auto image = [&] {
    fs::create_directories(killed);
    for (const char* folder : folders) {
      // A test may have made just one of the two folders, and copying a missing one would throw.
      if (fs::exists(tmp / folder)) {
        fs::copy(tmp / folder, killed / folder, fs::copy_options::recursive);
      }
    }
  };
  const auto r = replace_folder(
      target,
      [&](const fs::path& staging) -> Result<void> {
        fs::create_directories(staging / "CSXS");
        write_file(staging / "CSXS" / "manifest.xml", new_manifest);
        // Taken inside the fill callback, with the manifest written but before replace_folder
        // learns that the copy is complete.
        if (!step) image();
        return {};
      },
      [&](ReplaceStep at) {
        // An empty `step` equals no real step, so exactly one of the two places takes the image.
        if (at == step) image();
      });
  // In a helper, ASSERT_TRUE returns from the helper alone; the calling test goes on, though it is
  // marked as failed.
  ASSERT_TRUE(r.ok()) << r.error();
  for (const char* folder : folders) {
    fs::remove_all(tmp / folder);
    // Moving the image instead of copying it leaves "Killed" empty, so the next call does not mix
    // its image with an older one.
    if (fs::exists(killed / folder)) fs::rename(killed / folder, tmp / folder);
  }
}

TEST_F(Installed, TheNextCheckFinishesOrUndoesAnInterruptedUpdate) {
  struct Case {
    const char* name;
    std::optional<ReplaceStep> killed_after;
    std::optional<std::string> version;
  };
  const Case cases[] = {
      {"while the new copy was filled", std::nullopt, "1.0"},
      {"once it was complete", ReplaceStep::Ready, "1.0"},
      // Nothing installed until the next look, which puts the complete new copy in place.
      {"between the two renames", ReplaceStep::MovedAside, "2.0"},
      {"before the old copy was removed", ReplaceStep::MovedIn, "2.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    manifest(manifest_for("Tessel", "1.0"));
    // The new copy holds nothing but a manifest, so this file shows whether the old copy was kept
    // as a whole or replaced.
    write_file(cep() / "old.js", "x");
    kill_update_at(tmp_.path(), cep(), manifest_for("Tessel", "2.0"), c.killed_after);

    // The check itself does the repair, so it has to come before the files are compared.
    EXPECT_EQ(check_tool_installed(context(), "TESSL"), c.version);
    // Each case expects a version, so the dereference is valid. The listing starts at the
    // extensions folder, so staging or set-aside copies left beside the tool would also make it
    // differ.
    const std::set<std::string> expected =
        *c.version == "1.0" ? std::set<std::string>{"Tessel/CSXS/manifest.xml", "Tessel/old.js"}
                            : std::set<std::string>{"Tessel/CSXS/manifest.xml"};
    EXPECT_EQ(files_below(cep().parent_path()), expected);
    reset();
  }
}

TEST_F(Installed, AnInterruptedBundleUpdateIsPutRightToo) {
  fs::create_directories(plugins() / "Tessel.plugin" / "Contents");
  write_file(plugins() / "Tessel.plugin" / "Contents" / "old", "x");
  kill_update_at(tmp_.path(), plugins() / "Tessel.plugin", "bundle 2", ReplaceStep::MovedAside);
  ASSERT_FALSE(fs::exists(plugins() / "Tessel.plugin"));

  // No version is reported because a .plugin folder is not counted, yet the same call puts the
  // interrupted update right, as the next line shows.
  EXPECT_EQ(check_tool_installed(context(), "TESSL"), std::nullopt);
  EXPECT_EQ(files_below(plugins()), std::set<std::string>{"Tessel.plugin/CSXS/manifest.xml"});
}

TEST_F(Installed, UninstallTakesWhatAnInterruptedUpdateLeftWithIt) {
  struct Case {
    const char* name;
    std::optional<ReplaceStep> killed_after;
  };
  const Case cases[] = {
      {"while the new copy was filled", std::nullopt},
      {"between the two renames", ReplaceStep::MovedAside},
      {"before the old copy was removed", ReplaceStep::MovedIn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    manifest(manifest_for("Tessel", "1.0"));
    kill_update_at(tmp_.path(), cep(), manifest_for("Tessel", "2.0"), c.killed_after);

    EXPECT_EQ(uninstall("TESSL"), "ok");
    // It is not enough that the tool's own folder is gone: copies the update left under other
    // names would keep the parent from being empty.
    EXPECT_TRUE(fs::is_empty(cep().parent_path()));
    reset();
  }
  // Only leftovers, nothing installed: they go, and there was no installation.
  fs::create_directories(cep().parent_path() / ".Tessel.0123456789abcdef.staging" / "CSXS");
  // The leftovers are cleared before the error is returned, so a failing call still changes the
  // disk here.
  EXPECT_EQ(uninstall("TESSL"), "No installation found for: TESSL");
  EXPECT_TRUE(fs::is_empty(cep().parent_path()));
}

#ifndef _WIN32
// Every file and folder below `folder` as it stands now, while another process may be removing
// them: what vanishes during the walk is left out.
std::set<std::string> entries_now(const fs::path& folder) {
  std::set<std::string> out;
  std::error_code ec;
  // The error_code forms keep a folder that vanishes from throwing. An error ends the walk early,
  // which can make the listing shorter but never longer.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // lexically_relative works on the text of the paths and, unlike fs::relative, does not touch
    // entries that may already be gone.
    out.insert(it->path().lexically_relative(folder).generic_string());
  }
  return out;
}

// An uninstallation in a child process, killed once it has removed something of the tool: the
// next look finds the tool whole or gone, and nothing of it is left beside.
TEST_F(Installed, AnUninstallationKilledMidwayLeavesTheToolWholeOrGone) {
  const fs::path extensions = cep().parent_path();
  int caught_midway = 0;
  // Whether the kill comes in time is a matter of timing, so there are up to ten attempts, ending
  // early after three catches.
  for (int attempt = 0; attempt < 10 && caught_midway < 3; ++attempt) {
    manifest(manifest_for("Tessel", "1.0"));
    // Many files make the removal last long enough to be caught. They spread over 20 folders: file
    // 45 goes to part5, as 45 % 20 is 5.
    for (int i = 0; i < 2000; ++i) {
      const fs::path file = cep() / ("part" + std::to_string(i % 20)) / (std::to_string(i) + ".js");
      fs::create_directories(file.parent_path());
      write_file(file, "x");
    }
    const auto whole = entries_now(extensions);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      (void)uninstall_tool(context(), "TESSL");
      ::_exit(0);
    }
    int status = 0;
    // Until something is gone, or the child has finished before it could be caught.
    while (::waitpid(child, &status, WNOHANG) == 0) {
      // A smaller count than before means that the removal has begun to show under the extensions
      // folder, which is the moment to kill the child.
      if (entries_now(extensions).size() < whole.size()) {
        ::kill(child, SIGKILL);
        // Waits for the killed child to end, so that it no longer changes the folder during the
        // checks below, and fetches its final status.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        break;
      }
    }
    // A child that finished by itself, even just before the signal, reports a normal exit and is
    // not counted.
    if (WIFSIGNALED(status)) ++caught_midway;

    const auto version = check_tool_installed(context(), "TESSL");
    // Without a version this compares nothing with nothing and passes; the next check covers that
    // case by demanding an empty folder.
    EXPECT_EQ(version, version ? std::optional<std::string>("1.0") : std::nullopt);
    EXPECT_EQ(entries_now(extensions), version ? whole : std::set<std::string>{})
        << (version ? "installed, but not whole" : "not installed, but something is left");
    reset();
  }
  // If each child had finished first, the checks above would have passed without testing an
  // interruption.
  EXPECT_GT(caught_midway, 0) << "no uninstallation was killed midway";
}
#endif

// Someone else's entries under the name of a killed update's complete copy, in an extensions
// folder that others may write to, with no tool installed: a link to a folder of theirs holding
// the tool's manifest, a file, a folder of their own with that manifest. The check never takes one
// for the tool, and an uninstallation finds nothing to remove; each stays as it is. Another user's
// folder needs root to make; under Wine, which makes no links, the Unix side makes the link.
TEST_F(Installed, EntriesSomeoneElsePlantedAreNeverTakenForTheTool) {
  struct Case {
    const char* label;
    test::Planted::Kind kind;
    bool theirs_only;  // this user's own folder would be a copy of ours
  };
  const Case cases[] = {
      {"a link to their folder", test::Planted::Kind::Link, false},
      {"a file", test::Planted::Kind::File, false},
      {"their folder", test::Planted::Kind::Folder, true},
  };
  // A version that no other installation here uses, so a planted copy taken for the tool would
  // show in the result.
  const std::string planted_manifest = manifest_for("Tessel", "6.6.6");
  const fs::path theirs = tmp_ / "theirs";
  fs::create_directories(theirs / "CSXS");
  write_file(theirs / "CSXS" / "manifest.xml", planted_manifest);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path extensions = cep().parent_path();
    fs::create_directories(extensions);
#ifndef _WIN32
    // Every folder on the way may be entered by others; the extensions folder written to.
    for (fs::path p = extensions.parent_path(); p != tmp_.path().parent_path();
         p = p.parent_path()) {
      ::chmod(p.c_str(), 0755);
    }
    ::chmod(extensions.c_str(), 01777);
#endif
    const fs::path planted = extensions / ".Tessel.0123456789abcdef.ready";
    std::vector<test::Planted> entries;
    switch (c.kind) {
      case test::Planted::Kind::Link:
        entries = {{test::Planted::Kind::Link, planted, theirs.string()}};
        break;
      case test::Planted::Kind::File:
        entries = {{test::Planted::Kind::File, planted, planted_manifest, 0666}};
        break;
      case test::Planted::Kind::Folder:
        entries = {
            {test::Planted::Kind::Folder, planted, "", 0755},
            {test::Planted::Kind::Folder, planted / "CSXS", "", 0755},
            {test::Planted::Kind::File, planted / "CSXS" / "manifest.xml", planted_manifest, 0644}};
        break;
    }
    // Tells whether the entries belong to another user, which decides below whether the folder
    // case means anything.
    const bool by_another_user = test::plant(entries);
#ifdef _WIN32
    if (c.kind == test::Planted::Kind::Link && test::running_under_wine()) {
      (void)test::unix_link(theirs, planted);
    }
#endif
    // Skips what could not be set up. A folder owned by this user would look like the complete
    // copy of an interrupted update and would rightly be put in place, so that case needs another
    // owner.
    if (!test::entry_exists(planted) || (c.theirs_only && !by_another_user)) {
      reset();
      continue;
    }

    EXPECT_EQ(check_tool_installed(context(), "TESSL"), std::nullopt);
    EXPECT_EQ(uninstall("TESSL"), "No installation found for: TESSL");
    // Shows that the planted entry was not moved to the tool's name either.
    EXPECT_FALSE(test::entry_exists(cep()));
    EXPECT_EQ(test::is_link(planted), c.kind == test::Planted::Kind::Link);
    // For the link this reads through to the manifest in "theirs", so the content behind it is
    // compared as well.
    EXPECT_EQ(read_file(c.kind == test::Planted::Kind::File ? planted
                                                            : planted / "CSXS" / "manifest.xml"),
              planted_manifest);
#ifdef _WIN32
    if (test::running_under_wine()) test::remove_unix_link(planted);
#endif
    reset();
  }
  // Checked after all the resets too: neither the calls under test nor clearing the folders may
  // reach through the link and delete its target.
  EXPECT_EQ(read_file(theirs / "CSXS" / "manifest.xml"), planted_manifest);
}

// An installation of the tool that runs now owns its folders: a look meanwhile leaves them alone.
TEST_F(Installed, NothingIsPutRightUnderARunningInstallation) {
  manifest(manifest_for("Tessel", "1.0"));
  kill_update_at(tmp_.path(), cep(), manifest_for("Tessel", "2.0"), ReplaceStep::MovedAside);
  const auto before = files_below(cep().parent_path());
  {
    // The lock goes by the tool's name, not its prefix, and is held until the end of this block.
    const auto held = installation_locks().acquire({tool_lock_key("Tessel")});
    // The update stopped with the old copy moved aside and the new one not yet in, so while the
    // lock is held nothing stands under the tool's name.
    EXPECT_EQ(check_tool_installed(context(), "TESSL"), std::nullopt);
    EXPECT_EQ(files_below(cep().parent_path()), before);
  }
  // The same call after the lock is released finishes the update, so it was the lock that held the
  // repair back.
  EXPECT_EQ(check_tool_installed(context(), "TESSL"), "2.0");
}

}  // namespace
}  // namespace ostrel::tools

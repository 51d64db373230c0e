#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "gathr_service.h"
#include "json/value.h"
#include "json/writer.h"
#include "operations/gathr_operations/collection.h"
#include "operations/gathr_operations/footage_guard.h"
#include "operations/gathr_operations/sequence_siblings.h"
#include "platform/file_ops.h"
#include "support/broken_listing.h"
#include "support/file_times.h"
#include "support/links.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#ifdef _WIN32
#include "support/device_stand_ins.h"
#include "support/run_program.h"
#include "support/wine.h"
#else
#include "support/mount_namespace.h"
#endif

namespace ostrel::test {
namespace {

namespace fs = std::filesystem;
using json::Array;
using json::Object;
using json::Value;

std::string text(const fs::path& p) { return p.string(); }

Value asset(const fs::path& external, std::string internal = "", bool sequence = false) {
  return Object{
      {"externalPath", text(external)}, {"internalPath", internal}, {"isSequence", sequence}};
}

std::vector<std::string> texts(const Value& list) {
  std::vector<std::string> out;
  for (const auto& v : list.as_array()) out.push_back(v.as_string());
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class CopyAssets : public ::testing::Test {
 protected:
  CopyAssets() {
    fs::create_directories(src_ / "seq");
    fs::create_directories(footage_);
  }

  Value copy(Array assets) {
    return service_.ask("copyAssets", Object{{"destFolderPath", text(dest_)},
                                             {"footageFolderPath", text(footage_)},
                                             {"assets", std::move(assets)}});
  }

  TempDir dir_;
  fs::path src_ = dir_ / "src";
  fs::path dest_ = dir_ / "out" / "Collected";
  fs::path footage_ = dir_ / "out" / "Collected" / "(Footage)";
  GathrService service_;
};

TEST_F(CopyAssets, SequenceFrameBringsItsSiblings) {
  const fs::path seq = src_ / "seq";
  for (const char* name : {"shot_0007.PNG", "shot_0001.png", "shot_0002.png", "shot_.png",
                           "shot_12a.png", "Shot_0003.png", "shot_0004.jpg"}) {
    write_file(seq / name, name);
  }
  fs::create_directory(seq / "shot_0005.png");  // a folder, not a frame
  const std::int64_t old_time = 1'500'000'000'000'000'000;
  set_modified_time(seq / "shot_0001.png", old_time);
  write_file(footage_ / "stale.txt", "from an earlier run");

  const Value reply = copy(Array{asset(seq / "shot_0007.PNG", "shots/a", true)});

  ASSERT_TRUE(reply.is_object());
  EXPECT_EQ(reply.find("success")->as_bool(), true);
  // The internal path keeps its own separators.
  const fs::path target = footage_ / "shots/a";
  EXPECT_EQ(texts(*reply.find("copiedPaths")),
            std::vector<std::string>{text(target / "shot_0007.PNG")});
  EXPECT_EQ(sorted(texts(*reply.find("extraCopiedPaths"))),
            (std::vector<std::string>{text(target / "shot_.png"), text(target / "shot_0001.png"),
                                      text(target / "shot_0002.png")}));
  EXPECT_EQ(names_in(target), (std::vector<std::string>{"shot_.png", "shot_0001.png",
                                                        "shot_0002.png", "shot_0007.PNG"}));
  EXPECT_EQ(names_in(footage_), std::vector<std::string>{"shots"});
  EXPECT_EQ(read_file(target / "shot_0002.png"), "shot_0002.png");
  EXPECT_EQ(modified_time(target / "shot_0001.png"), old_time);
  EXPECT_TRUE(fs::is_directory(dest_));
}

TEST_F(CopyAssets, FailedMainCopyRemovesThisRequestsCopies) {
  const fs::path seq = src_ / "seq";
  write_file(seq / "frame_01.exr", "1");
  write_file(seq / "frame_02.exr", "2");
  write_file(src_ / "first.mov", "first");
  write_file(footage_ / "stale.txt", "from an earlier run");

  // The second asset's frame is missing: its siblings are copied, then its own copy fails.
  const Value reply = copy(Array{asset(src_ / "first.mov"), asset(seq / "frame_03.exr", "", true),
                                 asset(src_ / "never_reached.mov")});

  EXPECT_EQ(reply, Value(Object{{"copiedPaths", Array{}},
                                {"extraCopiedPaths", Array{}},
                                {"prefix", "GATHR"},
                                {"success", false},
                                {"type", "copyAssets"}}));
  // Emptied before copying, and the copies are gone again; the folders stay.
  EXPECT_TRUE(fs::is_directory(footage_));
  EXPECT_TRUE(fs::is_empty(footage_));
  EXPECT_EQ(read_file(seq / "frame_01.exr"), "1");
}

TEST_F(CopyAssets, FootageFolderPathThatIsAFileFails) {
  fs::remove(footage_);
  write_file(footage_, "a file, not a folder");
  write_file(src_ / "a.mov", "a");

  const Value reply = copy(Array{asset(src_ / "a.mov")});

  EXPECT_EQ(reply.find("success")->as_bool(), false);
  EXPECT_EQ(read_file(footage_), "a file, not a folder");
}

TEST_F(CopyAssets, SameNameIsCopiedAgainAndListedTwice) {
  fs::create_directories(src_ / "one");
  fs::create_directories(src_ / "two");
  write_file(src_ / "one" / "plate.mov", "older, longer content");
  write_file(src_ / "two" / "plate.mov", "newer");

  const Value reply =
      copy(Array{asset(src_ / "one" / "plate.mov"), asset(src_ / "two" / "plate.mov")});

  const std::string target = text(footage_ / "plate.mov");
  EXPECT_EQ(texts(*reply.find("copiedPaths")), (std::vector<std::string>{target, target}));
  EXPECT_EQ(read_file(target), "newer");
}

TEST_F(CopyAssets, SiblingFromAnEarlierAssetIsNotCopiedTwice) {
  const fs::path seq = src_ / "seq";
  for (const char* name : {"f1.dpx", "f2.dpx"}) write_file(seq / name, name);

  const Value reply = copy(Array{asset(seq / "f1.dpx", "", true), asset(seq / "f2.dpx", "", true)});

  // f2 came as a sibling of f1; as a main file it is copied again and listed in both lists.
  // f1, already the first main copy, is skipped as a sibling of f2.
  EXPECT_EQ(texts(*reply.find("copiedPaths")),
            (std::vector<std::string>{text(footage_ / "f1.dpx"), text(footage_ / "f2.dpx")}));
  EXPECT_EQ(texts(*reply.find("extraCopiedPaths")),
            std::vector<std::string>{text(footage_ / "f2.dpx")});
}

TEST_F(CopyAssets, NoReadableAssetLeavesFootageFolderAlone) {
  write_file(footage_ / "keep.txt", "keep");
  const Value bad_item = Object{{"internalPath", "x"}};
  const Value cases[] = {Value(), Value("not a list"), Value(Array{}), Value(Array{bad_item, 7})};
  for (const auto& assets : cases) {
    fs::remove_all(dest_ / "other");
    Object data{{"destFolderPath", text(dest_)}, {"footageFolderPath", text(footage_)}};
    if (!assets.is_null()) data.emplace("assets", assets);
    const Value reply = service_.ask("copyAssets", data);
    EXPECT_EQ(reply, Value(Object{{"copiedPaths", Array{}},
                                  {"extraCopiedPaths", Array{}},
                                  {"prefix", "GATHR"},
                                  {"success", true},
                                  {"type", "copyAssets"}}))
        << json::to_string(assets);
    EXPECT_EQ(read_file(footage_ / "keep.txt"), "keep");
  }
}

TEST_F(CopyAssets, FolderPathsAreNeeded) {
  const fs::path fresh = dir_ / "fresh";
  const Object good{{"destFolderPath", text(fresh)}, {"footageFolderPath", text(fresh / "F")}};
  for (const char* key : {"destFolderPath", "footageFolderPath"}) {
    for (const Value& bad : {Value(), Value(""), Value(5)}) {
      Object data = good;
      if (bad.is_null()) {
        data.erase(key);
      } else {
        data[key] = bad;
      }
      EXPECT_TRUE(service_.ask("copyAssets", data).is_null()) << key << json::to_string(bad);
    }
  }
  // Nothing is touched without an answer.
  EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(CopyAssets, AssetPathWithoutFileNameFails) {
  write_file(src_ / "a.mov", "a");
  for (const std::string& bad : {std::string(), text(src_ / ".."), std::string("/")}) {
    const Value reply = copy(Array{asset(src_ / "a.mov"), Object{{"externalPath", bad}}});
    EXPECT_EQ(reply.find("success")->as_bool(), false) << bad;
    EXPECT_TRUE(fs::is_empty(footage_)) << bad;
  }
}

TEST_F(CopyAssets, JoinKeepsOneSeparator) {
  write_file(src_ / "a.mov", "a");
  const Value reply =
      service_.ask("copyAssets", Object{{"destFolderPath", text(dest_)},
                                        {"footageFolderPath", text(footage_) + "/"},
                                        {"assets", Array{asset(src_ / "a.mov", "sub/inner")}}});
  // The internal path keeps its own separators; the file name follows the system's.
  EXPECT_EQ(texts(*reply.find("copiedPaths")),
            std::vector<std::string>{text(fs::path(text(footage_) + "/sub/inner") / "a.mov")});
}

// Paths past MAX_PATH (260 characters) inside the footage folder, which Windows reaches only
// through the long form of each path: emptied, and copied into.
TEST_F(CopyAssets, PathsPastTheOldLimitInTheFootageFolder) {
  const std::string top(70, 'a');
  const std::string deep = top + "/" + std::string(70, 'b') + "/" + std::string(70, 'c');
  // MinGW's std::filesystem cannot list or remove folders past the limit: the test clears up.
  struct Cleanup {
    fs::path path;
    ~Cleanup() { (void)platform::remove_tree(path); }
  } cleanup{footage_ / top};
  fs::create_directories(footage_ / deep);
  write_file(footage_ / deep / "stale.mov", "from an earlier run");
  ASSERT_GT((footage_ / deep / "stale.mov").native().size(), 260u);
  write_file(src_ / "seq" / "shot_01.png", "1");
  write_file(src_ / "seq" / "shot_02.png", "2");

  const Value reply = copy(Array{asset(src_ / "seq" / "shot_01.png", deep, true)});

  ASSERT_EQ(reply.find("success")->as_bool(), true);
  EXPECT_FALSE(fs::exists(footage_ / deep / "stale.mov"));
  EXPECT_EQ(read_file(footage_ / deep / "shot_01.png"), "1");
  EXPECT_EQ(read_file(footage_ / deep / "shot_02.png"), "2");
  EXPECT_EQ(names_in(footage_), std::vector<std::string>{top});
}

TEST_F(CopyAssets, FootageFolderThatIsALinkIsReplacedNotEmptied) {
  const fs::path elsewhere = dir_ / "elsewhere";
  write_file(src_ / "a.mov", "a");
  // However many separators end the path, it names the link, not the folder behind it.
  for (const std::string ending : {"", "/", "//"}) {
    fs::remove_all(footage_);
    fs::create_directories(elsewhere);
    write_file(elsewhere / "precious.txt", "keep");
    if (!folder_link(elsewhere, footage_)) GTEST_SKIP() << "this system makes no symbolic links";

    const Value reply =
        service_.ask("copyAssets", Object{{"destFolderPath", text(dest_)},
                                          {"footageFolderPath", text(footage_) + ending},
                                          {"assets", Array{asset(src_ / "a.mov")}}});

    EXPECT_EQ(reply.find("success")->as_bool(), true) << ending;
    EXPECT_EQ(read_file(elsewhere / "precious.txt"), "keep") << ending;
    EXPECT_EQ(names_in(elsewhere), std::vector<std::string>{"precious.txt"}) << ending;
    EXPECT_FALSE(is_link(footage_)) << ending;
    EXPECT_EQ(read_file(footage_ / "a.mov"), "a") << ending;
  }
}

// A stand-in home with the user's files, a collection below it, and ways to name the home
// (or the folders around it) that only resolving links and ".." shows.
class FootageGuard : public CopyAssets {
 protected:
  FootageGuard() {
    fs::create_directories(home_ / "Projects" / "Show");
    put_canaries();
    links_ = folder_link(home_, dir_ / "home_link") &&
             folder_link(home_ / "Documents", dir_ / "docs_link");
    write_file(src_ / "a.mov", "a");
#ifdef _WIN32
    env_.set("USERPROFILE", text(home_));
#else
    env_.set("HOME", text(home_));
#endif
  }

  // Files of the user's that every case must leave as they are.
  void put_canaries() {
    fs::create_directories(home_ / "Documents");
    write_file(home_ / "Documents" / "letter.txt", "mine");
    write_file(home_ / ".ssh_key", "secret");
  }

  // A copy to `dest` from another name of a folder around home, and whether the guard refuses it.
  struct AliasCase {
    const char* name;
    fs::path dest;
    fs::path footage;
    bool refused;
  };

  // The canaries are untouched; a refused copy made no collection, an accepted one emptied the
  // footage folder below home and put the asset there.
  void expect_outcome(bool refused, const fs::path& collection) {
    EXPECT_EQ(read_file(home_ / "Documents" / "letter.txt"), "mine");
    EXPECT_EQ(read_file(home_ / ".ssh_key"), "secret");
    if (refused) {
      EXPECT_FALSE(fs::exists(collection));
    } else {
      EXPECT_EQ(read_file(home_ / "Projects" / "Show" / "Footage" / "a.mov"), "a");
    }
  }

  Value copy_to(const fs::path& dest, const std::string& footage) {
    return service_.ask("copyAssets", Object{{"destFolderPath", text(dest)},
                                             {"footageFolderPath", footage},
                                             {"assets", Array{asset(src_ / "a.mov")}}});
  }

  fs::path home_ = dir_ / "users" / "me";
  bool links_ = false;
  ScopedEnv env_;
};

TEST_F(FootageGuard, RefusesFoldersThatHoldTheUsersFilesOrTheCollection) {
  const fs::path collection = home_ / "Projects" / "Show" / "Collected";
  const Value refused = Object{{"copiedPaths", Array{}},
                               {"extraCopiedPaths", Array{}},
                               {"prefix", "GATHR"},
                               {"success", false},
                               {"type", "copyAssets"}};
  struct Case {
    const char* name;
    fs::path dest;
    std::string footage;
    bool needs_links = false;
  };
  const Case cases[] = {
      {"the home folder", collection, text(home_)},
      {"the home folder with a separator", collection, text(home_) + "/"},
      {"a folder above home", collection, text(dir_ / "users")},
      {"home through ..", collection, text(home_ / "Projects" / "..")},
      {"the destination itself", collection, text(collection)},
      {"a folder holding the destination", collection, text(home_ / "Projects")},
      {"a link to home", collection, text(dir_ / "home_link"), true},
      {"a link to home with a separator", collection, text(dir_ / "home_link") + "/", true},
      // POSIX goes up from the link's target; Windows takes ".." from the text: dir_ either way
      // holds home.
      {".. after a link", collection, text(dir_ / "docs_link" / ".."), true},
      {"a destination reached through a link", dir_ / "home_link" / "Projects" / "New",
       text(home_ / "Projects"), true},
  };
  for (const auto& c : cases) {
    if (c.needs_links && !links_) continue;
    EXPECT_EQ(copy_to(c.dest, c.footage), refused) << c.name;
    EXPECT_EQ(read_file(home_ / "Documents" / "letter.txt"), "mine") << c.name;
    EXPECT_EQ(read_file(home_ / ".ssh_key"), "secret") << c.name;
    if (links_) {
      EXPECT_TRUE(is_link(dir_ / "home_link")) << c.name;
    }
    // Refused before anything is made.
    EXPECT_FALSE(fs::exists(c.dest)) << c.name;
  }
}

TEST_F(FootageGuard, FootageBelowHomeIsEmptiedAsBefore) {
  const fs::path collection = home_ / "Projects" / "Show" / "Collected";
  const fs::path footage = home_ / "Projects" / "Show" / "Footage";
  fs::create_directories(footage);
  write_file(footage / "stale.mov", "old run");

  const Value reply = copy_to(collection, text(footage));

  EXPECT_EQ(reply.find("success")->as_bool(), true);
  EXPECT_EQ(names_in(footage), std::vector<std::string>{"a.mov"});
  EXPECT_TRUE(fs::is_directory(collection));
}

// The home folder under a second name that no resolving of links or ".." reveals: a bind mount on
// Linux, drive Z: (the Unix root) under Wine as a mapped drive on Windows. Emptying any of these
// would take the user's files.
#ifndef _WIN32
TEST_F(FootageGuard, HomeUnderABindMountIsNotEmptied) {
  const fs::path alias = dir_ / "alias";
  const fs::path collection = home_ / "Projects" / "Show" / "Collected";
  const AliasCase cases[] = {
      {"a folder holding home's other name", collection, alias, true},
      {"home's other name", collection, alias / "me", true},
      {"a folder above home by another name", collection, alias / "users", true},
      {"the destination by another name, inside", alias / "me" / "Projects" / "Show" / "Collected",
       home_ / "Projects", true},
      {"a footage folder inside home, named through the mount", collection,
       alias / "me" / "Projects" / "Show" / "Footage", false},
      // Made first, the destination would be taken away with the footage folder made after it.
      {"a footage folder not made yet by another name, the destination to be made inside it",
       collection / "Comps", alias / "me" / "Projects" / "Show" / "Collected", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(collection);
    fs::create_directories(home_ / "Projects" / "Show" / "Footage");
    put_canaries();
    // The mount lives in the child only; the child asks as the service's handler would.
    const int code = in_mount_namespace([&] {
      fs::create_directories(alias / "me");
      fs::create_directories(alias / "users");
      if (!bind_mount(home_, alias / "me") || !bind_mount(dir_ / "users", alias / "users"))
        return 3;
      const operations::AssetItem item{text(src_ / "a.mov"), "", false};
      return operations::copy_assets(text(c.dest), text(c.footage), {item}).success ? 1 : 0;
    });
    if (code == kNoMountNamespace) GTEST_SKIP() << "no mount namespace on this system";
    EXPECT_EQ(code, c.refused ? 0 : 1);
    expect_outcome(c.refused, collection);
  }
}
#else
// Run by the test below in a program of its own: Wine tells a program of a drive letter made
// after it started only in part, as Windows would not.
TEST(FootageGuardOnAnotherDrive, DISABLED_CopyAsThePartnerTestAsks) {
  const char* dest = std::getenv("OSTREL_GUARD_DEST");
  const char* footage = std::getenv("OSTREL_GUARD_FOOTAGE");
  const char* source = std::getenv("OSTREL_GUARD_SOURCE");
  const char* result = std::getenv("OSTREL_GUARD_RESULT");
  ASSERT_TRUE(dest && footage && source && result);
  const operations::AssetItem item{source, "", false};
  write_file(fs::path(result), operations::copy_assets(dest, footage, {item}).success ? "1" : "0");
}

TEST_F(FootageGuard, HomeUnderAnotherDriveIsNotEmptied) {
  // The profile on a drive of the test's own, as the prefix's profile lies on C:. The folders
  // around that drive's folder are also named through C: (which holds this test's folder) and Z:
  // (the Unix root), names that do not resolve to the drive's.
  fs::create_directories(dir_ / "drive");
  WineDrive drive(dir_ / "drive");
  if (drive.root().empty()) GTEST_SKIP() << "Wine gives no drive letter to a folder here";
  home_ = drive.root() / "users" / "me";
  fs::create_directories(home_ / "Projects" / "Show");
  env_.set("USERPROFILE", text(home_));
  const fs::path on_c = dir_ / "drive" / "users" / "me";
  const fs::path collection = home_ / "Projects" / "Show" / "Collected";
  const AliasCase cases[] = {
      {"a folder holding the drive's folder", collection, dir_.path(), true},
      {"that folder through Z:", collection, wine_z_name(dir_.path()), true},
      {"home through C:", collection, on_c, true},
      {"home through Z:", collection, wine_z_name(on_c), true},
      {"a folder above home through C:", collection, on_c.parent_path(), true},
      {"the destination through C:, inside", on_c / "Projects" / "Show" / "Collected",
       home_ / "Projects", true},
      {"a footage folder inside home, named through C:", collection,
       on_c / "Projects" / "Show" / "Footage", false},
      {"a footage folder not made yet through C:, the destination to be made inside it",
       collection / "Comps", on_c / "Projects" / "Show" / "Collected", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(collection);
    fs::create_directories(home_ / "Projects" / "Show" / "Footage");
    put_canaries();
    ASSERT_FALSE(c.footage.empty());
    // What a removal through one name does to the other stays outside; the answer comes back here.
    TempDir scratch;
    ScopedEnv asked;
    asked.set("OSTREL_GUARD_DEST", text(c.dest));
    asked.set("OSTREL_GUARD_FOOTAGE", text(c.footage));
    asked.set("OSTREL_GUARD_SOURCE", text(src_ / "a.mov"));
    asked.set("OSTREL_GUARD_RESULT", text(scratch / "result"));
    const Ran ran = run_program(
        text(this_program()),
        {"--gtest_also_run_disabled_tests", "--gtest_filter=FootageGuardOnAnotherDrive.*"},
        scratch / "output");
    ASSERT_EQ(ran.exit_code, 0) << ran.output;

    EXPECT_EQ(read_file(scratch / "result"), c.refused ? "0" : "1");
    expect_outcome(c.refused, collection);
  }
}

// The Linux home holds Wine's prefix (~/.wine, drive C: and the profile on it), which Wine leaves
// out of every listing. Run by the test below under a Linux home and prefix it made, never the
// machine's.
TEST(FootageGuardWinePrefix, DISABLED_CopyInThePrefixThePartnerTestMade) {
  const char* unix_home = std::getenv("OSTREL_GUARD_HOME_UNIX");
  ASSERT_TRUE(unix_home != nullptr && *unix_home == '/');
  std::string z = std::string("Z:") + unix_home;
  std::replace(z.begin(), z.end(), '/', '\\');
  const fs::path home = z;
  // Nothing is asked unless this is that home and the prefix in it is the one this program runs in.
  ASSERT_EQ(read_file(home / "made-by-test"), "footage guard");
  ASSERT_EQ(wine_unix_path(L"C:\\"), std::string(unix_home) + "/.wine/dosdevices/c:/");

  const fs::path profile = L"C:\\users\\me";
  ScopedEnv env;
  env.set("USERPROFILE", text(profile));
  fs::create_directories(profile / "Projects" / "Show");
  fs::create_directories(profile / "Documents");
  write_file(profile / "a.mov", "a");
  const fs::path collection = profile / "Projects" / "Show" / "Collected";
  // The folder holding home by a drive letter of its own, as M:\ for example.
  WineDrive drive(home.parent_path());

  struct Case {
    const char* name;
    std::string footage;
    bool refused = true;
  };
  const std::string parent = text(home.parent_path());
  std::vector<Case> cases = {
      {"home through Z:", text(home)},
      {"home with \\\\?\\", "\\\\?\\" + text(home)},
      {"home with mixed separators", parent + "/home"},
      {"home with a trailing dot", text(home) + "."},
      {"the folder holding home", parent},
      {"a folder in home beside the prefix", text(home / "Footage"), false},
  };
  if (!drive.root().empty()) {
    cases.push_back({"home through another drive letter", text(drive.root() / "home")});
    cases.push_back({"that with a trailing separator", text(drive.root() / "home") + "\\"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(collection);
    fs::create_directories(home / "Footage");
    write_file(home / "notes.txt", "mine");
    write_file(profile / "Documents" / "letter.txt", "mine");

    const operations::AssetItem item{text(profile / "a.mov"), "", false};
    EXPECT_EQ(operations::copy_assets(text(collection), c.footage, {item}).success, !c.refused);

    EXPECT_EQ(read_file(home / "notes.txt"), "mine");
    EXPECT_EQ(read_file(profile / "Documents" / "letter.txt"), "mine");
    EXPECT_EQ(read_file(profile / "a.mov"), "a");
    if (c.refused) {
      EXPECT_FALSE(fs::exists(collection));
    } else {
      EXPECT_EQ(names_in(home / "Footage"), std::vector<std::string>{"a.mov"});
    }
  }
}

TEST(FootageGuardWinePrefix, FoldersHoldingThePrefixAreNotEmptied) {
  const char* build_prefix = std::getenv("WINEPREFIX");
  if (!under_wine() || build_prefix == nullptr || *build_prefix == '\0') {
    GTEST_SKIP() << "not under Wine in a prefix of the build's";
  }
  // A Linux home of its own with a prefix in it: drive C: its drive_c with the profile, Wine's
  // system files and registry taken from the build's prefix (a fresh one would take minutes).
  // All of it lives and goes on the Unix side: its drive links lead to "/" and to the build's
  // prefix, which a removal from here might follow.
  TempDir dir;
  const std::string prefix = build_prefix;
  const std::string script =
      "base=$(mktemp -d /tmp/ostrel-guard-XXXXXX) || exit\n"
      "home=\"$base/outer/home\"\n"
      "p=\"$home/.wine\"\n"
      "mkdir -p \"$p/dosdevices\" \"$p/drive_c/users/me\"\n"
      "printf 'footage guard' >\"$home/made-by-test\"\n"
      "ln -s ../drive_c \"$p/dosdevices/c:\"\n"
      "ln -s / \"$p/dosdevices/z:\"\n"
      "ln -s " +
      shell_quoted(prefix + "/drive_c/windows") + " \"$p/drive_c/windows\"\n" + "cp " +
      shell_quoted(prefix) + "/*.reg " + shell_quoted(prefix + "/.update-timestamp") +
      " \"$p/\"\n"
      "(\n"
      "  unset WINESERVERSOCKET WINELOADERNOEXEC\n"
      "  export PATH=\"/usr/local/bin:/usr/bin:/bin:$PATH\" HOME=\"$home\" WINEPREFIX=\"$p\"\n"
      "  export WINEDEBUG=-all OSTREL_GUARD_HOME_UNIX=\"$home\"\n"
      "  wine " +
      shell_quoted(wine_unix_path(this_program())) +
      " --gtest_also_run_disabled_tests"
      " --gtest_filter=FootageGuardWinePrefix.DISABLED_CopyInThePrefixThePartnerTestMade >" +
      shell_quoted(wine_unix_path(dir / "output")) + " 2>&1\n" + "  echo $? >" +
      shell_quoted(wine_unix_path(dir / "exit-code")) + "\n" +
      "  wineserver -w\n"
      ")\n"
      "cat \"$home/made-by-test\" >" +
      shell_quoted(wine_unix_path(dir / "canary")) + "\n" + "rm -rf \"$base\"\n";
  ASSERT_TRUE(run_unix_script(dir.path(), "guard", script, std::chrono::seconds(100)));

  ASSERT_TRUE(fs::exists(dir / "exit-code"));
  const std::string output = fs::exists(dir / "output") ? read_file(dir / "output") : "";
  EXPECT_EQ(read_file(dir / "exit-code"), "0\n") << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  // A file of that home's, which emptying it would have taken.
  EXPECT_EQ(read_file(dir / "canary"), "footage guard");
}
#endif

TEST(FootageGuardRule, RootsAndUnresolvablePathsAreNeverEmptied) {
  TempDir dir;
  const fs::path dest = dir / "Collected";
  EXPECT_FALSE(operations::may_empty_footage_folder(dir.path().root_path(), dest));
  fs::path above = dir.path();
  for ([[maybe_unused]] const auto& part : dir.path().relative_path()) above /= "..";
  EXPECT_FALSE(operations::may_empty_footage_folder(above, dest));
  if (file_link(dir / "loop", dir / "loop")) {
    EXPECT_FALSE(operations::may_empty_footage_folder(dir / "loop" / "x", dest));
  }
  EXPECT_FALSE(operations::may_empty_footage_folder(std::string("/tmp\0/x", 7), dest));
  EXPECT_TRUE(operations::may_empty_footage_folder(dir / "Footage", dest));
#ifdef _WIN32
  // Asked only, never emptied: roots and the prefix's profiles under the names Wine gives them.
  if (under_wine()) {
    EXPECT_FALSE(operations::may_empty_footage_folder(L"Z:\\", dest));
    EXPECT_FALSE(operations::may_empty_footage_folder(wine_z_name(L"C:\\"), dest));
    EXPECT_FALSE(operations::may_empty_footage_folder(wine_z_name(L"C:\\users"), dest));
  }
#else
  // A file system mounted on a folder of its own is a volume's root too.
  if (fs::exists("/proc/self")) {
    EXPECT_FALSE(operations::may_empty_footage_folder("/proc", dest));
  }
#endif
}

TEST_F(CopyAssets, InternalPathMustStayInsideTheFootageFolder) {
  write_file(src_ / "a.mov", "new");
  // What a climbing path would reach: the folder beside the footage folder.
  const fs::path outside = dest_ / "x";
  struct Case {
    std::string internal;
    bool inside;
  };
  const Case cases[] = {
      {"../x", false},
      {"sub/../../x", false},
      {"/../x", false},  // joined, the leading separator is only a separator
      {"..", false},
      {"sub/../../(Footage)/x", false},  // passes through the parent on the way
      {std::string("..\0/x", 5), false},
      {"sub/../x", true},
      {"./x/.", true},
      {"/x", true},
  };
  for (const auto& c : cases) {
    fs::remove_all(outside);
    fs::create_directories(outside);
    write_file(outside / "a.mov", "someone else's");

    const Value reply = copy(Array{asset(src_ / "a.mov", c.internal)});

    EXPECT_EQ(reply.find("success")->as_bool(), c.inside) << c.internal;
    EXPECT_EQ(read_file(outside / "a.mov"), "someone else's") << c.internal;
    EXPECT_FALSE(fs::exists(dest_ / "a.mov")) << c.internal;
    if (c.inside) {
      EXPECT_EQ(read_file(footage_ / "x" / "a.mov"), "new") << c.internal;
    }
  }
}

TEST(CopyFonts, DestinationNamesMustBePlainNames) {
  TempDir dir;
  write_file(dir / "A.otf", "font a");
  const fs::path fonts = dir / "out" / "Fonts";
  fs::create_directories(fonts / "sub");
  write_file(dir / "out" / "evil.otf", "someone else's");
  GathrService service;

  Array list;
  for (const std::string& name :
       std::vector<std::string>{"../evil.otf", "sub/a.otf", "sub\\a.otf", "c:a.otf", "..", ".", "",
                                "/evil.otf", std::string("a.otf\0/../x", 11), "plain.otf"}) {
    list.push_back(Object{{"src", text(dir / "A.otf")}, {"destName", name}});
  }
  const Value reply =
      service.ask("copyFonts", Object{{"fontsFolderPath", text(fonts)}, {"fonts", list}});

  EXPECT_EQ(reply.find("success")->as_bool(), true);
  EXPECT_EQ(names_in(fonts), (std::vector<std::string>{"plain.otf", "sub"}));
  EXPECT_TRUE(fs::is_empty(fonts / "sub"));
  EXPECT_EQ(read_file(dir / "out" / "evil.otf"), "someone else's");
  EXPECT_EQ(names_in(dir / "out"), (std::vector<std::string>{"Fonts", "evil.otf"}));
}

#ifdef _WIN32
// Names Windows takes for a device (or for a shorter name) skip the font, as other bad names do.
TEST(CopyFonts, NamesWindowsCannotGiveAFileAreSkipped) {
  TempDir dir;
  write_file(dir / "A.otf", "font a");
  fs::create_directories(dir / "devices");
  DeviceStandIns devices(dir / "devices");
  if (!devices.failure().empty()) GTEST_SKIP() << devices.failure();
  const fs::path fonts = dir / "Fonts";
  GathrService service;

  Array list;
  for (const std::string& name :
       std::vector<std::string>{"COM1",    "COM1.ttf",  "com1.txt",    "COM1 ",
                                "COM1.",   "COM2 .otf", "lpt1.otf",    "LPT9",
                                "PRN.ttf", "aux",       "NUL",         "nul.otf",
                                "CON",     "CONIN$",    "CONOUT$.otf", "COM\xC2\xB9.ttf",
                                "a<b.ttf", "a>b.ttf",   "a\"b.ttf",    "a|b.ttf",
                                "a?b.ttf", "a*b.ttf",   "tab\t.ttf",   "x.",
                                "x ",      "COM10.ttf", "CONSOLE.ttf", "plain.ttf"}) {
    list.push_back(Object{{"src", text(dir / "A.otf")}, {"destName", name}});
  }
  const Value reply =
      service.ask("copyFonts", Object{{"fontsFolderPath", text(fonts)}, {"fonts", list}});

  EXPECT_EQ(reply.find("success")->as_bool(), true);
  EXPECT_EQ(devices.written(), std::vector<std::string>{});
  EXPECT_EQ(names_in(fonts), (std::vector<std::string>{"COM10.ttf", "CONSOLE.ttf", "plain.ttf"}));
}
#endif

TEST(CopyFonts, LinkNamedLikeTheFontIsReplacedNotWrittenThrough) {
  TempDir dir;
  write_file(dir / "A.otf", "font a");
  write_file(dir / "target.txt", "someone else's");
  const fs::path fonts = dir / "Fonts";
  fs::create_directories(fonts);
  if (!file_link(dir / "target.txt", fonts / "a.otf") ||
      !file_link(dir / "not-there.txt", fonts / "b.otf")) {
    GTEST_SKIP() << "this system makes no symbolic links";
  }
  GathrService service;

  const Value reply = service.ask(
      "copyFonts",
      Object{{"fontsFolderPath", text(fonts)},
             {"fonts", Array{Object{{"src", text(dir / "A.otf")}, {"destName", "a.otf"}},
                             Object{{"src", text(dir / "A.otf")}, {"destName", "b.otf"}}}}});

  EXPECT_EQ(reply.find("success")->as_bool(), true);
  EXPECT_EQ(read_file(dir / "target.txt"), "someone else's");
  EXPECT_FALSE(fs::exists(dir / "not-there.txt"));
  for (const char* name : {"a.otf", "b.otf"}) {
    EXPECT_FALSE(is_link(fonts / name)) << name;
    EXPECT_EQ(read_file(fonts / name), "font a") << name;
  }
}

TEST(SequenceSiblings, StemRules) {
  TempDir dir;
  for (const char* name : {"clip.mov", "clip1.mov", "0001.exr", "0002.EXR", "17.exr", ".exr",
                           "a0003.exr", "0004.png", "plain", "plain2"}) {
    write_file(dir / name, name);
  }
  struct Case {
    const char* frame;
    std::vector<std::string> siblings;
  };
  const Case cases[] = {
      {"clip.mov", {}},                      // no digits at the end of the stem
      {"0001.exr", {"0002.EXR", "17.exr"}},  // digits-only stem: empty prefix
      {"plain", {}},                         // no extension
      {"missing9.mov", {}},                  // the frame need not exist
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& p : operations::find_sequence_siblings(dir / c.frame)) {
      EXPECT_EQ(p.parent_path(), dir.path());
      got.push_back(p.filename().string());
    }
    EXPECT_EQ(sorted(got), c.siblings) << c.frame;
  }
}

TEST(SequenceSiblings, EntriesThatCannotBeReadAreSkipped) {
  TempDir dir;
  for (const char* name : {"f1.png", "f6.png"}) write_file(dir / name, name);
  fs::create_directory(dir / "f4.png");  // not a file
  std::vector<std::string> expected{"f6.png"};
  if (file_link(dir / "f2.png", dir / "f2.png") &&   // a loop
      file_link(dir / "nowhere", dir / "f3.png") &&  // broken
      file_link(dir / "f6.png", dir / "f5.png")) {   // followed to a file
    expected = {"f5.png", "f6.png"};
  }
#ifndef _WIN32
  write_file(dir / std::string("f\xff"
                               "7.png"),
             "not Unicode");  // its stem counts as empty
#endif

  std::vector<std::string> got;
  for (const auto& p : operations::find_sequence_siblings(dir / "f1.png")) {
    got.push_back(p.filename().string());
  }
  EXPECT_EQ(sorted(got), expected);
}

#ifdef OSTREL_BROKEN_LISTING
TEST(SequenceSiblings, ListingThatFailsOnTheWayGoesOn) {
  TempDir dir;
  std::vector<std::string> frames;
  for (int i = 1; i <= 6; ++i) {
    frames.push_back("f" + std::to_string(i) + ".png");
    write_file(dir / frames.back(), "x");
  }
  std::vector<std::string> listed;  // the order the system lists them in
  for (const auto& e : fs::directory_iterator(dir.path())) {
    listed.push_back(e.path().filename().string());
  }
  auto siblings = [&] {
    std::vector<std::string> got;
    for (const auto& p : operations::find_sequence_siblings(dir / "f1.png")) {
      got.push_back(p.filename().string());
    }
    return sorted(got);
  };
  {
    // One read fails after two entries: the listing goes on past it.
    BrokenListing broken(dir.path(), 2, 1);
    EXPECT_EQ(siblings(), std::vector<std::string>(frames.begin() + 1, frames.end()));
  }
  {
    // Every read fails after two entries: the search ends with what it was given.
    BrokenListing broken(dir.path(), 2, std::numeric_limits<int>::max());
    std::vector<std::string> given(listed.begin(), listed.begin() + 2);
    std::erase(given, "f1.png");
    EXPECT_EQ(siblings(), sorted(given));
  }
}
#endif

TEST_F(CopyAssets, SequenceWithoutDigitsCopiesTheFileAlone) {
  write_file(src_ / "seq" / "clip.mov", "c");
  write_file(src_ / "seq" / "clip1.mov", "c1");
  const Value reply = copy(Array{asset(src_ / "seq" / "clip.mov", "", true)});
  EXPECT_EQ(texts(*reply.find("copiedPaths")),
            std::vector<std::string>{text(footage_ / "clip.mov")});
  EXPECT_EQ(reply.find("extraCopiedPaths")->as_array().size(), 0u);
}

TEST(CopyFonts, CopiesWhatItCanAndReportsTheFolder) {
  TempDir dir;
  write_file(dir / "A.otf", "font a");
  write_file(dir / "B.ttf", "font b");
  const fs::path fonts = dir / "out" / "Fonts";
  fs::create_directories(fonts);
  write_file(fonts / "b.ttf", "an older, longer font file");
  write_file(fonts / "in place.otf", "already collected");
  GathrService service;

  const Value reply = service.ask(
      "copyFonts",
      Object{{"fontsFolderPath", text(fonts)},
             {"requestId", Object{{"n", 1}}},
             {"fonts",
              Array{Object{{"src", text(dir / "A.otf")}, {"destName", "a.otf"}},
                    Object{{"src", text(dir / "missing.otf")}, {"destName", "m.otf"}},
                    Object{{"src", text(dir / "B.ttf")}},  // skipped: no destName
                    Array{text(dir / "B.ttf"), "x.ttf"},   // skipped: not an object
                    Object{{"src", text(dir / "B.ttf")}, {"destName", "b.ttf"}},
                    // A font onto itself fails and must not empty the file.
                    Object{{"src", text(fonts / "in place.otf")}, {"destName", "in place.otf"}}}}});

  EXPECT_EQ(reply, Value(Object{{"prefix", "GATHR"},
                                {"requestId", Object{{"n", 1}}},
                                {"success", true},
                                {"type", "copyFonts"}}));
  EXPECT_EQ(names_in(fonts), (std::vector<std::string>{"a.otf", "b.ttf", "in place.otf"}));
  EXPECT_EQ(read_file(fonts / "b.ttf"), "font b");
  EXPECT_EQ(read_file(fonts / "in place.otf"), "already collected");
}

TEST(CopyFonts, FolderOutcomes) {
  TempDir dir;
  write_file(dir / "file", "x");
  GathrService service;
  struct Case {
    const char* name;
    Value folder;
    Value expect;  // null: no reply
  };
  const Value ok = Object{{"prefix", "GATHR"}, {"success", true}, {"type", "copyFonts"}};
  const Value failed = Object{{"prefix", "GATHR"}, {"success", false}, {"type", "copyFonts"}};
  const Case cases[] = {
      {"new nested folder", text(dir / "a" / "b" / "Fonts"), ok},
      {"existing folder", text(dir.path()), ok},
      {"below a file", text(dir / "file" / "Fonts"), failed},
      {"empty path", "", Value()},
      {"not a text", 3, Value()},
      {"absent", Value(), Value()},
  };
  for (const auto& c : cases) {
    Object data;
    if (!c.folder.is_null()) data.emplace("fontsFolderPath", c.folder);
    EXPECT_EQ(service.ask("copyFonts", data), c.expect) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "Fonts"));
}

TEST(CollectReply, RequestIdIsCarriedOverAsGiven) {
  TempDir dir;
  GathrService service;
  const Value ids[] = {Value(), Value(7), Value(100.0), Value("r-1"), Value(Array{1, "x"})};
  for (const auto& id : ids) {
    const Value reply =
        service.ask("copyFonts", Object{{"fontsFolderPath", text(dir.path())}, {"requestId", id}});
    ASSERT_NE(reply.find("requestId"), nullptr);
    EXPECT_EQ(*reply.find("requestId"), id);
  }
  const Value reply = service.ask("copyFonts", Object{{"fontsFolderPath", text(dir.path())}});
  EXPECT_EQ(reply.find("requestId"), nullptr);
}

}  // namespace
}  // namespace ostrel::test

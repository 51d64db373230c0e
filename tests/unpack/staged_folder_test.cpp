// A replacement or removal stopped at each of its points, as a kill leaves it (the folder copied as
// it stands at that moment), and what the next look at the target makes of it.
#include "tools/staged_folder.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/held_folder.h"
#include "support/links.h"
#include "support/os_error_text.h"
#include "support/planted.h"
#include "support/temp_dir.h"

namespace ostrel::test {
namespace {

namespace fs = std::filesystem;
using tools::ReplaceStep;

// What a process killed now would leave of `box`.
void image_of(const fs::path& box, const fs::path& image) {
  fs::remove_all(image);
  fs::copy(box, image, fs::copy_options::recursive);
}

const std::set<std::string> kOld = {"Tool/", "Tool/a.txt", "Tool/old_only.txt"};
const std::set<std::string> kNew = {"Tool/", "Tool/a.txt", "Tool/sub/", "Tool/sub/b.txt"};

TEST(InterruptedReplacement, TheNextLookFinishesOrUndoesIt) {
  struct Case {
    const char* label;
    bool old_there;
    std::optional<ReplaceStep> killed_after;  // none: while the new folder is being filled
    std::set<std::string> settled;            // what the box holds after the next look
  };
  const Case cases[] = {
      {"filling", true, std::nullopt, kOld},
      {"filled, the old folder still in place", true, ReplaceStep::Ready, kOld},
      // The gap between the two renames: nothing at the target, both copies beside it.
      {"the old folder moved aside", true, ReplaceStep::MovedAside, kNew},
      {"the new folder moved in", true, ReplaceStep::MovedIn, kNew},
      {"filling a first installation", false, std::nullopt, {}},
      {"a first installation filled", false, ReplaceStep::Ready, kNew},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const fs::path box = dir / "box";
    const fs::path image = dir / "image";
    fs::create_directories(box);
    if (c.old_there) {
      put_file(box / "Tool" / "a.txt", "old");
      put_file(box / "Tool" / "old_only.txt", "old");
    }
    const auto r = tools::replace_folder(
        box / "Tool",
        [&](const fs::path& staging) -> Result<void> {
          put_file(staging / "a.txt", "new");
          if (!c.killed_after) image_of(box, image);
          put_file(staging / "sub" / "b.txt", "new");
          return {};
        },
        [&](ReplaceStep step) {
          if (step == c.killed_after) image_of(box, image);
        });
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(entries_below(box), kNew);
    // The kill left something beside the target.
    ASSERT_NE(entries_below(image), c.old_there ? kOld : std::set<std::string>{});
    ASSERT_NE(entries_below(image), kNew);

    tools::settle_folder(image / "Tool");
    EXPECT_EQ(entries_below(image), c.settled);
    if (!c.settled.empty()) {
      EXPECT_EQ(read_file(image / "Tool" / "a.txt"), c.settled == kNew ? "new" : "old");
    }
  }
}

// An earlier version moved the old folder aside before the new one was known to be complete:
// with nothing at the target, the old folder comes back.
TEST(InterruptedReplacement, WithoutACompleteCopyTheOldOneComesBack) {
  TempDir dir;
  const fs::path box = dir / "box";
  put_file(box / ".Tool.00112233445566aa.replaced" / "a.txt", "old");
  put_file(box / ".Tool.ffeeddccbbaa9988.staging" / "a.txt", "maybe half");
  put_file(box / "Other" / "a.txt", "another tool");

  tools::settle_folder(box / "Tool");
  EXPECT_EQ(entries_below(box),
            (std::set<std::string>{"Tool/", "Tool/a.txt", "Other/", "Other/a.txt"}));
  EXPECT_EQ(read_file(box / "Tool" / "a.txt"), "old");
}

TEST(InterruptedReplacement, ATargetInPlaceStaysAndWhatIsBesideItGoes) {
  TempDir dir;
  const fs::path box = dir / "box";
  put_file(box / "Tool" / "a.txt", "current");
  put_file(box / ".Tool.0011223344556677.ready" / "a.txt", "complete, never moved in");
  put_file(box / ".Tool.0011223344556677.replaced" / "a.txt", "older");
  put_file(box / ".Tool.8899aabbccddeeff.staging" / "a.txt", "half");
  put_file(box / ".Tool.8899aabbccddeeff.replaced", "a file of that name");

  tools::settle_folder(box / "Tool");
  EXPECT_EQ(entries_below(box), (std::set<std::string>{"Tool/", "Tool/a.txt"}));
  EXPECT_EQ(read_file(box / "Tool" / "a.txt"), "current");
}

// What `box` holds, one level down into folders, without following links: "name -> link",
// "name: content" for a file, "name/file: content" for a file in a folder.
std::set<std::string> holdings(const fs::path& box) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(box)) {
    const auto name = e.path().filename().string();
    if (is_link(e.path())) {
      out.insert(name + " -> link");
    } else if (fs::is_directory(e.path())) {
      out.insert(name + "/");
      for (const auto& inner : fs::directory_iterator(e.path())) {
        out.insert(name + "/" + inner.path().filename().string() + ": " + read_file(inner.path()));
      }
    } else {
      out.insert(name + ": " + read_file(e.path()));
    }
  }
  return out;
}

// Makes the entries as another user where plant() can (root on POSIX), else as this user. A link
// under Wine, which makes none itself, is made by the Unix side, which Wine shows as a link.
// Returns whether another user made them; sets `made` when everything is there.
bool plant_entries(const std::vector<Planted>& entries, bool& made) {
  const bool theirs = plant(entries);
  made = true;
  for (const auto& e : entries) {
#ifdef _WIN32
    if (e.kind == Planted::Kind::Link && running_under_wine()) (void)unix_link(e.content, e.path);
#endif
    made = made && entry_exists(e.path);
  }
  return theirs;
}

// Someone else's entries under the names of a replacement's or removal's copies, in a folder that
// others may write to, with nothing at the target: none takes the target's place, none is followed
// and none is removed, since none is this user's. A link or a file is never a complete copy, this
// user's own included; another user's entries need root to make, and are left out without it.
TEST(InterruptedReplacement, NothingSomeoneElsePutBesideTheTargetTakesItsPlace) {
  struct Case {
    const char* label;
    Planted::Kind kind;
    const char* state;
    bool theirs_only;  // this user's own entry would be a leftover of ours
  };
  const Case cases[] = {
      {"a link as the complete copy", Planted::Kind::Link, ".ready", false},
      {"a file as the complete copy", Planted::Kind::File, ".ready", false},
      {"a link as the old copy", Planted::Kind::Link, ".replaced", true},
      {"a file as the old copy", Planted::Kind::File, ".replaced", true},
      {"a folder as the complete copy", Planted::Kind::Folder, ".ready", true},
      {"a folder as the old copy", Planted::Kind::Folder, ".replaced", true},
      {"a folder as a removed copy", Planted::Kind::Folder, ".removed", true},
  };
  for (const unsigned mode : {0777u, 01777u}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (mode == 0777u ? " (0777)" : " (1777)"));
      TempDir dir;
      const fs::path box = dir / "box";
      const fs::path elsewhere = dir / "elsewhere";
      put_file(elsewhere / "a.txt", "theirs");
      fs::create_directories(box);
#ifndef _WIN32
      ::chmod(dir.path().c_str(), 0755);
      ::chmod(box.c_str(), mode);
#endif
      const fs::path planted = box / (std::string(".Tool.0123456789abcdef") + c.state);
      std::vector<Planted> entries;
      switch (c.kind) {
        case Planted::Kind::Link:
          entries = {{Planted::Kind::Link, planted, elsewhere.string()}};
          break;
        case Planted::Kind::File:
          entries = {{Planted::Kind::File, planted, "theirs", 0666}};
          break;
        case Planted::Kind::Folder:
          entries = {{Planted::Kind::Folder, planted, "", 0777},
                     {Planted::Kind::File, planted / "a.txt", "theirs", 0666}};
          break;
      }
      bool made = false;
      const bool theirs = plant_entries(entries, made);
      if (!made || (c.theirs_only && !theirs)) continue;
      const auto before = holdings(box);

      tools::settle_folder(box / "Tool");
      EXPECT_FALSE(entry_exists(box / "Tool"));
      EXPECT_EQ(holdings(box), before);
      EXPECT_EQ(read_file(elsewhere / "a.txt"), "theirs");
#ifdef _WIN32
      if (running_under_wine()) remove_unix_link(planted);
#endif
    }
  }
}

// A complete copy that this user staged is still taken when someone else's entries of that name
// stand beside it, and theirs stay as they are.
TEST(InterruptedReplacement, ACopyThisUserStagedIsTakenBesideSomeoneElses) {
  TempDir dir;
  const fs::path box = dir / "box";
  fs::create_directories(box);
#ifndef _WIN32
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(box.c_str(), 01777);
#endif
  bool made = false;
  plant_entries({{Planted::Kind::File, box / ".Tool.0000000000000000.ready", "theirs", 0666}},
                made);
  ASSERT_TRUE(made);
  put_file(box / ".Tool.ffffffffffffffff.ready" / "a.txt", "ours");
  put_file(box / ".Tool.ffffffffffffffff.replaced" / "a.txt", "older");

  tools::settle_folder(box / "Tool");
  EXPECT_EQ(holdings(box), (std::set<std::string>{"Tool/", "Tool/a.txt: ours",
                                                  ".Tool.0000000000000000.ready: theirs"}));
}

// A removal stopped once the target has stepped aside, as a kill leaves it, possibly with part of
// the copy aside removed already, and what the next look makes of it, also when an older copy or
// a later installation's complete one waits beside it.
TEST(InterruptedRemoval, TheNextLookFinishesItAndBringsNothingOldBack) {
  struct Case {
    const char* label;
    bool half_removed;                 // part of the copy aside was gone at the kill
    std::optional<std::string> extra;  // another leftover state beside it, planted at the kill
    std::set<std::string> settled;
  };
  const Case cases[] = {
      {"stepped aside", false, std::nullopt, {}},
      {"half removed", true, std::nullopt, {}},
      // An old copy a held file kept beside the tool since an update: the uninstall came later.
      {"an older copy beside it", true, ".replaced", {}},
      // A new installation after the removal, killed once its copy was complete.
      {"a later installation's complete copy", true, ".ready", kNew},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const fs::path box = dir / "box";
    const fs::path image = dir / "image";
    put_file(box / "Tool" / "a.txt", "old");
    put_file(box / "Tool" / "old_only.txt", "old");
    put_file(box / "Other" / "a.txt", "another tool");
    const auto r = tools::remove_folder(box / "Tool", [&](ReplaceStep step) {
      if (step == ReplaceStep::MovedAside) image_of(box, image);
    });
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(entries_below(box), (std::set<std::string>{"Other/", "Other/a.txt"}));
    ASSERT_TRUE(fs::exists(image)) << "the removal never stepped aside";
    ASSERT_FALSE(fs::exists(image / "Tool"));
    if (c.half_removed) {
      for (const auto& e : fs::directory_iterator(image)) {
        if (e.path().filename() != "Other") fs::remove(e.path() / "a.txt");
      }
    }
    if (c.extra) {
      put_file(image / (".Tool.00112233445566aa" + *c.extra) / "a.txt", "new");
      put_file(image / (".Tool.00112233445566aa" + *c.extra) / "sub" / "b.txt", "new");
    }

    tools::settle_folder(image / "Tool");
    std::set<std::string> expected = c.settled;
    expected.insert({"Other/", "Other/a.txt"});
    EXPECT_EQ(entries_below(image), expected);
  }
}

TEST(Removal, TakesAFolderOrALinkAndRefusesAnythingElse) {
  TempDir dir;
  put_file(dir / "Tool" / "sub" / "a.txt", "x");
  // A replacement under way, whose folder is not the removal's to take.
  put_file(dir / ".Tool.0011223344556677.staging" / "a.txt", "being filled");
  ASSERT_TRUE(tools::remove_folder(dir / "Tool").ok());
  EXPECT_EQ(entries_below(dir.path()),
            (std::set<std::string>{".Tool.0011223344556677.staging/",
                                   ".Tool.0011223344556677.staging/a.txt"}));
  fs::remove_all(dir / ".Tool.0011223344556677.staging");

  // A link goes itself; what it leads to stays.
  put_file(dir / "Elsewhere" / "a.txt", "kept");
  if (folder_link(dir / "Elsewhere", dir / "Linked")) {
    ASSERT_TRUE(tools::remove_folder(dir / "Linked").ok());
    EXPECT_FALSE(entry_exists(dir / "Linked"));
    EXPECT_EQ(read_file(dir / "Elsewhere" / "a.txt"), "kept");
  }

  put_file(dir / "File", "x");
  EXPECT_FALSE(tools::remove_folder(dir / "File").ok());
  EXPECT_EQ(read_file(dir / "File"), "x");
  EXPECT_FALSE(tools::remove_folder(dir / "Nothing").ok());
}

// A copy that a host holds (one of its files open) cannot go: the tool stays whole where it
// cannot step aside (Windows), or is gone from its place with the copy aside waiting for the next
// look; never half removed in its place.
TEST(Removal, AHeldFolderStaysWholeOrStepsAsideAndGoesAtTheNextLook) {
#ifndef OSTREL_HELD_FOLDER
  GTEST_SKIP() << "no way here to keep a folder from being removed";
#else
  TempDir dir;
  const fs::path box = dir / "box";
  put_file(box / "Tool" / "a.txt", "old");
  put_file(box / "Tool" / "old_only.txt", "old");
  std::optional<HeldFolder> held(std::in_place, box / "Tool");
  const auto r = tools::remove_folder(box / "Tool");
  if (r.ok()) {
    EXPECT_FALSE(fs::exists(box / "Tool"));
  } else {
    EXPECT_EQ(entries_below(box), kOld);
  }
  held.reset();
  tools::settle_folder(box / "Tool");
  EXPECT_EQ(entries_below(box), r.ok() ? std::set<std::string>{} : kOld);
#endif
}

// An old copy that won't go yet (a host holding one of its files open) is no failure once the
// new one is in: reporting one would make the caller undo an installation that worked.
TEST(Replacement, AnOldCopyThatWontGoYetLeavesTheNewOneInAndGoesAtTheNextLook) {
#ifndef OSTREL_HELD_FOLDER
  GTEST_SKIP() << "no way here to keep a folder from being removed";
#else
  TempDir dir;
  const fs::path box = dir / "box";
  put_file(box / "Tool" / "a.txt", "old");
  put_file(box / "Tool" / "old_only.txt", "old");
  std::optional<HeldFolder> held;
  const auto r = tools::replace_folder(
      box / "Tool",
      [&](const fs::path& staging) -> Result<void> {
        put_file(staging / "a.txt", "new");
        put_file(staging / "sub" / "b.txt", "new");
        return {};
      },
      [&](ReplaceStep step) {
        if (step != ReplaceStep::MovedIn) return;
        for (const auto& e : fs::directory_iterator(box)) {
          if (e.path().extension() == ".replaced") held.emplace(e.path());
        }
      });
  ASSERT_TRUE(held.has_value());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read_file(box / "Tool" / "a.txt"), "new");
  EXPECT_FALSE(fs::exists(box / "Tool" / "old_only.txt"));
  // The old copy waits beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(box), fs::directory_iterator()), 2);

  held.reset();
  tools::settle_folder(box / "Tool");
  EXPECT_EQ(entries_below(box), kNew);
#endif
}

}  // namespace
}  // namespace ostrel::test

// A replacement stopped at each of its points, as a kill leaves it (the folder copied as it stands
// at that moment), and what the next look at the target makes of it.
#include "tools/staged_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "support/held_folder.h"
#include "support/temp_dir.h"

namespace ostrel::test {
namespace {

namespace fs = std::filesystem;
using tools::ReplaceStep;

void put(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  write_file(path, content);
}

// Every file and folder below `folder`, as relative paths with "/"; folders end in "/".
std::set<std::string> entries_below(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const auto rel = fs::relative(e.path(), folder).generic_string();
    out.insert(e.is_directory() ? rel + "/" : rel);
  }
  return out;
}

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
      put(box / "Tool" / "a.txt", "old");
      put(box / "Tool" / "old_only.txt", "old");
    }
    const auto r = tools::replace_folder(
        box / "Tool",
        [&](const fs::path& staging) -> Result<void> {
          put(staging / "a.txt", "new");
          if (!c.killed_after) image_of(box, image);
          put(staging / "sub" / "b.txt", "new");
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
  put(box / ".Tool.00112233445566aa.replaced" / "a.txt", "old");
  put(box / ".Tool.ffeeddccbbaa9988.staging" / "a.txt", "maybe half");
  put(box / "Other" / "a.txt", "another tool");

  tools::settle_folder(box / "Tool");
  EXPECT_EQ(entries_below(box),
            (std::set<std::string>{"Tool/", "Tool/a.txt", "Other/", "Other/a.txt"}));
  EXPECT_EQ(read_file(box / "Tool" / "a.txt"), "old");
}

TEST(InterruptedReplacement, ATargetInPlaceStaysAndWhatIsBesideItGoes) {
  TempDir dir;
  const fs::path box = dir / "box";
  put(box / "Tool" / "a.txt", "current");
  put(box / ".Tool.0011223344556677.ready" / "a.txt", "complete, never moved in");
  put(box / ".Tool.0011223344556677.replaced" / "a.txt", "older");
  put(box / ".Tool.8899aabbccddeeff.staging" / "a.txt", "half");
  put(box / ".Tool.8899aabbccddeeff.replaced", "a file of that name");

  tools::settle_folder(box / "Tool");
  EXPECT_EQ(entries_below(box), (std::set<std::string>{"Tool/", "Tool/a.txt"}));
  EXPECT_EQ(read_file(box / "Tool" / "a.txt"), "current");
}

// An old copy that won't go yet (a host holding one of its files open) is no failure once the
// new one is in: reporting one would make the caller undo an installation that worked.
TEST(Replacement, AnOldCopyThatWontGoYetLeavesTheNewOneInAndGoesAtTheNextLook) {
#ifndef OSTREL_HELD_FOLDER
  GTEST_SKIP() << "no way here to keep a folder from being removed";
#else
  TempDir dir;
  const fs::path box = dir / "box";
  put(box / "Tool" / "a.txt", "old");
  put(box / "Tool" / "old_only.txt", "old");
  std::optional<HeldFolder> held;
  const auto r = tools::replace_folder(
      box / "Tool",
      [&](const fs::path& staging) -> Result<void> {
        put(staging / "a.txt", "new");
        put(staging / "sub" / "b.txt", "new");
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

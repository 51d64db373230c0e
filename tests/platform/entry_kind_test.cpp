#include "platform/entry_kind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/links.h"
#include "support/temp_dir.h"

namespace ostrel::platform {
namespace {

namespace fs = std::filesystem;

std::string kind_text(const Result<EntryKind>& kind) {
  if (!kind) return "error: " + kind.error();
  switch (*kind) {
    case EntryKind::None:
      return "none";
    case EntryKind::File:
      return "file";
    case EntryKind::Folder:
      return "folder";
    case EntryKind::Link:
      return "link";
    case EntryKind::Other:
      return "other";
  }
  return "?";
}

TEST(EntryKind, WhatStandsAtAPathWithLinksSeenOrFollowed) {
  test::TempDir tmp;
  fs::create_directories(tmp / "folder");
  test::write_file(tmp / "file", "x");
  struct Case {
    const char* name;
    fs::path path;
    const char* itself;
    const char* followed;
    bool link = false;
  };
  const Case cases[] = {
      {"a file", tmp / "file", "file", "file"},
      {"a folder", tmp / "folder", "folder", "folder"},
      {"nothing", tmp / "missing", "none", "none"},
      {"nothing below nothing", tmp / "missing" / "deeper", "none", "none"},
      {"nothing below a file", tmp / "file" / "deeper", "none", "none"},
      {"a link to a folder", tmp / "folder_link", "link", "folder", true},
      {"a link to a file", tmp / "file_link", "link", "file", true},
      // A link that leads nowhere still takes its name.
      {"a link that leads nowhere", tmp / "dangling", "link", "none", true},
  };
  // Wine 8 makes no symbolic links (it accepts the call and makes nothing, and removing a link
  // removes its target), so how links are seen shows only on Linux and on Windows itself.
  const bool links = test::links_supported() &&
                     test::folder_link(tmp / "folder", tmp / "folder_link") &&
                     test::file_link(tmp / "file", tmp / "file_link") &&
                     test::folder_link(tmp / "gone", tmp / "dangling");
  for (const auto& c : cases) {
    if (c.link && !links) continue;
    EXPECT_EQ(kind_text(entry_kind(c.path)), c.itself) << c.name;
    EXPECT_EQ(kind_text(target_kind(c.path)), c.followed) << c.name;
  }
  if (!links) GTEST_SKIP() << "links not checked: this system makes no symbolic links";
}

}  // namespace
}  // namespace ostrel::platform

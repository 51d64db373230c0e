#include "platform/entry_kind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/links.h"
#include "support/os_error_text.h"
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

// The links of the cases below, made the way this system can. Wine 8 makes none itself, but shows
// a folder link that the Unix side made as Windows shows one (a reparse point); file links and
// links that lead nowhere it does not show as links at all. Its links are removed again without
// going through Wine, which would remove their targets.
struct Links {
  explicit Links(const fs::path& tmp) : tmp(tmp) {
#ifdef _WIN32
    if (test::running_under_wine()) {
      folder = test::unix_link(tmp / "folder", tmp / "folder_link");
      return;
    }
#endif
    folder = test::links_supported() && test::folder_link(tmp / "folder", tmp / "folder_link");
    file = folder && test::file_link(tmp / "file", tmp / "file_link");
    dangling = folder && test::folder_link(tmp / "gone", tmp / "dangling");
  }
  ~Links() {
#ifdef _WIN32
    if (test::running_under_wine()) test::remove_unix_link(tmp / "folder_link");
#endif
  }
  fs::path tmp;
  bool folder = false;
  bool file = false;
  bool dangling = false;
};

TEST(EntryKind, WhatStandsAtAPathWithLinksSeenOrFollowed) {
  test::TempDir tmp;
  fs::create_directories(tmp / "folder");
  test::write_file(tmp / "file", "x");
  const Links links(tmp.path());
  struct Case {
    const char* name;
    fs::path path;
    const char* itself;
    const char* followed;
    bool runs = true;
  };
  const Case cases[] = {
      {"a file", tmp / "file", "file", "file"},
      {"a folder", tmp / "folder", "folder", "folder"},
      {"nothing", tmp / "missing", "none", "none"},
      {"nothing below nothing", tmp / "missing" / "deeper", "none", "none"},
      {"nothing below a file", tmp / "file" / "deeper", "none", "none"},
      {"a link to a folder", tmp / "folder_link", "link", "folder", links.folder},
      {"a link to a file", tmp / "file_link", "link", "file", links.file},
      // A link that leads nowhere still takes its name.
      {"a link that leads nowhere", tmp / "dangling", "link", "none", links.dangling},
  };
  for (const auto& c : cases) {
    if (!c.runs) continue;
    EXPECT_EQ(kind_text(entry_kind(c.path)), c.itself) << c.name;
    EXPECT_EQ(kind_text(target_kind(c.path)), c.followed) << c.name;
  }
  if (!links.folder) GTEST_SKIP() << "link cases not run: this system makes no symbolic links";
}

}  // namespace
}  // namespace ostrel::platform

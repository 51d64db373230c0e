/*
 * Table-driven checks of how path texts are joined, split into parent and name, and divided into
 * stem and extension. Results are compared through their native strings, since path equality works
 * on components and would treat "a//b" and "a/b" as the same. Cases with drives and backslashes
 * are compiled only on Windows.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "operations/gathr_operations/path_names.h"

namespace ostrel::test {
namespace {

namespace fs = std::filesystem;

// The native form of an ASCII path text.
fs::path::string_type native(const char* text) { return fs::path(text).native(); }

TEST(PathNames, Join) {
  // The second text is appended even when it is absolute: "/out/F" with "/abs" gives
  // "/out/F//abs", where the path operator / would give "/abs".
  const std::tuple<const char*, const char*, const char*> cases[] = {
#ifdef _WIN32
      {"C:\\out\\F", "a.png", "C:\\out\\F\\a.png"},
      {"C:\\out\\F\\", "a.png", "C:\\out\\F\\a.png"},
      {"C:/out/F/", "a.png", "C:/out/F/a.png"},  // either slash ends it
      {"C:\\out\\F", "sub//x", "C:\\out\\F\\sub//x"},
      {"C:\\out\\F", "D:\\abs", "C:\\out\\F\\D:\\abs"},
      {"C:", "a", "C:a"},  // a bare drive takes the name directly
#else
      {"/out/F", "a.png", "/out/F/a.png"},
      {"/out/F/", "a.png", "/out/F/a.png"},
      {"/out/F", "sub//x", "/out/F/sub//x"},
      {"/out/F", "/abs", "/out/F//abs"},
#endif
      {"", "a", "a"},
  };
  for (const auto& [a, b, joined] : cases) {
    EXPECT_EQ(operations::join_path(a, b).native(), native(joined)) << a << " + " << b;
  }
}

TEST(PathNames, FinalComponent) {
  struct Case {
    const char* path;
    std::optional<std::pair<const char*, const char*>> split;  // parent, name
  };
  // Trailing slashes and a final "." are skipped, so "/a/b/." splits into "/a" and "b". A path
  // ending in ".." or holding only a root has no name to give.
  const Case cases[] = {
#ifdef _WIN32
      {"C:\\a\\b.png", {{"C:\\a", "b.png"}}},
      {"C:/a/b/", {{"C:/a", "b"}}},
      {"C:\\a\\b\\.", {{"C:\\a", "b"}}},
      {"C:\\a/\\b", {{"C:\\a", "b"}}},
      {"C:\\b", {{"C:\\", "b"}}},
      {"C:b", {{"C:", "b"}}},
      {"C:\\a\\..", std::nullopt},
      {"C:\\", std::nullopt},
      {"C:", std::nullopt},
#else
      {"/a/b.png", {{"/a", "b.png"}}},
      {"/a/b/", {{"/a", "b"}}},
      {"/a/b/.", {{"/a", "b"}}},
      {"/a//b", {{"/a", "b"}}},
      {"/b", {{"/", "b"}}},
#endif
      {"b.png", {{"", "b.png"}}},
      {"./b", {{".", "b"}}},
      {"/a/..", std::nullopt},
      {"..", std::nullopt},
      {"/", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = operations::split_name(c.path);
    // Stops the test on a mismatch, so the code below never dereferences an empty expected split.
    ASSERT_EQ(got.has_value(), c.split.has_value()) << c.path;
    if (!got) continue;
    EXPECT_EQ(got->parent.native(), native(c.split->first)) << c.path;
    EXPECT_EQ(got->name.native(), native(c.split->second)) << c.path;
  }
}

TEST(PathNames, StemAndExtension) {
  struct Case {
    const char* name;
    const char* stem;
    std::optional<const char*> ext;
  };
  // An absent extension differs from an empty one: "noext" has none, while "dot." has an empty
  // one. A leading dot alone starts no extension.
  const Case cases[] = {
      {"shot_0007.PNG", "shot_0007", "PNG"}, {"a.tar.gz", "a.tar", "gz"},
      {".hidden", ".hidden", std::nullopt},  {".hidden.png", ".hidden", "png"},
      {"noext", "noext", std::nullopt},      {"dot.", "dot", ""},
  };
  for (const auto& c : cases) {
    const auto parts = operations::name_parts(c.name);
    EXPECT_EQ(parts.stem.native(), native(c.stem)) << c.name;
    ASSERT_EQ(parts.extension.has_value(), c.ext.has_value()) << c.name;
    if (c.ext) {
      EXPECT_EQ(parts.extension->native(), native(*c.ext)) << c.name;
    }
  }
}

}  // namespace
}  // namespace ostrel::test

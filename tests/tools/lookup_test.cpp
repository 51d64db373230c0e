/*
 * Exercises two lookups that find a tool by prefix in the cached tool list. Both read the same
 * cache file under the context's data folder, but they differ in what they let through:
 * cached_tool_name yields a bare name or nothing, while local_tool_by_prefix yields JSON or an
 * error text. The tests write a cache, build a context on the same temporary folder and run both
 * lookups side by side.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "fixtures.h"
#include "platform/os_error.h"
#include "tools/lookup.h"
#include "tools/tool_list.h"

namespace ostrel::tools {
namespace {

using test::TempDir;
using test_fixtures::cache_path;
using test_fixtures::context_for;
using test_fixtures::write_cache;

// Sets just the three fields these tests look at; the rest keep the defaults of Tool.
Tool tool(std::string name, std::string prefix, std::string icon = "box") {
  Tool t;
  t.name = std::move(name);
  t.prefix = std::move(prefix);
  t.icon = std::move(icon);
  return t;
}

TEST(Lookup, ByPrefixInTheCachedList) {
  TempDir dir;
  // Two entries share TESSL, and the differing icon shows which was taken. The names from ".." on
  // cannot serve as one plain folder name.
  write_cache(dir, tool_cache_text({tool("First", "TESSL", "grid"), tool("Second", "TESSL"),
                                    tool("Empty", ""), tool("..", "UP", "up"), tool("a\\b", "BACK"),
                                    tool("a/b", "SLASH"), tool("c:", "DRIVE"), tool(".", "DOT"),
                                    tool("", "NONAME")}));
  struct Case {
    std::string prefix;
    std::optional<std::string> name;  // cached_tool_name
    std::string local;                // local_tool_by_prefix, compact or the error
  };
  // The first match wins, and matching is exact in case and blanks; an empty prefix matches the
  // entry whose prefix is empty. For UP, cached_tool_name gives nothing although the entry exists,
  // while local_tool_by_prefix still returns it with the name "..".
  const Case cases[] = {
      {"TESSL", "First", R"({"name":"First","icon":"grid"})"},
      {"tessl", std::nullopt, "Tool not found"},
      {"TESSL ", std::nullopt, "Tool not found"},
      {"", "Empty", R"({"name":"Empty","icon":"box"})"},
      {"UP", std::nullopt, R"({"name":"..","icon":"up"})"},
      {"BACK", std::nullopt, R"({"name":"a\\b","icon":"box"})"},
      {"SLASH", std::nullopt, R"({"name":"a/b","icon":"box"})"},
      {"DRIVE", std::nullopt, R"({"name":"c:","icon":"box"})"},
      {"DOT", std::nullopt, R"({"name":".","icon":"box"})"},
      {"NONAME", std::nullopt, R"({"name":"","icon":"box"})"},
      {"NOPE", std::nullopt, "Tool not found"},
  };
  const auto context = context_for(dir, "http://unused");
  for (const auto& c : cases) {
    EXPECT_EQ(cached_tool_name(context, c.prefix), c.name) << c.prefix;
    auto local = local_tool_by_prefix(context, c.prefix);
    EXPECT_EQ(local ? json::to_json(*local) : local.error(), c.local) << c.prefix;
  }
}

TEST(Lookup, UnreadableCache) {
  // Columns count from 1 and point at where parsing stopped: the x in "[] x" is column 4, and
  // column 30 is the brace closing the entry that lacks purchased.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, platform::os_error_text(ENOENT)},
      {"[] x", "trailing characters at line 1 column 4"},
      {R"([{"name":"n","prefix":"TESSL"}])", "missing field `purchased` at line 1 column 30"},
      {"{}", "invalid type: map, expected a sequence at line 1 column 0"},
  };
  for (const auto& [content, error] : cases) {
    TempDir dir;
    // Without content no file is written, so the read fails with the system's ENOENT text.
    if (content) write_cache(dir, *content);
    const auto context = context_for(dir, "http://unused");
    // The same failure is silent here and reported by the call below.
    EXPECT_EQ(cached_tool_name(context, "TESSL"), std::nullopt);
    auto local = local_tool_by_prefix(context, "TESSL");
    ASSERT_FALSE(local);
    EXPECT_EQ(local.error(), error);
  }
  // When the data folder itself cannot be had, its error must come through unchanged.
  account::Context no_folder;
  no_folder.data_folder = []() -> Result<std::filesystem::path> { return Err("no folder"); };
  EXPECT_EQ(cached_tool_name(no_folder, "TESSL"), std::nullopt);
  EXPECT_EQ(local_tool_by_prefix(no_folder, "TESSL").error(), "no folder");
}

}  // namespace
}  // namespace ostrel::tools

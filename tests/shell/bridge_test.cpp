// The page bridge from a real page in a real web view: the host program serves tests/shell/page,
// whose module calls commands, facilities and events and reports what it saw.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "desktop_session.h"
#include "json/text_reader.h"
#include "json/writer.h"

namespace fs = std::filesystem;
using ostrel::json::Value;
using ostrel::test::DesktopSession;

namespace {

// Runs the host until the page has reported and quit; the report it printed.
Value run_probe(DesktopSession& session, const fs::path& data, const std::string& name) {
  auto host = session.start(name, {OSTREL_SHELL_HOST, OSTREL_TEST_PAGE, data.string()});
  auto code = host->wait(std::chrono::seconds(120));
  EXPECT_EQ(code, 0) << session.errors_of(name);
  std::string out = session.output_of(name);
  auto start = out.find("REPORT ");
  if (start == std::string::npos) {
    ADD_FAILURE() << "no report; stderr:\n" << session.errors_of(name);
    return Value();
  }
  auto end = out.find('\n', start);
  auto parsed = ostrel::json::parse(out.substr(start + 7, end - start - 7));
  EXPECT_TRUE(parsed.ok());
  return parsed.ok() ? *parsed : Value();
}

const Value& at(const Value& v, std::string_view key) {
  static const Value missing;
  const Value* found = v.is_object() ? v.find(key) : nullptr;
  return found ? *found : missing;
}

TEST(Bridge, PageCallsCommandsFacilitiesAndEvents) {
  DesktopSession session;
  Value report = run_probe(session, session.root() / "data", "host");
  ASSERT_TRUE(report.is_object());

  // The policy header refuses the inline script; the page's own module runs.
  EXPECT_EQ(at(report, "inlineRan"), Value(false));
  EXPECT_EQ(at(report, "moduleRan"), Value(true));

  auto parsed =
      ostrel::json::parse(R"({"ok":{"request":{"n":7,"text":"a \"quoted\" \\ line\n"}}})");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(at(report, "echo"), *parsed);
  EXPECT_EQ(at(report, "fail"), Value(ostrel::json::Object{{"err", "it failed \"badly\""}}));
  EXPECT_EQ(at(report, "unknown"),
            Value(ostrel::json::Object{{"err", "Command no_such_command not found"}}));
  EXPECT_EQ(at(report, "refused"),
            Value(ostrel::json::Object{{"err", "plugin:http|fetch not allowed"}}));
  EXPECT_EQ(
      at(report, "unavailable"),
      Value(ostrel::json::Object{{"err", "plugin:store|get is not available on this platform"}}));
  EXPECT_EQ(at(report, "version"), Value(ostrel::json::Object{{"ok", "9.8.7"}}));
  EXPECT_EQ(at(report, "title"), Value(ostrel::json::Object{{"ok", "Probe"}}));

  // The page sets its window's background or gives it back to the system; the host hears each.
  const Value& background = at(report, "background");
  const Value done(ostrel::json::Object{{"ok", nullptr}});
  const Value refused(
      ostrel::json::Object{{"err", "invalid colour: expected \"#rrggbb\" or null"}});
  EXPECT_EQ(at(background, "set"), done);
  EXPECT_EQ(at(background, "cleared"), done);
  EXPECT_EQ(at(background, "named"), refused);
  EXPECT_EQ(at(background, "array"), refused);
  EXPECT_EQ(at(background, "missing"), done);
  const std::string out = session.output_of("host");
  EXPECT_NE(out.find("BACKGROUND main #12ab3c\nBACKGROUND main none\nBACKGROUND main none\n"),
            std::string::npos)
      << out;

  EXPECT_EQ(at(report, "event"), Value(ostrel::json::Object{{"n", 1}}));
  EXPECT_EQ(at(report, "afterUnlisten"), Value());

  // Which link clicks the opener's script takes over.
  const Value& links = at(report, "links");
  EXPECT_EQ(at(links, "blank"), Value(true));
  EXPECT_EQ(at(links, "sameWindow"), Value(false));
  EXPECT_EQ(at(links, "sameWindowWithCtrl"), Value(true));
  EXPECT_EQ(at(links, "middleButton"), Value(false));
  EXPECT_EQ(at(links, "withAlt"), Value(false));
  EXPECT_EQ(at(links, "file"), Value(false));
}

TEST(Bridge, LocalStorageSurvivesARestart) {
  DesktopSession session;
  fs::path data = session.root() / "data";
  Value first = run_probe(session, data, "first");
  EXPECT_EQ(at(first, "storedBefore"), Value());
  Value second = run_probe(session, data, "second");
  EXPECT_EQ(at(second, "storedBefore"), Value("kept"));
}

TEST(Bridge, TakenOverLinkOpensInTheDefaultHandler) {
  DesktopSession session;
  // A stand-in browser registered as the session's handler for https links.
  fs::path opened = session.root() / "opened.txt";
  fs::path apps = session.data_home() / "applications";
  fs::create_directories(apps);
  std::ofstream(apps / "probe-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Probe Browser\n"
      << "Exec=/bin/sh -c 'printf %s \"$1\" >> " << opened.string() << "' sh %u\n"
      << "MimeType=x-scheme-handler/https;\n";
  std::ofstream(session.config_home() / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/https=probe-browser.desktop\n";

  run_probe(session, session.root() / "data", "host");
  EXPECT_TRUE(ostrel::test::eventually([&] { return fs::exists(opened); }));
  std::ifstream in(opened);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Both taken-over clicks (target _blank, and Ctrl on a same-window link) opened their URL.
  EXPECT_NE(text.find("https://example.test/path?q=1"), std::string::npos) << text;
}

}  // namespace

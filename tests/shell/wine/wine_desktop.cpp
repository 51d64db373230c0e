/*
 * Runs the Windows program inside a Wine prefix that belongs to one private desktop session, and
 * reads back what it did from outside. The constructor builds the prefix with a script and then
 * puts the Wine variables into the session, so the later commands meet the same prefix. Registry
 * and foreground checks start a short Wine process and pick the answer out of its text output. The
 * notification area is handled from the X side instead, with xdotool.
 */
#include "wine/wine_desktop.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ostrel::test {
namespace {

// An empty variable counts as unset, so a blank path fails here and not later in some Wine
// command.
fs::path from_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) throw std::runtime_error(std::string(name) + " is not set");
  return value;
}

// Cuts at the end only; leading blanks stay part of the text.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

// The initializers rely on the members' order in the class: session_ comes first, so its root
// exists when prefix_ is derived from it. A missing variable throws before the script runs.
WineDesktop::WineDesktop()
    : exe_(from_env("OSTREL_EXE")),
      probe_(from_env("OSTREL_EXE_PROBE")),
      prefix_(session_.root() / "wineprefix") {
  // The first test of a build makes the template, which takes a while.
  auto made =
      session_.start("wineprefix", {"/bin/bash", OSTREL_WINE_PREFIX_SCRIPT,
                                    from_env("OSTREL_WINE_TEMPLATE").string(), prefix_.string()});
  // Exit code 0 alone is not enough: system.reg, the file in which Wine keeps the machine's
  // registry, must be there too.
  if (made->wait(std::chrono::seconds(240)) != 0 || !fs::exists(prefix_ / "system.reg")) {
    throw std::runtime_error("the Wine prefix could not be made: " +
                             session_.errors_of("wineprefix"));
  }
  // An empty override disables a DLL; without mscoree and mshtml Wine does not offer to install
  // Mono or Gecko, a dialog that would hold up a test.
  session_.set_env("WINEPREFIX", prefix_.string());
  session_.set_env("WINEDEBUG", "-all");
  session_.set_env("WINEDLLOVERRIDES", "mscoree=;mshtml=");
}

// -k ends the server and -w waits until it is really gone. Both need session_, which is destroyed
// only after this body.
WineDesktop::~WineDesktop() {
  // The Wine server and its helpers end before the session's X server goes.
  (void)session_.run({"wineserver", "-k"});
  (void)session_.run({"wineserver", "-w"});
}

// Wine names the profile folder after the Unix user. A user id without a passwd entry gives a null
// pointer, hence the fallback.
fs::path WineDesktop::roaming_app_data() const {
  const passwd* user = ::getpwuid(::getuid());
  return prefix_ / "drive_c" / "users" / (user ? user->pw_name : "root") / "AppData" / "Roaming";
}

std::unique_ptr<Child> WineDesktop::start(const std::string& name, std::vector<std::string> args) {
  std::vector<std::string> argv = {"/usr/bin/wine", exe_.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return session_.start(name, argv);
}

// Windows programs end lines with \r\n; dropping each \r lets callers compare the output with
// plain \n text.
CommandResult WineDesktop::probe(std::vector<std::string> args) const {
  std::vector<std::string> argv = {"wine", probe_.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  CommandResult result = session_.run(argv);
  std::erase(result.out, '\r');
  return result;
}

// A value of another type gives nothing as well, since the marker includes the type. For "    Name
// REG_SZ    abc\r\n" the text after the marker is cut at \n and trimmed to "abc".
std::optional<std::string> WineDesktop::registry_value(const std::string& key,
                                                       const std::string& value) const {
  CommandResult result = session_.run({"wine", "reg", "query", "HKCU\\" + key, "/v", value});
  if (result.exit_code != 0) return std::nullopt;
  // "    <value>    REG_SZ    <data>"
  const std::string marker = "    REG_SZ    ";
  const auto at = result.out.find(marker);
  if (at == std::string::npos) return std::nullopt;
  std::string data = result.out.substr(at + marker.size());
  return trimmed(data.substr(0, data.find('\n')));
}

std::optional<unsigned long> WineDesktop::registry_dword(const std::string& key,
                                                         const std::string& value) const {
  CommandResult result = session_.run({"wine", "reg", "query", "HKCU\\" + key, "/v", value});
  if (result.exit_code != 0) return std::nullopt;
  // "    <value>    REG_DWORD    0x<hex>"
  const std::string marker = "    REG_DWORD    ";
  const auto at = result.out.find(marker);
  if (at == std::string::npos) return std::nullopt;
  // Base 16 accepts the 0x prefix, and stoul stops at the line end: "0x1f\r\n" gives 31.
  return std::stoul(result.out.substr(at + marker.size()), nullptr, 16);
}

std::optional<std::string> WineDesktop::registry_binary(const std::string& key,
                                                        const std::string& value) const {
  CommandResult result = session_.run({"wine", "reg", "query", "HKCU\\" + key, "/v", value});
  if (result.exit_code != 0) return std::nullopt;
  // "    <value>    REG_BINARY    <hex digits>"
  const std::string marker = "    REG_BINARY    ";
  const auto at = result.out.find(marker);
  if (at == std::string::npos) return std::nullopt;
  std::string data = result.out.substr(at + marker.size());
  return trimmed(data.substr(0, data.find('\n')));
}

// Takes the key with its root, unlike the queries above, which put HKCU in front themselves. /f
// overwrites an existing value without a prompt that nobody would answer.
bool WineDesktop::set_registry_value(const std::string& key, const std::string& value,
                                     const std::string& type, const std::string& data) const {
  return session_.run({"wine", "reg", "add", key, "/v", value, "/t", type, "/d", data, "/f"})
             .exit_code == 0;
}

std::optional<unsigned long> WineDesktop::tray_window() {
  auto tray = session_.find_window("Wine System Tray");
  // Wine hides the window when its last icon goes and keeps it: a hidden one holds no icon.
  if (!tray || !session_.is_viewable(*tray)) return std::nullopt;
  // Moved until it stays: a move while the window manager is still taking the window on is
  // undone by its own placement.
  const std::string id = std::to_string(*tray);
  eventually(
      [&] {
        auto geometry = session_.run({"xdotool", "getwindowgeometry", id});
        const auto at = geometry.out.find("Position: ");
        // "Position: " has 10 characters, so atoi starts at x and stops at the comma: "Position:
        // 1080,740" gives 1080. The bound of 1000 leaves room for a frame that shifts the window a
        // little.
        if (at != std::string::npos && std::atoi(geometry.out.c_str() + at + 10) >= 1000) {
          return true;
        }
        (void)session_.run({"xdotool", "windowmove", id, "1080", "740"});
        // A move never counts as success by itself; the next round has to find the window still
        // there.
        return false;
      },
      std::chrono::seconds(10));
  return tray;
}

std::string WineDesktop::foreground_title() const { return trimmed(probe({"foreground"}).out); }

// The point 10,10 is relative to the window, so the click lands right wherever tray_window() has
// left it.
bool WineDesktop::click_tray_icon(int button) {
  auto tray = tray_window();
  if (!tray) return false;
  return session_
             .run({"xdotool", "mousemove", "--window", std::to_string(*tray), "10", "10", "click",
                   std::to_string(button)})
             .exit_code == 0;
}

}  // namespace ostrel::test

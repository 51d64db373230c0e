// The application's updater facility as the page drives it, for the update tests under Wine
// (where no page can run: there is no WebView2 runtime): check, download and install by rid,
// with the built-in install mode, against the manifest at the given address and the given key.
//
//   update_driver <manifest url> <public key, as the settings carry it> <running version>
//
// Prints one line per answer ("check: <json>", "download: ok", "install: error: <text>", ...)
// and "leave" when the facility ends the application because a setup program has taken over.
// Exits 0 once an install was started, 1 otherwise.

#include <cstdio>
#include <string>
#include <thread>

#include "app/updater_facility.h"
#include "config/built_in_config.h"
#include "facility_call.h"
#include "json/text_reader.h"
#include "json/value.h"

using namespace ostrel;

namespace {

using test::FacilityAnswer;

FacilityAnswer call(app::UpdaterFacility& facility, const std::string& command, json::Value args) {
  FacilityAnswer a = test::call_facility(facility, command, std::move(args));
  std::printf("%s: %s%s\n", command.c_str(), a.ok ? "" : "error: ", a.text.c_str());
  std::fflush(stdout);
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: update_driver <manifest url> <public key> <version>\n");
    return 2;
  }
  // The built-in settings with the test's endpoint and key in place of the maker's.
  json::Value settings = config::updater_settings();
  json::Object& fields = settings.as_object();
  fields["endpoints"] = json::Array{json::Value(argv[1])};
  fields["pubkey"] = json::Value(argv[2]);

  app::UpdaterFacility facility(
      updater::settings_from(settings), config::parse_semantic_version(argv[3]),
      [](std::function<void()> task) { std::thread(std::move(task)).detach(); }, {},
      [](const shell::AppHandle&) {
        std::printf("leave\n");
        std::fflush(stdout);
      });

  FacilityAnswer found = call(facility, "check", json::Object{});
  Result<json::Value, json::Error> info = json::parse(found.text);
  if (!found.ok || !info || !info->is_object() || !info->find("rid")) return 1;
  json::Value rid = json::Object{{"rid", *info->find("rid")}};
  call(facility, "download", rid);
  return call(facility, "install", rid).ok ? 0 : 1;
}

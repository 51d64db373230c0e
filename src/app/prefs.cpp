#include "app/prefs.h"

#include "app/data_folder.h"
#include "base/utf8.h"
#include "json/record.h"
#include "platform/whole_file.h"

namespace ostrel::app {
namespace {

struct Prefs {
  bool launch_in_background = false;
};
constexpr auto json_record(json::Tag<Prefs>) {
  return json::record<Prefs>("Prefs",
                             json::field("launch_in_background", &Prefs::launch_in_background));
}

constexpr const char* kFileName = "prefs.json";

}  // namespace

bool load_launch_in_background(const AppHandle& app) {
  auto folder = data_folder(app);
  if (!folder) return false;
  auto text = platform::read_whole_file(*folder / kFileName);
  if (!text || !is_valid_utf8(*text)) return false;
  // The typed reader skips unknown keys without a nesting limit; the file as a whole must
  // still nest no deeper than the reader allows.
  if (!json::parse(*text)) return false;
  auto prefs = json::from_text<Prefs>(*text);
  return prefs && prefs->launch_in_background;
}

void save_launch_in_background(const AppHandle& app, bool value) {
  auto folder = data_folder(app);
  if (!folder) return;
  (void)platform::replace_file(*folder / kFileName, json::to_json(Prefs{value}));
}

}  // namespace ostrel::app

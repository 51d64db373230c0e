/*
 * Keeps one colour per window label in a small JSON object file. Loading looks up a single label,
 * while saving reads the whole object, changes one entry and replaces the file.
 */
#include "app/window_background.h"

#include "json/text_reader.h"
#include "json/writer.h"
#include "platform/whole_file.h"
#include "shell/background.h"

namespace ostrel::app {
namespace {

// The kept entries; an unreadable file counts as empty, so the next choice replaces it.
json::Object read_entries(const std::filesystem::path& file) {
  auto text = platform::read_whole_file(file);
  if (!text) return {};
  auto parsed = json::parse(*text);
  if (!parsed || !parsed->is_object()) return {};
  return parsed->as_object();
}

}  // namespace

std::optional<shell::Colour> load_window_background(const std::filesystem::path& file,
                                                    std::string_view label) {
  const json::Object entries = read_entries(file);
  auto found = entries.find(label);
  // An entry that is not a string counts as none kept; the file itself is left alone.
  if (found == entries.end() || !found->second.is_string()) return std::nullopt;
  return shell::parse_colour(found->second.as_string());
}

Result<void> save_window_background(const std::filesystem::path& file, std::string_view label,
                                    std::optional<shell::Colour> colour) {
  json::Object entries = read_entries(file);
  // The change is made on a copy so that it can be compared with what was read: saving the same
  // colour again, or forgetting an absent label, ends without a write.
  json::Object updated = entries;
  if (colour) {
    updated.insert_or_assign(std::string(label), shell::colour_text(*colour));
  } else if (auto found = updated.find(label); found != updated.end()) {
    updated.erase(found);
  }
  if (updated == entries) return {};
  // A failure to make the folder is not returned from here; the result is that of the write below.
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  return platform::replace_file(file, json::to_string(json::Value(std::move(updated))));
}

}  // namespace ostrel::app

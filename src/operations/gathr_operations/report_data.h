/*
 * Pairs plain structs with compile-time tables that tie each JSON key to a member, with ReportData
 * at the top and the other records nested in it. The json_record overloads differ only in their
 * unnamed Tag parameter, which selects the table by type. A member added to a struct needs a field
 * at the same place in its table, because the array form goes by position.
 */
#pragma once
// The description of a finished collection, as the panel sends it for the reports. Each record
// is read as an object or as an array of its fields in declaration order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"

namespace ostrel::operations {

// In the array form, ["Main", true] is a master composition named "Main".
struct ReportComposition {
  std::string name;
  bool is_master = false;  // false: a precomposition
};

struct ReportFile {
  std::string name;
  std::string internal_path;  // sub-folder inside the footage folder; empty for the folder itself
  // A 32-bit count would wrap for files of 4 GiB and more: 5000000000 bytes would turn into
  // 705032704.
  std::uint64_t size = 0;     // bytes
};

// The flags are independent of each other, so several can be set at once, or none.
struct ReportRenderers {
  bool advanced_3d = false;
  bool classic_3d = false;
  bool cinema_4d = false;
};

struct ReportEffect {
  std::string match_name;
  // Unset is distinct from an empty name, so test it before use.
  std::optional<std::string> display_name;
  std::uint32_t times_used = 0;
  std::vector<std::string> used_in;
};

struct ReportFont {
  std::string name;
  std::string post_script_name;
  bool is_from_adobe_fonts = false;
  std::uint32_t times_used = 0;
  std::vector<std::string> used_in;
};

struct ReportData {
  std::string date;
  std::string file_name;
  std::string root_folder_path;
  std::string scope;
  std::vector<ReportComposition> collected_compositions;
  // A number sent on its own: nothing here checks it against collected_files.size().
  std::uint32_t num_files = 0;
  std::uint32_t num_proxies = 0;
  // Text, unlike ReportFile::size, so it cannot be added up or compared as a number.
  std::string size_files;
  std::string footage_folder_path;
  std::vector<ReportFile> collected_files;
  ReportRenderers renderers;
  std::vector<ReportEffect> effects_used;
  std::vector<ReportFont> fonts_used;
  std::optional<std::string> comments;
  std::optional<std::string> render_folder_path;
};

// The key is what the panel must send, the member is only its place in C++: is_master can be
// renamed freely as long as "isMaster" stays.
constexpr auto json_record(json::Tag<ReportComposition>) {
  using R = ReportComposition;
  return json::record<R>("ReportComposition", json::field("name", &R::name),
                         json::field("isMaster", &R::is_master));
}

constexpr auto json_record(json::Tag<ReportFile>) {
  using R = ReportFile;
  return json::record<R>("ReportFile", json::field("name", &R::name),
                         json::field("internalPath", &R::internal_path),
                         json::field("size", &R::size));
}

// The capital D has to be spelled out: camel case made by rule from advanced_3d would be
// "advanced3d", a different key.
constexpr auto json_record(json::Tag<ReportRenderers>) {
  using R = ReportRenderers;
  return json::record<R>("ReportRenderers", json::field("advanced3D", &R::advanced_3d),
                         json::field("classic3D", &R::classic_3d),
                         json::field("cinema4D", &R::cinema_4d));
}

// In the array form, ["M", "Blur", 2, ["Main"]] gives match_name "M", display_name "Blur", two
// uses and one entry in used_in.
constexpr auto json_record(json::Tag<ReportEffect>) {
  using R = ReportEffect;
  return json::record<R>("ReportEffect", json::field("matchName", &R::match_name),
                         json::field("displayName", &R::display_name),
                         json::field("timesUsed", &R::times_used),
                         json::field("usedIn", &R::used_in));
}

// The third place is the Adobe flag here but the use count in ReportEffect, so the two array forms
// are not interchangeable.
constexpr auto json_record(json::Tag<ReportFont>) {
  using R = ReportFont;
  return json::record<R>("ReportFont", json::field("name", &R::name),
                         json::field("postScriptName", &R::post_script_name),
                         json::field("isFromAdobeFonts", &R::is_from_adobe_fonts),
                         json::field("timesUsed", &R::times_used),
                         json::field("usedIn", &R::used_in));
}

// Keep this order equal to the struct's. Swapping numFiles and numProxies, for example, would
// exchange the two counts in the array form without a type error, as both are 32-bit numbers.
constexpr auto json_record(json::Tag<ReportData>) {
  using R = ReportData;
  return json::record<R>(
      "ReportData", json::field("date", &R::date), json::field("fileName", &R::file_name),
      json::field("rootFolderPath", &R::root_folder_path), json::field("scope", &R::scope),
      json::field("collectedCompositions", &R::collected_compositions),
      json::field("numFiles", &R::num_files), json::field("numProxies", &R::num_proxies),
      json::field("sizeFiles", &R::size_files),
      json::field("footageFolderPath", &R::footage_folder_path),
      json::field("collectedFiles", &R::collected_files), json::field("renderers", &R::renderers),
      json::field("effectsUsed", &R::effects_used), json::field("fontsUsed", &R::fonts_used),
      json::field("comments", &R::comments),
      json::field("renderFolderPath", &R::render_folder_path));
}

}  // namespace ostrel::operations

#pragma once
// Gathering a project's fonts and footage into a collection folder.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "json/value.h"

namespace ostrel::operations {

struct FontItem {
  std::string src;        // the font file to copy
  std::string dest_name;  // its name in the fonts folder
};

struct AssetItem {
  std::string external_path;  // the footage file the project uses
  std::string internal_path;  // sub-folder below the footage folder; empty for the folder itself
  bool is_sequence = false;   // one frame of an image sequence: the other frames come along
};

struct CollectionResult {
  bool success = false;
  std::vector<std::string> copied_paths;        // each main file's target
  std::vector<std::string> extra_copied_paths;  // each sequence sibling's target
};

// Makes the fonts folder and copies each font into it, replacing files of the same name. Only a
// folder that cannot be made gives false; a single failed copy is skipped, and so is a font whose
// destination name is not a plain file name or one the system cannot give a file (a device name
// on Windows).
bool copy_fonts(const std::string& fonts_folder, const std::vector<FontItem>& fonts);

// Makes the destination folder, empties the footage folder and copies the assets (with their
// sequence siblings) into it. On a failed copy every file this call made is removed again; an
// internal path that leads out of the footage folder fails the same way. A footage folder that
// must not be emptied (footage_guard.h) fails the call before anything is touched.
CollectionResult copy_assets(const std::string& dest_folder, const std::string& footage_folder,
                             const std::vector<AssetItem>& assets);

// Removes each file; errors are ignored. Takes native paths so that names that are not valid
// Unicode are removed as well.
void remove_copied_paths(std::span<const std::filesystem::path> paths);

// Handlers of the requests `copyFonts` and `copyAssets`: no reply when a folder path is missing.
std::optional<json::Value> handle_copy_fonts(std::string type, std::string prefix,
                                             json::Value data);
std::optional<json::Value> handle_copy_assets(std::string type, std::string prefix,
                                              json::Value data);

}  // namespace ostrel::operations

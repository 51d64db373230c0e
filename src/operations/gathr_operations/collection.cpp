/*
 * Copies a project's fonts and footage to disk for two request handlers. Each handler takes its
 * folder paths from the JSON data, reads the item list leniently and passes plain structs on to
 * copy_fonts or copy_assets. Fonts are best effort; assets are all or nothing, since the first
 * failure removes the files copied so far through remove_copied_paths. The footage folder is
 * emptied before the first copy, and a rollback does not bring back what it held before.
 */
#include "operations/gathr_operations/collection.h"

#include <utility>

#include "operations/gathr_operations/collect_reply.h"
#include "operations/gathr_operations/footage_guard.h"
#include "operations/gathr_operations/path_names.h"
#include "operations/gathr_operations/sequence_siblings.h"
#include "platform/file_copy.h"
#include "platform/file_names.h"
#include "platform/file_ops.h"
#include "platform/path_text.h"

namespace ostrel::operations {
namespace fs = std::filesystem;

namespace {

bool make_folders(const fs::path& p) { return platform::create_folders(p).ok(); }

// The result points into `data`, which must outlive it. A missing, non-string or empty value comes
// out as null, so one test covers them.
const std::string* nonempty_text(const json::Value& data, std::string_view key) {
  const auto* v = data.find(key);
  if (!v || !v->is_string() || v->as_string().empty()) return nullptr;
  return &v->as_string();
}

// Unlike nonempty_text, this lets an empty string through: an empty internalPath is a valid way to
// name the footage folder itself.
const std::string* text_member(const json::Value& item, std::string_view key) {
  const auto* v = item.find(key);
  return v && v->is_string() ? &v->as_string() : nullptr;
}

// A missing or non-array list reads as no fonts, and an entry lacking either string is dropped
// without failing the request.
std::vector<FontItem> read_fonts(const json::Value& data) {
  std::vector<FontItem> out;
  const auto* list = data.find("fonts");
  if (!list || !list->is_array()) return out;
  for (const auto& item : list->as_array()) {
    const auto* src = text_member(item, "src");
    const auto* dest = text_member(item, "destName");
    if (src && dest) out.push_back({*src, *dest});
  }
  return out;
}

// Only externalPath is required. A missing or mistyped internalPath puts the asset directly in the
// footage folder, and isSequence stays false unless it is a JSON boolean.
std::vector<AssetItem> read_assets(const json::Value& data) {
  std::vector<AssetItem> out;
  const auto* list = data.find("assets");
  if (!list || !list->is_array()) return out;
  for (const auto& item : list->as_array()) {
    const auto* external = text_member(item, "externalPath");
    if (!external) continue;
    AssetItem a{*external, {}, false};
    if (const auto* internal = text_member(item, "internalPath")) a.internal_path = *internal;
    if (const auto* seq = item.find("isSequence"); seq && seq->is_bool()) {
      a.is_sequence = seq->as_bool();
    }
    out.push_back(std::move(a));
  }
  return out;
}

// The lossy text is for the reply only; the rollback works on the native paths, which still name
// the exact files.
std::vector<std::string> texts_of(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (const auto& p : paths) out.push_back(platform::path_text_lossy(p));
  return out;
}

}  // namespace

bool copy_fonts(const std::string& fonts_folder, const std::vector<FontItem>& fonts) {
  const fs::path folder = platform::path_from_text(fonts_folder);
  if (!make_folders(folder)) return false;
  for (const auto& font : fonts) {
    // A name with separators or ".." would put the font outside the fonts folder, and one the
    // system turns into a device (COM1 on Windows) would send it there.
    if (!platform::is_plain_name(font.dest_name) || platform::file_name_fault(font.dest_name)) {
      continue;
    }
    (void)platform::copy_file(platform::path_from_text(font.src),
                              join_path(folder, platform::path_from_text(font.dest_name)));
  }
  return true;
}

void remove_copied_paths(std::span<const fs::path> paths) {
  for (const auto& p : paths) (void)platform::remove_file(p);
}

CollectionResult copy_assets(const std::string& dest_folder, const std::string& footage_folder,
                             const std::vector<AssetItem>& assets) {
  const fs::path dest = platform::path_from_text(dest_folder);
  const fs::path footage = platform::path_from_text(footage_folder);
  // Checked before anything is made, so a refused request leaves no trace.
  if (!assets.empty() && !may_empty_footage_folder(footage, dest)) return {};
  if (!make_folders(dest)) return {};
  // With no assets the footage folder is neither checked, emptied nor made; only the destination
  // folder is.
  if (assets.empty()) return {true, {}, {}};

  // A link there is removed itself, never what it leads to.
  if (path_exists(footage) && !platform::remove_tree(footage)) return {};
  // The loop starts from an empty folder, so a target it finds there was put there by an earlier
  // asset of this call.
  if (!make_folders(footage)) return {};

  std::vector<fs::path> copied;
  std::vector<fs::path> extra;
  // Each target is pushed only after its copy succeeded, so the lists name files this call wrote.
  // Folders made along the way stay.
  auto fail = [&] {
    remove_copied_paths(copied);
    remove_copied_paths(extra);
    return CollectionResult{};
  };

  for (const auto& asset : assets) {
    const fs::path source = platform::path_from_text(asset.external_path);
    const auto split = split_name(source);
    // A source such as "/" or "a/.." has no final component, so there is no name to give the copy
    // and the whole call fails.
    if (!split) return fail();

    const fs::path internal = platform::path_from_text(asset.internal_path);
    // The asset's folder must lie inside the footage folder: the rollback removes what was
    // written, and outside that would be somebody else's file.
    if (!stays_below(internal)) return fail();
    // Footage "/c/Footage" with internal "Comp/Layers" gives "/c/Footage/Comp/Layers". The empty
    // case is kept apart because join_path would turn the folder into "/c/Footage/".
    const fs::path folder = asset.internal_path.empty() ? footage : join_path(footage, internal);
    if (!path_exists(folder) && !make_folders(folder)) return fail();

    if (asset.is_sequence) {
      for (const auto& sibling : find_sequence_siblings(source)) {
        const auto sibling_split = split_name(sibling);
        // A sibling without a usable name is passed over, where the asset's own file would fail
        // the call.
        if (!sibling_split) continue;
        fs::path target = join_path(folder, sibling_split->name);
        // A frame that is already there (from an earlier asset) is not copied or listed again.
        if (path_exists(target)) continue;
        if (!platform::copy_file(sibling, target)) return fail();
        extra.push_back(std::move(target));
      }
    }

    // There is no test for an existing target here, unlike for siblings: each asset lists its own
    // file, so two that land on the same name list it twice. A rollback then removes that path
    // twice, which does no harm because removal errors are ignored.
    fs::path target = join_path(folder, split->name);
    if (!platform::copy_file(source, target)) return fail();
    copied.push_back(std::move(target));
  }
  return {true, texts_of(copied), texts_of(extra)};
}

std::optional<json::Value> handle_copy_fonts(std::string type, std::string prefix,
                                             json::Value data) {
  // `folder` points into `data`, so `data` must not be moved from before copy_fonts has run.
  const auto* folder = nonempty_text(data, "fontsFolderPath");
  if (!folder) return std::nullopt;
  auto reply = reply_for(std::move(type), std::move(prefix), data);
  reply.success = copy_fonts(*folder, read_fonts(data));
  return reply.to_value();
}

std::optional<json::Value> handle_copy_assets(std::string type, std::string prefix,
                                              json::Value data) {
  const auto* dest = nonempty_text(data, "destFolderPath");
  const auto* footage = nonempty_text(data, "footageFolderPath");
  if (!dest || !footage) return std::nullopt;
  auto reply = reply_for(std::move(type), std::move(prefix), data);
  auto result = copy_assets(*dest, *footage, read_assets(data));
  reply.success = result.success;
  // Set on failure too, where both lists are empty, so a copyAssets reply carries both keys
  // whatever the outcome, while a copyFonts reply has neither.
  reply.copied_paths = std::move(result.copied_paths);
  reply.extra_copied_paths = std::move(result.extra_copied_paths);
  return reply.to_value();
}

}  // namespace ostrel::operations

/*
 * Turns manifest text into a Release for one target, and orders versions so that a caller can tell
 * which is newer. parse_manifest checks the outer object, the version and the optional texts
 * before it looks up the target's entry, and returns at the first error, so a caller gets a fully
 * filled Release or none. The signature is only decoded here, not checked against a download.
 * compare_versions is independent of the parsing and falls back on the pre-release parts when the
 * three numbers are equal.
 */
#include "updater/manifest.h"

#include <charconv>
#include <vector>

#include "json/text_reader.h"
#include "json/value.h"
#include "updater/signature.h"

namespace ostrel::updater {
namespace {

// JSON null counts as a missing field. A value of another type is an error even for an optional
// field, and an empty string passes for a required one.
Result<std::string> text_field(const json::Value& object, std::string_view key, bool required) {
  const json::Value* v = object.find(key);
  if (v == nullptr || v->is_null()) {
    if (required) return Err("the manifest lacks \"" + std::string(key) + "\"");
    return std::string();
  }
  if (!v->is_string()) return Err("\"" + std::string(key) + "\" in the manifest is not text");
  return v->as_string();
}

// Gives at least one part, even for empty input: "rc.1" becomes "rc" and "1". The parts are views
// into the caller's text, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  while (true) {
    std::size_t dot = s.find('.');
    parts.push_back(s.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    s.remove_prefix(dot + 1);
  }
}

bool numeric(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

int compare_identifiers(std::string_view a, std::string_view b) {
  const bool na = numeric(a), nb = numeric(b);
  // Compared as numbers, 2 ranks below 10; as text, "10" would come first.
  if (na && nb) {
    std::uint64_t x = 0, y = 0;
    std::from_chars(a.data(), a.data() + a.size(), x);
    std::from_chars(b.data(), b.data() + b.size(), y);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (na != nb) return na ? -1 : 1;  // numeric identifiers rank lower
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

std::string_view this_target() {
#if defined(_WIN32)
  return "windows-x86_64";
#elif defined(__APPLE__)
  return "darwin-x86_64";
#else
  return "linux-x86_64";
#endif
}

int compare_versions(const config::SemanticVersion& a, const config::SemanticVersion& b) {
  // The first difference decides, so 1.10.0 ranks above 1.9.5 whatever the patch numbers are.
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  // A pre-release ranks below its release.
  if (a.pre_release.empty() || b.pre_release.empty()) {
    if (a.pre_release.empty() == b.pre_release.empty()) return 0;
    return a.pre_release.empty() ? 1 : -1;
  }
  std::vector<std::string_view> pa = split_dots(a.pre_release), pb = split_dots(b.pre_release);
  for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
    if (int c = compare_identifiers(pa[i], pb[i]); c != 0) return c;
  }
  // With all shared parts equal, the shorter list ranks lower: "alpha" comes before "alpha.1".
  return pa.size() == pb.size() ? 0 : (pa.size() < pb.size() ? -1 : 1);
}

Result<Release> parse_manifest(std::string_view text, std::string_view target) {
  Result<json::Value, json::Error> doc = json::parse(text);
  if (!doc) return Err("the update manifest is not JSON: " + doc.error().to_string());
  if (!doc->is_object()) return Err("the update manifest is not an object");

  Result<std::string> version_text = text_field(*doc, "version", true);
  if (!version_text) return Err(version_text.error());
  std::string_view bare = *version_text;
  // A tag-style "v1.2.0" is accepted too; one leading "v" is dropped before parsing.
  if (bare.starts_with('v')) bare.remove_prefix(1);
  Result<config::SemanticVersion> version = config::parse_semantic_version(bare);
  if (!version) return Err("the manifest's version: " + version.error());

  Release release;
  release.version = std::move(*version);
  Result<std::string> notes = text_field(*doc, "notes", false);
  if (!notes) return Err(notes.error());
  release.notes = std::move(*notes);
  Result<std::string> date = text_field(*doc, "pub_date", false);
  if (!date) return Err(date.error());
  release.pub_date = std::move(*date);

  const json::Value* platforms = doc->find("platforms");
  if (platforms == nullptr || !platforms->is_object()) {
    return Err("the update manifest lacks \"platforms\"");
  }
  // The key must match `target` exactly, and entries for other platforms are not examined, so a
  // malformed one does no harm here.
  const json::Value* entry = platforms->find(target);
  if (entry == nullptr || !entry->is_object()) {
    return Err("the update manifest offers nothing for \"" + std::string(target) + "\"");
  }
  Result<std::string> url = text_field(*entry, "url", true);
  if (!url) return Err(url.error());
  Result<std::string> signature = text_field(*entry, "signature", true);
  if (!signature) return Err(signature.error());
  Result<std::string> signature_file = decode_base64(*signature);
  if (!signature_file) return Err("the manifest's signature is not valid base64");
  release.url = std::move(*url);
  release.signature = std::move(*signature_file);
  return release;
}

}  // namespace ostrel::updater

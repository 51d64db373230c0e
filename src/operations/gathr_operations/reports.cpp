/*
 * Renders one ReportData record as two documents, an aligned plain text one and a Markdown one,
 * and leaves writing them to the caller. Both builders append section by section, in the same
 * order, to a Lines buffer of their own and take the text out with finish as the last step, so no
 * state is shared between calls. The path and size helpers serve both, so a file reads alike in
 * each. The render folder and comments sections vanish when their value is missing or empty; the
 * other sections keep their heading even when their list is empty.
 */
#include "operations/gathr_operations/reports.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace ostrel::operations {
namespace {

constexpr std::string_view kRule = "----------------------------------------";
static_assert(kRule.size() == 40);

// Report text under construction: every line is ended by a line feed as it is added. The last
// line of a report is always an empty one, which `finish` drops, so the text ends with exactly
// one line feed.
class Lines {
 public:
  Lines() { out_.reserve(4096); }

  // The comma fold runs left to right, so the parts land in argument order, each through the put
  // overload for its type.
  template <class... P>
  void line(const P&... parts) {
    (put(parts), ...);
    out_ += '\n';
  }
  void blank() { out_ += '\n'; }
  // Callable only on an rvalue because it moves the buffer out and leaves the object spent. The
  // pop_back needs a non-empty buffer, so at least one line must have been added before.
  std::string finish() && {
    out_.pop_back();
    return std::move(out_);
  }

  // A string literal takes the const char* overload. A signed integer or a bool matches both
  // number overloads equally well and does not compile, so convert it first, as count does for
  // sizes.
  void put(std::string_view s) { out_ += s; }
  void put(const std::string& s) { out_ += s; }
  void put(const char* s) { out_ += s; }
  void put(std::uint64_t n) { put_number(n); }
  void put(std::uint32_t n) { put_number(n); }

  // Entries joined by a separator, each between `around` on both sides.
  void joined(const std::vector<std::string>& items, std::string_view sep,
              std::string_view around = {}) {
    // The separator goes in front of each entry but the first, so an empty list adds nothing and A
    // and B with ", " give "A, B".
    bool first = true;
    for (const auto& s : items) {
      if (!first) out_ += sep;
      first = false;
      out_ += around;
      out_ += s;
      out_ += around;
    }
  }
  void end_line() { out_ += '\n'; }

 private:
  template <class N>
  void put_number(N n) {
    // The longest 64-bit value has 20 digits, so the conversion cannot run out of room. to_chars
    // writes no terminator; r.ptr marks the end.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    out_.append(buf, r.ptr);
  }

  std::string out_;
};

std::string_view yes_no(bool b) { return b ? "Yes" : "No"; }
std::string_view mark(bool b) { return b ? "[x]" : ""; }

bool present(const std::optional<std::string>& s) { return s && !s->empty(); }

template <class T>
std::uint64_t count(const std::vector<T>& v) {
  return static_cast<std::uint64_t>(v.size());
}

}  // namespace

std::string report_path_text(const ReportFile& file) {
  std::string out;
  // The 2 is for the two slashes. An internal path "a/b" and the name "c.mov" give "/a/b/c.mov";
  // the internal path is expected without slashes at its ends, as none are stripped.
  out.reserve(file.internal_path.size() + file.name.size() + 2);
  out += '/';
  if (!file.internal_path.empty()) {
    out += file.internal_path;
    out += '/';
  }
  out += file.name;
  return out;
}

std::string report_size_text(std::uint64_t bytes) {
  const double s = static_cast<double>(bytes);
  // The unit is chosen from the byte count before rounding, so 1048575 bytes read "1024 KB" and
  // one byte more reads "1 MB". Small files can round to nothing: 511 bytes give "0 KB", 512 give
  // "1 KB".
  const bool small = s < 1048576.0;
  // std::round takes halves away from zero.
  const double rounded = std::round(small ? s / 1024.0 : s / 1048576.0);
  std::string out = std::to_string(static_cast<std::uint64_t>(rounded));
  out += small ? " KB" : " MB";
  return out;
}

std::string build_text_report(const ReportData& d) {
  Lines l;
  l.line("COLLECTION REPORT");
  l.line(kRule);
  l.line("Report created: ", d.date);
  l.line("Project file:   ", d.file_name);
  l.blank();
  l.line("SOURCE FILES");
  l.line(kRule);
  l.line("Root folder: ", d.root_folder_path);
  l.line("Scope:       ", d.scope);
  l.blank();
  l.line("COLLECTED COMPOSITIONS");
  l.line(kRule);
  for (const auto& c : d.collected_compositions) {
    l.line("  ", c.name, " (", c.is_master ? "master" : "precomp", ")");
  }
  l.blank();
  l.line("COLLECTED FILES");
  l.line(kRule);
  // These totals are printed as the record states them, not counted from collected_files, unlike
  // the effect and font counts further down.
  l.line("Number of files:       ", d.num_files);
  l.line("Number of proxy files: ", d.num_proxies);
  l.line("Size of files:         ", d.size_files);
  l.line("Footage folder:        ", d.footage_folder_path);
  l.blank();
  for (const auto& f : d.collected_files) {
    l.line("  ", report_path_text(f), " (", report_size_text(f.size), ")");
  }
  l.blank();
  if (present(d.render_folder_path)) {
    l.line("RENDER FOLDER");
    l.line(kRule);
    l.line(*d.render_folder_path);
    l.blank();
  }
  l.line("3D RENDERERS");
  l.line(kRule);
  l.line("  Advanced 3D: ", yes_no(d.renderers.advanced_3d));
  l.line("  Classic 3D:  ", yes_no(d.renderers.classic_3d));
  l.line("  Cinema4D:    ", yes_no(d.renderers.cinema_4d));
  l.blank();
  l.line("EFFECTS USED (", count(d.effects_used), ")");
  l.line(kRule);
  for (const auto& e : d.effects_used) {
    // Lines that hold a joined list are built from put calls and need end_line to close them.
    l.put("  ");
    // Only a missing display name falls back to the match name; an empty one is printed as it is.
    l.put(e.display_name ? *e.display_name : e.match_name);
    l.put(" \u2014 used ");
    l.put(e.times_used);
    l.put("x in: ");
    l.joined(e.used_in, ", ");
    l.end_line();
  }
  l.blank();
  l.line("FONTS USED (", count(d.fonts_used), ")");
  l.line(kRule);
  for (const auto& f : d.fonts_used) {
    l.put("  ");
    l.put(f.name);
    l.put(" (");
    l.put(f.post_script_name);
    l.put(")");
    if (f.is_from_adobe_fonts) l.put(" [Adobe Font]");
    l.put("  \u2014 used ");
    l.put(f.times_used);
    l.put("x in: ");
    l.joined(f.used_in, ", ");
    l.end_line();
  }
  l.blank();
  if (present(d.comments)) {
    l.line("COMMENTS");
    l.line(kRule);
    // Line feeds inside the comments pass through unchanged here, while the Markdown report has to
    // replace them.
    l.line(*d.comments);
    l.blank();
  }
  return std::move(l).finish();
}

std::string build_markdown_report(const ReportData& d) {
  Lines l;
  l.line("# Collection Report");
  l.blank();
  l.line("**Report created:**<br>", d.date);
  l.blank();
  l.line("**Project file:**<br>`", d.file_name, "`");
  l.blank();
  l.line("## Source Files");
  l.blank();
  l.line("**Root folder:**<br>`", d.root_folder_path, "`");
  l.blank();
  l.line("**Scope:**<br>", d.scope);
  l.blank();
  l.line("## Collected Compositions");
  l.blank();
  l.line("| Name | Master | Precomp |");
  l.line("|------|--------|---------|");
  for (const auto& c : d.collected_compositions) {
    l.line("| `", c.name, "` | ", mark(c.is_master), " | ", mark(!c.is_master), " |");
  }
  l.blank();
  l.line("## Collected Files");
  l.blank();
  l.line("**Number of files:**<br>`", d.num_files, "`");
  l.blank();
  l.line("**Number of proxy files:**<br>`", d.num_proxies, "`");
  l.blank();
  l.line("**Size of files:**<br>`", d.size_files, "`");
  l.blank();
  l.line("**Footage folder:**<br>`", d.footage_folder_path, "`");
  l.blank();
  l.line("| Name | Path | Size |");
  l.line("|------|------|------|");
  for (const auto& f : d.collected_files) {
    l.line("| `", f.name, "` | `", report_path_text(f), "` | `", report_size_text(f.size), "` |");
  }
  l.blank();
  if (present(d.render_folder_path)) {
    l.line("## Render Folder");
    l.blank();
    l.line("`", *d.render_folder_path, "`");
    l.blank();
  }
  l.line("## 3D Renderers");
  l.blank();
  l.line("| Name | Used |");
  l.line("|------|------|");
  l.line("| Advanced 3D | ", mark(d.renderers.advanced_3d), " |");
  l.line("| Classic 3D | ", mark(d.renderers.classic_3d), " |");
  l.line("| Cinema4D | ", mark(d.renderers.cinema_4d), " |");
  l.blank();
  l.line("## Effects Used (", count(d.effects_used), ")");
  l.blank();
  l.line("| Name | Match Name | Times Used | Used In |");
  l.line("|------|------------|------------|---------|");
  for (const auto& e : d.effects_used) {
    l.put("| ");
    // The match name has a column of its own here, so a missing display name leaves its cell empty
    // instead of falling back.
    if (e.display_name) l.put(*e.display_name);
    l.put(" | `");
    l.put(e.match_name);
    l.put("` | ");
    l.put(e.times_used);
    l.put(" | ");
    // A table row must stay on one source line, so the entries are parted by HTML breaks rather
    // than line feeds.
    l.joined(e.used_in, "<br>", "`");
    l.line(" |");
  }
  l.blank();
  l.line("## Fonts Used (", count(d.fonts_used), ")");
  l.blank();
  l.line("| Name | PostScript Name | Adobe Font | Times Used | Used In |");
  l.line("|------|-----------------|------------|------------|---------|");
  for (const auto& f : d.fonts_used) {
    l.put("| ");
    l.put(f.name);
    l.put(" | `");
    l.put(f.post_script_name);
    l.put("` | ");
    l.put(mark(f.is_from_adobe_fonts));
    l.put(" | ");
    l.put(f.times_used);
    l.put(" | ");
    l.joined(f.used_in, "<br>", "`");
    l.line(" |");
  }
  l.blank();
  if (present(d.comments)) {
    l.line("## Comments");
    l.blank();
    std::string_view rest = *d.comments;
    // Turns each line feed into an HTML break, so the comments form one source line: "a", line
    // feed, "b" puts "a" and a break in the loop and leaves "b" for the final line call. A
    // trailing line feed leaves an empty rest, which is still needed to end the line.
    for (auto lf = rest.find('\n'); lf != std::string_view::npos; lf = rest.find('\n')) {
      l.put(rest.substr(0, lf));
      l.put("<br>");
      rest.remove_prefix(lf + 1);
    }
    l.line(rest);
    l.blank();
  }
  return std::move(l).finish();
}

}  // namespace ostrel::operations

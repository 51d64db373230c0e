#include "operations/gathr_operations/report_files.h"

#include <filesystem>
#include <vector>

#include "operations/gathr_operations/collect_reply.h"
#include "operations/gathr_operations/reports.h"
#include "platform/file_names.h"
#include "platform/path_text.h"
#include "platform/whole_file.h"

namespace ostrel::operations {
namespace {

constexpr std::string_view kReportSuffix = "_Report";

// Replaces the file with the whole text; the folder must exist. The text goes to a new file that
// is then renamed over the target, so a link of that name is replaced, never written through,
// and a failed write leaves the old report as it was.
bool write_whole_file(const std::string& path, const std::string& text) {
  return platform::replace_file(platform::path_from_text(path), text, platform::FileAccess::AsUmask)
      .ok();
}

// Whether the system can give each file its name: on Windows "<base>.txt" with a base ending in
// "com1" would be the serial port.
bool names_are_usable(const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    const auto name = platform::path_from_text(path).filename();
    const auto text = platform::path_text_exact(name);
    if (!text || platform::file_name_fault(*text)) return false;
  }
  return true;
}

// maxMachines: the low 32 bits of a non-negative integer; anything else means one machine.
std::uint32_t read_max_machines(const json::Value& data) {
  const auto* v = data.find("maxMachines");
  if (v && v->kind() == json::Kind::UInt) return static_cast<std::uint32_t>(v->as_uint());
  return 1;
}

}  // namespace

std::string render_control_text(std::uint32_t max_machines) {
  std::string out = "After Effects 13.2v1 Render Control File\nmax_machines=";
  out += std::to_string(max_machines);
  out += "\nnum_machines=0\ninit=0\nhtml_init=0\nhtml_name=\"\"\n";
  return out;
}

std::string render_base(const std::string& report_base) {
  if (report_base.ends_with(kReportSuffix)) {
    return report_base.substr(0, report_base.size() - kReportSuffix.size());
  }
  return report_base;
}

bool write_reports(const std::string& report_base, const std::optional<std::string>& format,
                   bool watch_folder, std::uint32_t max_machines, const ReportData& data) {
  const bool markdown = format == "markdown" || format == "all";
  const bool text = format == "text" || format == "all";
  const std::string markdown_path = report_base + ".md";
  const std::string text_path = report_base + ".txt";
  const std::string control_path = render_base(report_base) + "_RCF.txt";
  // Every name is checked before the first file is written, so a bad base writes nothing.
  std::vector<std::string> due;
  if (markdown) due.push_back(markdown_path);
  if (text) due.push_back(text_path);
  if (watch_folder) due.push_back(control_path);
  if (!names_are_usable(due)) return false;

  if (markdown && !write_whole_file(markdown_path, build_markdown_report(data))) return false;
  if (text && !write_whole_file(text_path, build_text_report(data))) return false;
  if (!watch_folder) return true;
  return write_whole_file(control_path, render_control_text(max_machines));
}

std::optional<json::Value> handle_write_report(std::string type, std::string prefix,
                                               json::Value data) {
  const auto* base = data.find("reportBase");
  if (!base || !base->is_string() || base->as_string().empty()) return std::nullopt;

  std::optional<std::string> format;
  if (const auto* f = data.find("reportFormat"); f && f->is_string()) format = f->as_string();
  const auto* watch = data.find("enableWatchFolderRender");
  const bool watch_folder = watch && watch->is_bool() && watch->as_bool();
  const std::uint32_t max_machines = read_max_machines(data);

  const auto* report = data.find("reportData");
  if (!report) return std::nullopt;
  auto record = json::from_value<ReportData>(*report);
  if (!record) return std::nullopt;

  auto reply = reply_for(std::move(type), std::move(prefix), data);
  reply.success = write_reports(base->as_string(), format, watch_folder, max_machines, *record);
  return reply.to_value();
}

}  // namespace ostrel::operations

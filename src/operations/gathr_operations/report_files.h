#pragma once
// Writing the collection reports and the render control file for watch-folder rendering.

#include <cstdint>
#include <optional>
#include <string>

#include "json/value.h"
#include "operations/gathr_operations/report_data.h"

namespace ostrel::operations {

// The render control file's text for a number of render machines.
std::string render_control_text(std::uint32_t max_machines);

// `report_base` less one trailing "_Report", the base of the render control file's name.
std::string render_base(const std::string& report_base);

// Writes "<base>.md" and/or "<base>.txt" as `format` asks ("markdown", "text", "all"; anything
// else writes no report), then "<render base>_RCF.txt" when `watch_folder` is set. Creates no
// folder. Each file replaces what is there (a link included) in one rename. A name the system
// cannot give a file (a device name on Windows) gives false before anything is written; the first
// write that fails stops the rest and gives false.
bool write_reports(const std::string& report_base, const std::optional<std::string>& format,
                   bool watch_folder, std::uint32_t max_machines, const ReportData& data);

// Handler of the request `writeReport`: no reply without a report base or readable report data.
std::optional<json::Value> handle_write_report(std::string type, std::string prefix,
                                               json::Value data);

}  // namespace ostrel::operations

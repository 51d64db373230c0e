#pragma once
// The collection report, as plain text and as Markdown. Both end with one line feed.

#include <cstdint>
#include <string>

#include "operations/gathr_operations/report_data.h"

namespace ostrel::operations {

std::string build_text_report(const ReportData& data);
std::string build_markdown_report(const ReportData& data);

// "/internal/name", or "/name" for a file in the footage folder itself.
std::string report_path_text(const ReportFile& file);
// Whole KB below 1 MiB, else whole MB; halves round away from zero.
std::string report_size_text(std::uint64_t bytes);

}  // namespace ostrel::operations

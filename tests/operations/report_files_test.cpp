/*
 * Drives the writeReport request through the service with files in a temporary folder, and checks
 * both the reply and what then stands on disk. The given base yields the .md and .txt names, and
 * the base with one trailing _Report cut off yields the _RCF.txt name. The tests pin the order of
 * the writes, the handling of odd values, and the three outcomes: success, failure, or no reply at
 * all. Expected reports come from the shared fixtures, the control file text from a helper here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gathr_service.h"
#include "json/text_reader.h"
#include "json/value.h"
#include "json/writer.h"
#include "operations/gathr_operations/report_files.h"
#include "report_fixtures.h"
#include "support/links.h"
#include "support/temp_dir.h"
#ifdef _WIN32
#include "support/device_stand_ins.h"
#endif

namespace ostrel::test {
namespace {

namespace fs = std::filesystem;
using json::Object;
using json::Value;

// A parse failure is recorded and the test carries on, so a null value is returned instead of
// dereferencing a failed result.
Value report_data(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.ok());
  return v ? *v : Value();
}

// The whole expected control file: max_machines is the one value that varies between requests, and
// the rest must match to the byte, final newline included.
std::string rcf(const char* max_machines) {
  return std::string("After Effects 13.2v1 Render Control File\nmax_machines=") + max_machines +
         "\nnum_machines=0\ninit=0\nhtml_init=0\nhtml_name=\"\"\n";
}

TEST(WriteReport, AllFormatsAndControlFile) {
  TempDir dir;
  GathrService service;
  // Longer earlier contents are replaced completely.
  write_file(dir / "Proj_Report.txt", std::string(20000, 'x'));
  // A write that failed to cut the old tail would leave x characters behind. The Markdown file
  // starts out absent, so the same request also covers a new file.
  write_file(dir / "Proj_RCF.txt", std::string(20000, 'x'));

  const Value reply =
      service.ask("writeReport", Object{{"reportBase", (dir / "Proj_Report").string()},
                                        {"reportFormat", "all"},
                                        {"enableWatchFolderRender", true},
                                        {"maxMachines", 3},
                                        {"requestId", "w1"},
                                        {"reportData", report_data(kFullReportData)}});

  EXPECT_EQ(
      reply,
      Value(Object{
          {"prefix", "GATHR"}, {"requestId", "w1"}, {"success", true}, {"type", "writeReport"}}));
  EXPECT_EQ(read_file(dir / "Proj_Report.md"), kFullMarkdown);
  EXPECT_EQ(read_file(dir / "Proj_Report.txt"), kFullText);
  EXPECT_EQ(read_file(dir / "Proj_RCF.txt"), rcf("3"));
}

TEST(WriteReport, FilesPerFormat) {
  struct Case {
    const char* base;
    Value format;
    Value watch;
    std::vector<std::string> files;
  };
  // Format names are matched exactly: Markdown and TEXT select nothing, and neither the string
  // true nor the number 1 switches the control file on. Such requests still succeed, with no
  // files. The control file does not depend on the format, as the row without one shows. Expected
  // names are sorted because the lists are compared element by element.
  const Case cases[] = {
      {"Proj", "markdown", false, {"Proj.md"}},
      {"Proj", "text", true, {"Proj.txt", "Proj_RCF.txt"}},
      {"Proj_Report_Report",
       "all",
       true,
       {"Proj_Report_RCF.txt", "Proj_Report_Report.md", "Proj_Report_Report.txt"}},
      {"Proj_report", Value(), true, {"Proj_report_RCF.txt"}},
      {"Proj_Report", "Markdown", false, {}},
      {"Proj_Report", "TEXT", "true", {}},
      {"Proj_Report", 1, 1, {}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    GathrService service;
    Object data{{"reportBase", (dir / c.base).string()},
                {"enableWatchFolderRender", c.watch},
                {"reportData", report_data(kEmptyReportData)}};
    // A null in the table means the field is left out of the request, not sent as null.
    if (!c.format.is_null()) data.emplace("reportFormat", c.format);
    const Value reply = service.ask("writeReport", data);
    EXPECT_EQ(reply.find("success")->as_bool(), true) << c.base;
    EXPECT_EQ(names_in(dir.path()), c.files) << c.base << " " << json::to_string(c.format);
  }
}

// One suffix is cut at most, and only as a whole _Report at the end: a_Report_Report keeps its
// first one, while Report lacks the underscore and stays as it is.
TEST(WriteReport, RenderBase) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(C:\out\Proj_Report)", R"(C:\out\Proj)"},
      {R"(C:\out\Proj)", R"(C:\out\Proj)"},
      {"a_Report_Report", "a_Report"},
      {"_Report", ""},
      {"Report", "Report"},
  };
  for (const auto& [base, expect] : cases) EXPECT_EQ(operations::render_base(base), expect);
}

TEST(WriteReport, MaxMachines) {
  // Whole numbers from 0 to 4294967295, the largest unsigned 32-bit value, are taken over.
  // Negative, larger, fractional, text or absent values give 1. The number 2e0 equals 2 but is
  // written with an exponent, and it gives 1 as well.
  const std::pair<Value, const char*> cases[] = {
      {Value(), "1"},       {-5, "1"}, {2.5, "1"}, {report_data("2e0"), "1"},
      {"4", "1"},           {0, "0"},  {7, "7"},   {4294967295ull, "4294967295"},
      {4294967297ull, "1"},
  };
  TempDir dir;
  GathrService service;
  for (const auto& [given, expect] : cases) {
    Object data{{"reportBase", (dir / "m").string()},
                {"enableWatchFolderRender", true},
                {"reportData", report_data(kEmptyReportData)}};
    if (!given.is_null()) data.emplace("maxMachines", given);
    EXPECT_EQ(service.ask("writeReport", data).find("success")->as_bool(), true);
    EXPECT_EQ(read_file(dir / "m_RCF.txt"), rcf(expect)) << json::to_string(given);
  }
}

TEST(WriteReport, FirstFailedWriteStopsTheRest) {
  TempDir dir;
  GathrService service;
  fs::create_directory(dir / "Proj_Report.md");  // the Markdown report cannot be written
  const Value reply =
      service.ask("writeReport", Object{{"reportBase", (dir / "Proj_Report").string()},
                                        {"reportFormat", "all"},
                                        {"enableWatchFolderRender", true},
                                        {"reportData", report_data(kEmptyReportData)}});
  EXPECT_EQ(reply.find("success")->as_bool(), false);
  // The Markdown report comes first, so its failure keeps the text report and the control file
  // from being written; the folder that blocked it is still the sole entry.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Proj_Report.md"});
}

TEST(WriteReport, MissingFolderIsNotCreated) {
  TempDir dir;
  GathrService service;
  const Value reply =
      service.ask("writeReport", Object{{"reportBase", (dir / "no" / "R").string()},
                                        {"reportFormat", "text"},
                                        {"reportData", report_data(kEmptyReportData)}});
  EXPECT_EQ(reply.find("success")->as_bool(), false);
  EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST(WriteReport, LinksNamedLikeTheFilesAreReplacedNotWrittenThrough) {
  TempDir dir;
  write_file(dir / "theirs.txt", "someone else's");
  fs::create_directory(dir / "out");
  // One link to a file of someone else's, one that leads nowhere, one to a folder.
  fs::create_directory(dir / "folder");
  if (!file_link(dir / "theirs.txt", dir / "out" / "Proj_Report.md") ||
      !file_link(dir / "not-there.txt", dir / "out" / "Proj_Report.txt") ||
      !folder_link(dir / "folder", dir / "out" / "Proj_RCF.txt")) {
    GTEST_SKIP() << "this system makes no symbolic links";
  }
  GathrService service;

  const Value reply =
      service.ask("writeReport", Object{{"reportBase", (dir / "out" / "Proj_Report").string()},
                                        {"reportFormat", "all"},
                                        {"enableWatchFolderRender", true},
                                        {"reportData", report_data(kFullReportData)}});

  EXPECT_EQ(reply.find("success")->as_bool(), true);
  // Writing through the links would have changed the first target, created the second, or put
  // something into the third.
  EXPECT_EQ(read_file(dir / "theirs.txt"), "someone else's");
  EXPECT_FALSE(fs::exists(dir / "not-there.txt"));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
  for (const char* name : {"Proj_Report.md", "Proj_Report.txt", "Proj_RCF.txt"}) {
    EXPECT_FALSE(is_link(dir / "out" / name)) << name;
  }
  EXPECT_EQ(read_file(dir / "out" / "Proj_Report.md"), kFullMarkdown);
  EXPECT_EQ(read_file(dir / "out" / "Proj_Report.txt"), kFullText);
  EXPECT_EQ(read_file(dir / "out" / "Proj_RCF.txt"), rcf("1"));
  EXPECT_EQ(names_in(dir / "out"),
            (std::vector<std::string>{"Proj_RCF.txt", "Proj_Report.md", "Proj_Report.txt"}));
}

#ifdef _WIN32
// A base whose files Windows would take for a device, or for another name, writes nothing at all.
TEST(WriteReport, BasesNamingDevicesWriteNothing) {
  TempDir dir;
  fs::create_directories(dir / "devices");
  fs::create_directories(dir / "out");
  DeviceStandIns devices(dir / "devices");
  if (!devices.failure().empty()) GTEST_SKIP() << devices.failure();
  GathrService service;

  // The names vary letter case, a trailing space, an extension and the _Report suffix, since
  // Windows can still see a device in them. A colon would address a stream of the file Proj, and ?
  // and | are not allowed in Windows file names.
  for (const char* name : {"com1", "COM3 ", "lpt2.x", "LPT9.x_Report", "PRN", "aux", "nul",
                           "CONOUT$", "Proj:stream", "Proj?", "Proj|x"}) {
    const Value reply =
        service.ask("writeReport", Object{{"reportBase", (dir / "out").string() + "\\" + name},
                                          {"reportFormat", "all"},
                                          {"enableWatchFolderRender", true},
                                          {"reportData", report_data(kEmptyReportData)}});
    EXPECT_EQ(reply.find("success")->as_bool(), false) << name;
  }
  // Both checks are needed: data sent to a device would not show up in the folder, nor a file made
  // under an altered name among the device writes.
  EXPECT_EQ(devices.written(), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_empty(dir / "out"));
}
#endif

TEST(WriteReport, NoReplyWithoutBaseOrData) {
  TempDir dir;
  GathrService service;
  const Value good_base = (dir / "R").string();
  const Value data = report_data(kEmptyReportData);
  // An absent, empty or non-text base, or report data that is absent or a plain string, gets a
  // null answer, which differs from the success=false reply of a failed write.
  const std::pair<Value, Value> cases[] = {
      {Value(), data}, {"", data}, {5, data}, {good_base, Value()}, {good_base, "x"},
  };
  for (const auto& [base, report] : cases) {
    Object request{{"reportFormat", "all"}};
    if (!base.is_null()) request.emplace("reportBase", base);
    if (!report.is_null()) request.emplace("reportData", report);
    EXPECT_TRUE(service.ask("writeReport", request).is_null()) << json::to_string(Value(request));
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace ostrel::test

/*
 * Checks the report builders directly, without the service or any written files: JSON text is
 * parsed into report data, both reports are built from it and compared with the fixtures. Further
 * tests cover size rounding, sections that disappear when empty, and line breaks in comments.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/text_reader.h"
#include "operations/gathr_operations/report_data.h"
#include "operations/gathr_operations/reports.h"
#include "report_fixtures.h"

namespace ostrel::test {
namespace {

using operations::ReportData;

ReportData read(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.ok()) << text;
  auto data = json::from_value<ReportData>(*value);
  EXPECT_TRUE(data.ok()) << text;
  return data ? *data : ReportData{};
}

TEST(Reports, ByteForByte) {
  struct Case {
    const char* name;
    std::string_view data, text, markdown;
  };
  const Case cases[] = {
      {"full", kFullReportData, kFullText, kFullMarkdown},
      {"every list empty", kEmptyReportData, kEmptyText, kEmptyMarkdown},
  };
  for (const auto& c : cases) {
    const ReportData data = read(c.data);
    EXPECT_EQ(operations::build_text_report(data), c.text) << c.name;
    EXPECT_EQ(operations::build_markdown_report(data), c.markdown) << c.name;
  }
}

TEST(Reports, SizeTexts) {
  // Sizes round half up to whole units: 512 bytes are half a KB and give 1 KB. The unit is chosen
  // before rounding, so 1048575 bytes stay in KB and read 1024 KB. Nothing above MB is used, even
  // for 5 GB.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 KB"},       {511, "0 KB"},     {512, "1 KB"},     {1048575, "1024 KB"},
      {1048576, "1 MB"}, {1572863, "1 MB"}, {1572864, "2 MB"}, {5368709120, "5120 MB"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(operations::report_size_text(bytes), text) << bytes;
  }
}

TEST(Reports, OptionalSections) {
  ReportData data = read(kEmptyReportData);
  struct Case {
    std::optional<std::string> value;
    bool shown;
  };
  // An empty string counts as absent just like no value, but blanks are not trimmed, so two spaces
  // keep the section.
  const Case cases[] = {{std::nullopt, false}, {"", false}, {"  ", true}};
  for (const auto& c : cases) {
    data.comments = c.value;
    data.render_folder_path = c.value;
    const std::string text = operations::build_text_report(data);
    const std::string markdown = operations::build_markdown_report(data);
    EXPECT_EQ(text.find("COMMENTS") != std::string::npos, c.shown);
    EXPECT_EQ(text.find("RENDER FOLDER") != std::string::npos, c.shown);
    EXPECT_EQ(markdown.find("## Comments") != std::string::npos, c.shown);
    EXPECT_EQ(markdown.find("## Render Folder") != std::string::npos, c.shown);
    // Whichever section comes last, a dropped one must not leave a blank line at the end.
    EXPECT_FALSE(text.ends_with("\n\n"));
    EXPECT_FALSE(markdown.ends_with("\n\n"));
  }
}

TEST(Reports, CommentLineBreaks) {
  ReportData data = read(kEmptyReportData);
  data.comments = "one\r\ntwo\nthree";
  // Only the line feed turns into the break tag; a carriage return before it stays in place. The
  // text report keeps both characters.
  EXPECT_TRUE(
      operations::build_markdown_report(data).ends_with("## Comments\n\none\r<br>two<br>three\n"));
  EXPECT_TRUE(operations::build_text_report(data).ends_with(
      "COMMENTS\n----------------------------------------\none\r\ntwo\nthree\n"));
}

}  // namespace
}  // namespace ostrel::test

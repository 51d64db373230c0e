/*
 * Checks which JSON shapes are accepted as report data, and that the object and array forms
 * produce the same reports. The helpers assemble JSON as raw text, so that number spellings,
 * repeated keys and key order reach the parser exactly as written. Some tests send that text
 * through the service and judge the answer, while others convert it directly with
 * json::from_value.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gathr_service.h"
#include "json/text_reader.h"
#include "json/writer.h"
#include "operations/gathr_operations/report_data.h"
#include "operations/gathr_operations/reports.h"
#include "report_fixtures.h"
#include "support/temp_dir.h"

namespace ostrel::test {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// A valid report in object form, field by field as JSON texts.
Fields base_fields() {
  // Each value is already JSON text, so strings carry their own quotes. An empty text is free to
  // mean removal, as it is never a valid JSON value.
  return {{"date", R"("d")"},
          {"fileName", R"("f")"},
          {"rootFolderPath", R"("r")"},
          {"scope", R"("s")"},
          {"collectedCompositions", "[]"},
          {"numFiles", "0"},
          {"numProxies", "0"},
          {"sizeFiles", R"("0 KB")"},
          {"footageFolderPath", R"("F")"},
          {"collectedFiles", "[]"},
          {"renderers", R"({"advanced3D":false,"classic3D":false,"cinema4D":false})"},
          {"effectsUsed", "[]"},
          {"fontsUsed", "[]"}};
}

// The base object with one field replaced (or added), or removed when `value` is empty.
std::string object_with(const std::string& key, const std::string& value) {
  Fields fields = base_fields();
  bool found = false;
  for (auto& [k, v] : fields) {
    if (k == key) {
      v = value;
      found = true;
    }
  }
  // With an empty key and value nothing matches, so an empty pair is added here and skipped below.
  // That makes object_with("", "") return the base object unchanged.
  if (!found) fields.emplace_back(key, value);
  std::string out = "{";
  for (const auto& [k, v] : fields) {
    if (v.empty()) continue;
    // A size above 1 means a field already follows the opening brace. Testing the output instead
    // of the index keeps the commas right when the first field is removed.
    if (out.size() > 1) out += ",";
    out += "\"" + k + "\":" + v;
  }
  return out + "}";
}

// The required fields in positional order, without the two optional ones at the end.
constexpr const char* kElements13 =
    R"(["d","f","r","s",[],0,0,"0 KB","F",[],[false,false,false],[],[]])";

TEST(ReportData, AcceptedAndRejected) {
  struct Case {
    const char* name;
    std::string report;
    bool accepted;
  };
  const std::string thirteen = kElements13;
  // Cuts off the closing bracket and appends nulls: 13 elements plus two make 15, the one accepted
  // length, and three make 16.
  const std::string fifteen = thirteen.substr(0, thirteen.size() - 1) + ",null,null]";
  const std::string sixteen = thirteen.substr(0, thirteen.size() - 1) + ",null,null,null]";
  // Integer limits are tested on both sides: 4294967295 fits in 32 bits and 4294967296 does not.
  // Spelling matters too, so 2.0 and 2e0 are refused although both equal 2. Nested lists may mix
  // object and array elements, but one bad value deep inside rejects the whole report.
  const Case cases[] = {
      {"object form", object_with("", ""), true},
      {"array of 15", fifteen, true},
      {"array of 13", thirteen, false},
      {"array of 16", sixteen, false},
      {"u32 at its top", object_with("numFiles", "4294967295"), true},
      {"u32 above", object_with("numFiles", "4294967296"), false},
      {"u32 negative", object_with("numFiles", "-1"), false},
      {"u32 with fraction", object_with("numFiles", "2.0"), false},
      {"u32 with exponent", object_with("numFiles", "2e0"), false},
      {"u32 as text", object_with("numFiles", R"("2")"), false},
      {"u64 at its top",
       object_with("collectedFiles",
                   R"([{"name":"a","internalPath":"","size":18446744073709551615}])"),
       true},
      {"u64 negative", object_with("collectedFiles", R"([["a","",-1]])"), false},
      {"list null", object_with("collectedFiles", "null"), false},
      {"mixed element forms",
       object_with("collectedFiles", R"([["a","",1024],{"name":"b","internalPath":"x","size":1}])"),
       true},
      {"renderers as array", object_with("renderers", "[true,false,false]"), true},
      {"renderers short", object_with("renderers", "[true,false]"), false},
      {"renderers 0/1", object_with("renderers", "[1,0,0]"), false},
      {"number inside usedIn",
       object_with("effectsUsed", R"([{"matchName":"m","timesUsed":1,"usedIn":["a",2]}])"), false},
      {"mixed effects, display name absent and null",
       object_with("effectsUsed",
                   R"([{"matchName":"m","timesUsed":1,"usedIn":[]},["n",null,2,["x"]]])"),
       true},
      {"deep failure in a font",
       object_with("fontsUsed", R"([["A","A",false,1,[]],["B","B",false,-1,[]]])"), false},
      {"missing sizeFiles", object_with("sizeFiles", ""), false},
      {"extra key", object_with("extra", R"({"deep":[1,2]})"), true},
      {"capital Date beside date", object_with("Date", R"("x")"), true},
      {"comments null", object_with("comments", "null"), true},
      {"comments a number", object_with("comments", "5"), false},
      {"null", "null", false},
      {"a text", R"("report")", false},
  };
  TempDir dir;
  GathrService service;
  // Serialized as JSON to add the quotes and escape the backslashes of Windows paths.
  const std::string base = json::to_string(json::Value((dir / "r").string()));
  for (const auto& c : cases) {
    // All cases share one connection, so a rejected report must also leave it usable for the next
    // request.
    const std::string request = R"({"type":"writeReport","prefix":"GATHR","data":{"reportBase":)" +
                                base + R"(,"reportData":)" + c.report + "}}";
    const std::string answer = service.exchange(request);
    if (c.accepted) {
      EXPECT_EQ(answer, R"({"prefix":"GATHR","success":true,"type":"writeReport"})") << c.name;
    } else {
      // A rejected report gets no error reply: the request comes back byte for byte, the same as
      // when no handler answers.
      EXPECT_EQ(answer, request) << c.name;
    }
  }
  // Date in place of date leaves date missing.
  std::string renamed = object_with("", "");
  // The 6 counts the key with both quotes. Field names are case-sensitive, so "Date" is just an
  // unknown key and the required one is missing.
  renamed.replace(renamed.find("\"date\""), 6, "\"Date\"");
  auto value = json::parse(renamed);
  ASSERT_TRUE(value.ok());
  EXPECT_FALSE(json::from_value<operations::ReportData>(*value).ok());
}

TEST(ReportData, ObjectAndArrayFormsAgree) {
  const std::string object =
      object_with("renderers", R"({"advanced3D":true,"classic3D":false,"cinema4D":true})");
  // The renderer flags follow the order advanced3D, classic3D, cinema4D, and the mixed values
  // match the object above. The two closing nulls stand for the optional fields that the object
  // leaves out.
  const std::string array =
      R"(["d","f","r","s",[],0,0,"0 KB","F",[],[true,false,true],[],[],null,null])";
  auto a = json::from_value<operations::ReportData>(*json::parse(object));
  auto b = json::from_value<operations::ReportData>(*json::parse(array));
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(operations::build_text_report(*a), operations::build_text_report(*b));
  EXPECT_EQ(operations::build_markdown_report(*a), operations::build_markdown_report(*b));
  // One optional field is checked from each form: left out of the object here, and null in the
  // array below. Both must read as unset.
  EXPECT_FALSE(a->comments.has_value());
  EXPECT_FALSE(b->render_folder_path.has_value());
}

TEST(ReportData, RepeatedKeyKeepsTheLastValue) {
  TempDir dir;
  GathrService service;
  std::string report = object_with("", "");
  // The base already holds a scope of "s", so after both insertions the key appears three times,
  // as "first", "s" and "last". The second position is computed after the first insertion, which
  // keeps it just before the closing brace.
  report.insert(1, R"("scope":"first",)");
  report.insert(report.size() - 1, R"(,"scope":"last")");
  const std::string base = json::to_string(json::Value((dir / "r").string()));
  const std::string answer = service.exchange(
      R"({"type":"writeReport","prefix":"GATHR","data":{"reportFormat":"text","reportBase":)" +
      base + R"(,"reportData":)" + report + "}}");
  EXPECT_EQ(answer, R"({"prefix":"GATHR","success":true,"type":"writeReport"})");
  // The reply only reports success, so the written file has to show which value was kept. The
  // newline in the searched text makes sure the value ends there.
  EXPECT_NE(read_file(dir / "r.txt").find("Scope:       last\n"), std::string::npos);
}

}  // namespace
}  // namespace ostrel::test

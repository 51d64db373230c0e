#include "tools/support_hint.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel::tools {
namespace {

TEST(SupportHint, DecoratesErrorTexts) {
  const std::string hint = " If this keeps happening, please contact support.";
  struct Case {
    std::string text;
    std::string expected;  // before the hint
  };
  const Case cases[] = {
      {"Unknown error", "Unknown error."},
      {"", "."},
      {"Done!  \r\n\t", "Done!"},
      {"Really?", "Really?"},
      {"Ends in a colon:", "Ends in a colon:."},
      {"Already.\n\n", "Already."},
      // Non-ASCII white space goes too; the case, leading blanks and inner breaks stay.
      {"  Line one\nLINE two\u00a0\u2003\u3000\u2029", "  Line one\nLINE two."},
      {" \n\u0085", "."},
      // A trailing non-ASCII letter is no full stop.
      {"Fehler \u00e4", "Fehler \u00e4."},
      // A stray byte is kept as it is.
      {"bad \xff", "bad \xff."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(with_support_hint(c.text), c.expected + hint) << c.text;
  }
}

}  // namespace
}  // namespace ostrel::tools

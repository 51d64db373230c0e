// The bytes a second start hands to the running instance.

#include <gtest/gtest.h>

#include "platform/single_instance.h"

using ostrel::platform::decode_handover;
using ostrel::platform::encode_handover;
using ostrel::platform::Handover;

namespace {

TEST(HandoverTest, RoundTripsFolderAndArguments) {
  // The cases mix in what a delimited format could lose: no arguments, an empty argument between
  // others, spaces, a tab and non-ASCII text.
  const Handover cases[] = {
      {{}, ""},
      {{"C:\\Program Files\\Ostrel\\ostrel.exe"}, "C:\\Users\\me"},
      {{"prog", "--autostart", "", "é x", "tab\there"}, "/two dir"},
      {{}, "quit"},  // a folder of that name is no quit request
      {{}, "", true},
  };
  for (const Handover& h : cases) {
    auto back = decode_handover(encode_handover(h));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, h);
  }
}

TEST(HandoverTest, AQuitRequestIsTheFourBytesQuit) {
  // The quit flag wins: arguments and folder are dropped, so a quit request survives a round trip
  // unchanged only when both are empty.
  EXPECT_EQ(encode_handover({{"ignored"}, "/ignored", true}), "quit");
  auto quit = decode_handover("quit");
  ASSERT_TRUE(quit.ok()) << quit.error();
  EXPECT_TRUE(quit->quit);
}

TEST(HandoverTest, TruncatedOrOversizedBytesAreRefused) {
  EXPECT_FALSE(decode_handover("").ok());
  // The explicit length keeps the embedded zero byte: 4 bytes of folder, the zero, then 4 of
  // "prog".
  EXPECT_FALSE(decode_handover(std::string("/cwd\0prog", 9)).ok());  // last field unended
  // One byte over the limit and properly ended, so size is the reason expected.
  std::string huge(ostrel::platform::kMaxHandoverBytes + 1, 'a');
  huge.back() = '\0';
  auto refused = decode_handover(huge);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "hand-over too large");
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "platform/file_names.h"

namespace ostrel::platform {
namespace {

TEST(WindowsNames, DevicesEndingsAndCharacters) {
  struct Case {
    std::string name;
    bool usable;
  };
  const Case cases[] = {
      // Device names in any case, alone, with an extension, or with dots and spaces before it.
      {"CON", false},
      {"prn", false},
      {"Aux.md", false},
      {"NUL", false},
      {"nul.txt", false},
      {"COM1", false},
      {"COM1.ttf", false},
      {"com1.txt", false},
      {"COM1 .txt", false},
      {"COM1..txt", false},
      {"com9.tar.gz", false},
      {"COM0", false},
      {"LPT1", false},
      {"lpt5.otf", false},
      {"LPT0.x", false},
      {"COM\xC2\xB9", false},      // superscript one
      {"lpt\xC2\xB2.txt", false},  // superscript two
      {"Com\xC2\xB3.ttf", false},  // superscript three
      {"CONIN$", false},
      {"conout$.txt", false},
      // Endings that Windows drops.
      {"COM1 ", false},
      {"COM1.", false},
      {"name.", false},
      {"name ", false},
      {".", false},
      {"..", false},
      {"", false},
      // Characters no name may hold.
      {"a<b", false},
      {"a>b", false},
      {"a:b", false},
      {"a\"b", false},
      {"a|b", false},
      {"a?b", false},
      {"a*b", false},
      {"a/b", false},
      {"a\\b", false},
      {"tab\there", false},
      {std::string("nul\0byte", 8), false},
      {"\x1F", false},
      // Names that only look like devices, and ordinary ones.
      {"COM10", true},
      {"COM", true},
      {"LPT", true},
      {"AUX1", true},
      {"CONSOLE.txt", true},
      {"xCOM1", true},
      {"COM1x.ttf", true},
      {"COM\xC2\xB9\xC2\xB9", true},
      {"COM\xE2\x81\xB4", true},  // superscript four is no digit to Windows
      {".hidden", true},
      {"a.b.c", true},
      {" leading space", true},
      {"Font Name.otf", true},
      {"\xC3\xA9t\xC3\xA9.txt", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!windows_name_fault(c.name).has_value(), c.usable) << c.name;
  }
}

TEST(WindowsNames, SayWhyQuotingTheName) {
  EXPECT_EQ(windows_name_fault("com1.txt"), "\"com1.txt\" names a device on Windows");
  EXPECT_EQ(windows_name_fault("a?b"),
            "\"a?b\" holds a character that Windows does not allow in names");
  EXPECT_EQ(windows_name_fault("name."), "\"name.\" ends in a dot or a space, which Windows drops");
}

TEST(FileNames, TheRunningSystemsRules) {
#ifdef _WIN32
  for (const char* name : {"COM1.ttf", "a:b", "x.", "a/b", ""}) {
    EXPECT_EQ(file_name_fault(name), windows_name_fault(name)) << name;
  }
#else
  // Every byte but "/" and NUL makes a name here.
  for (const char* name : {"COM1.ttf", "NUL", "a:b?*", "x.", "back\\slash", "tab\there"}) {
    EXPECT_FALSE(file_name_fault(name).has_value()) << name;
  }
  for (const std::string& name : {std::string(""), std::string("."), std::string(".."),
                                  std::string("a/b"), std::string("a\0b", 3)}) {
    EXPECT_TRUE(file_name_fault(name).has_value()) << name;
  }
#endif
  EXPECT_FALSE(file_name_fault("plain.ttf").has_value());
}

}  // namespace
}  // namespace ostrel::platform

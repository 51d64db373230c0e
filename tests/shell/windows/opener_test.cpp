// The URL opener hands only web, mail and telephone addresses to the shell; anything else could
// start a program or open a file.

#include <gtest/gtest.h>

#include "shell/app_state.h"

namespace {

TEST(OpenerTest, OnlyTheAllowedSchemesReachTheShell) {
  for (const char* url :
       {"file:///C:/windows/system32/notepad.exe", "C:\\windows\\system32\\notepad.exe",
        "\\\\server\\share\\setup.exe", "notepad", "ftp://example.com/", "javascript:alert(1)",
        "ms-settings:", "shell:startup", ""}) {
    SCOPED_TRACE(url);
    auto opened = ostrel::shell::backend_open_url(url);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), std::string("Not allowed to open url ") + url);
  }
}

}  // namespace

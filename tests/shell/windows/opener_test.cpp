// The URL opener hands only web, mail and telephone addresses to the shell; anything else could
// start a program or open a file.

#include <gtest/gtest.h>

#include "shell/app_state.h"
#include "support/os_error_text.h"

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

// ShellExecuteW tells its failure by what it returns, which is said in the system's words; its
// thread's last error is unrelated (Wine leaves "file not found" there). A fresh Wine prefix has no
// handler for telephone addresses.
TEST(OpenerTest, AFailedOpenSaysWhyInTheSystemsWords) {
  constexpr int kNoAssociation = 1155;  // ERROR_NO_ASSOCIATION
  auto opened = ostrel::shell::backend_open_url("tel:+15550100");
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), ostrel::test::os_error_text(kNoAssociation));
}

}  // namespace

#pragma once
// What a start that ends without running tells its user. A program started from a menu, a
// shortcut or at login has nobody reading its standard error, so the text also shows in a box.

#include <string>

namespace ostrel::shell {

// Writes `text` to standard error, then shows it in a message box captioned `caption` and returns
// once that is closed: always on Windows; elsewhere when standard error is no terminal and a
// display can be opened.
void tell_start_failure(const std::string& caption, const std::string& text);

}  // namespace ostrel::shell

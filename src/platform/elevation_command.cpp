/*
 * Builds the text of a PowerShell command that starts a program elevated, without running it. The
 * executable, the switch and each path go through powershell_quote, so PowerShell reads them as
 * literal strings.
 */
#include <string>
#include <string_view>
#include <vector>

#include "platform/elevation.h"

namespace ostrel::platform {

std::string powershell_quote(std::string_view text) {
  // U+2018, U+2019, U+201A and U+201B in UTF-8.
  static constexpr std::string_view typographic[] = {"\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9A",
                                                     "\xE2\x80\x9B"};
  std::string out = "'";
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\'') {
      out += "''";
      ++i;
      continue;
    }
    bool quote = false;
    for (const auto q : typographic) {
      // Compares all three bytes of a quote; near the end substr returns fewer, which cannot
      // match.
      if (text.substr(i, q.size()) == q) {
        out += q;
        out += q;
        i += q.size();
        quote = true;
        break;
      }
    }
    if (!quote) out += text[i++];
  }
  out += "'";
  return out;
}

std::string elevation_command_text(std::string_view executable, std::string_view switch_name,
                                   const std::vector<std::string>& paths) {
  std::string arguments = powershell_quote(switch_name);
  for (const auto& p : paths) {
    // Double quotes inside keep a path with blanks one argument for the elevated instance.
    arguments += ",";
    arguments += powershell_quote("\"" + p + "\"");
  }
  // -PassThru yields the process object whose exit code becomes the command's own, and
  // -ErrorAction Stop keeps a failed start from reaching the exit statement.
  return "$p = Start-Process -FilePath " + powershell_quote(executable) + " -ArgumentList " +
         arguments +
         " -Verb RunAs -Wait -PassThru -WindowStyle Hidden -ErrorAction Stop; exit $p.ExitCode";
}

}  // namespace ostrel::platform

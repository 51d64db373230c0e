#pragma once
// Whether a text can be the name of one file or folder. Windows turns some names into devices
// (a file "COM1.txt" is the serial port) and silently drops a trailing dot or space, so a name
// that looks harmless may write somewhere else entirely.

#include <optional>
#include <string>
#include <string_view>

namespace ostrel::platform {

// Why Windows cannot take the UTF-8 text `name` as the name of one file or folder, as a sentence
// that quotes the name; none when it can. Refused: the device names (CON, PRN, AUX, NUL, COM0-9,
// LPT0-9 with the superscript digits 1-3 as well, CONIN$, CONOUT$, in any letter case) as the
// part before the first dot once trailing dots and spaces are dropped from it; a name ending in a
// dot or a space; the characters <>:"/\|?* and control characters. Pure text rules, so they are
// the same on every build.
std::optional<std::string> windows_name_fault(std::string_view name);

// The same for the system this program runs on: the rules above on Windows; on POSIX only what
// no name can be (empty, "." or "..", a "/" or a NUL).
std::optional<std::string> file_name_fault(std::string_view name);

}  // namespace ostrel::platform

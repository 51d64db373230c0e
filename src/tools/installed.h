#pragma once
// What is installed of one tool, and its removal. A tool is found on disk by its cached name:
// a CEP extension folder (its manifest gives the version) or a .aex plug-in file (its version
// resource does). Every call reads the cache, the environment and the disk anew.

#include <optional>
#include <string>
#include <string_view>

#include "account/context.h"
#include "base/result.h"

namespace ostrel::tools {

// The bundle id a tool's manifest must carry: the built-in prefix and the name, lower-cased,
// with every blank made a "-".
std::string expected_bundle_id(std::string_view name);

// The version a CEP manifest text gives when its bundle id is `bundle_id`, or none. The text is
// searched line by line for the two attributes, not parsed as XML.
std::optional<std::string> manifest_version(std::string_view text, std::string_view bundle_id);

// The installed version (possibly empty), or none for anything that is not a readable
// installation of this tool. Never fails. What a killed installation or uninstallation left of
// the tool's folders is put right first (settle_folder), unless an installation of the tool is
// running.
std::optional<std::string> check_tool_installed(const account::Context& context,
                                                std::string_view prefix);

// Removes the CEP folder when there is one, otherwise the .aex file (elevated) or a folder of that
// name, after putting right what a killed installation left. A folder goes whole or not at all
// (remove_folder): one that cannot step aside stays as it was. While an installation of the tool
// runs, it waits until that has ended, and then removes what is there (the tool's lock of
// installation_locks()). The error is the undecorated text.
Result<void, std::string> uninstall_tool(const account::Context& context, std::string_view prefix);

// uninstall_tool for the page: a failure is written to standard error as it is and returned with
// the support hint.
Result<void, std::string> uninstall_tool_command(const account::Context& context,
                                                 std::string_view prefix);

}  // namespace ostrel::tools

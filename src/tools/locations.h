#pragma once
// Where tools are placed: CEP extensions under the user's application data, plug-ins under the
// programs folder. Formed from the environment at every call; nothing is checked or created.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace ostrel::tools {

// %APPDATA%\Adobe\CEP\extensions\<name>. A name the system cannot give a folder (a device name
// on Windows) is an error.
Result<std::filesystem::path> cep_extension_folder(std::string_view name);
// %PROGRAMFILES%\Adobe\Common\Plug-ins\7.0\MediaCore\Ostrel, or none.
std::optional<std::filesystem::path> plugin_folder();
// The plug-in folder joined with `file_name`, which must be a name the system can give a file.
Result<std::filesystem::path> require_plugin_folder(std::string_view file_name);

}  // namespace ostrel::tools

#pragma once
// Installing a tool from the maker's server: download its Windows installation file into a
// private folder of its own in the temporary folder, then unpack a CEP extension (.zxp), copy a
// plug-in file elevated (.aex), or copy the plug-in bundle out of a .zip into the plug-in folder.

#include <string>
#include <string_view>

#include "account/context.h"
#include "base/result.h"
#include "tools/keyed_lock.h"

namespace ostrel::tools {

// The whole pipeline for the tool with `prefix`. Fails with the first failure's text, undecorated.
// The download streams to disk, held to a size limit, and its folder goes when the pipeline ends,
// whatever the outcome; an installed extension or bundle is replaced only once its successor is
// complete, so a failure leaves the working one as it was.
Result<void> install_from_server(const account::Context& context, std::string_view prefix);

// The page's command: on failure prints "install_from_server failed: <text>" on standard error
// and gives the text decorated for the user.
Result<void> install_from_server_command(const account::Context& context, std::string_view prefix);

// The process-wide lock of installations, keyed by the tool, so that two installations that
// would write the same files run one after the other.
KeyedLock& installation_locks();
// The key under which an installation holds the places of the tool named `name`.
std::string tool_lock_key(std::string_view name);

}  // namespace ostrel::tools

#pragma once
// The bodies of the commands that talk to the maker's server or read the cached tool list, bound
// to the running application: its data folder, its stored identity and the server's address.
// Start-up adds them to the dispatcher's bodies; tests pass a local server's address instead of
// the built-in one and run everything else as it is.

#include <string>

#include "account/context.h"
#include "app/app_handle.h"
#include "app/dispatcher.h"

namespace ostrel::app {

// The maker's API server, fixed when the program is built.
std::string built_in_api_base_url();

// What the server calls need from `app`: the data folder and the stored identity's token.
account::Context server_context(const AppHandle& app,
                                std::string api_base_url = built_in_api_base_url());

// Fills in send_otp, verify_otp, check_server_health, submit_loyalty, get_tools, get_releases,
// get_local_tool_by_prefix, install_from_server, check_tool_installed and uninstall_tool.
void add_server_bodies(Bodies& bodies, std::string api_base_url = built_in_api_base_url());

}  // namespace ostrel::app

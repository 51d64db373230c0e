#pragma once
// Where downloads go: each into a private folder of its own in the user's temporary folder, so
// that no name a server chose and nothing another user planted there decides what is written.

#include <chrono>

#include "base/result.h"
#include "platform/private_folder.h"

namespace ostrel::platform {

// A fresh private folder in the temporary folder, removed with its content when it goes.
Result<PrivateFolder> new_download_folder();

// Removes the download folders that earlier runs left behind (killed halfway, or kept for a
// setup program), with whatever partial or empty downloads they hold. Folders of downloads under
// way stay. One that cannot go yet (its setup program, which started this process, has not ended)
// is tried again for up to `patience`; blocks meanwhile.
void remove_abandoned_download_folders(std::chrono::milliseconds patience = {});

}  // namespace ostrel::platform

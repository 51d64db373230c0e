#pragma once
// Where downloads go: each into a private folder of its own in the user's temporary folder, so
// that no name a server chose and nothing another user planted there decides what is written.

#include "base/result.h"
#include "platform/private_folder.h"

namespace ostrel::platform {

// A fresh private folder in the temporary folder, removed with its content when it goes.
Result<PrivateFolder> new_download_folder();

// Removes the download folders that earlier runs left behind (killed halfway, or kept for a
// setup program that has ended), with whatever partial or empty downloads they hold. Folders of
// downloads under way stay.
void remove_abandoned_download_folders();

}  // namespace ostrel::platform

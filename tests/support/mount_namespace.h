#pragma once
// POSIX only: running a piece of a test where it may mount, so that it can give a folder another
// name by a bind mount without touching the machine's own mounts.

#include <filesystem>
#include <functional>

namespace ostrel::test {

// What in_mount_namespace gives when this system grants no mount namespace (no user namespaces,
// no privilege); tests then skip.
inline constexpr int kNoMountNamespace = -1;

// Runs `body` in a child process with a mount namespace of its own (and a user namespace, where
// that is needed to mount) and gives its result, 0 to 125; kNoMountNamespace when there is none,
// 127 when the child died.
// The child's mounts end with it. `body` runs in a copy of this process: it must not rely on the
// parent's other threads.
int in_mount_namespace(const std::function<int()>& body);

// Mounts the folder `from` at `to` as well (a bind mount); false on failure.
bool bind_mount(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace ostrel::test

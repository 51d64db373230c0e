#pragma once
// The other frames of an image sequence, found beside one of its frames.

#include <filesystem>
#include <vector>

namespace ostrel::operations {

// Regular files in the folder of `frame` whose extension matches its extension (case-insensitively)
// and whose stem is the frame's stem with its trailing digits replaced by digits of any count.
// In the order the folder listing gives; `frame` itself is left out.
std::vector<std::filesystem::path> find_sequence_siblings(const std::filesystem::path& frame);

}  // namespace ostrel::operations

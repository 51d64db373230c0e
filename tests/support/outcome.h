#pragma once

#include <string>

#include "base/result.h"

namespace ostrel::test {

// "ok", or the error: a failed comparison then shows why the call failed.
inline std::string outcome(const Result<void>& r) { return r ? "ok" : r.error(); }

}  // namespace ostrel::test

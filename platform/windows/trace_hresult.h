// The trace's line for a failed Windows call: what failed, and its HRESULT in hex as Windows
// documents them.
#pragma once

#include <windows.h>

#include "platform/trace.h"

namespace platform::windows {

inline void traceFailure(const char* what, HRESULT hr) {
  trace("%s failed: HRESULT 0x%08lx", what, static_cast<unsigned long>(hr));
}

}  // namespace platform::windows

// An opt-in trace of how a run went, for a person finding out why it ended as it did. It is
// off unless the process turns it on; it never carries the position, which goes to standard
// output only.
#pragma once

#include "printf_format.h"

namespace platform {

// Turns the trace on; lines go to `fd`, which the trace keeps for itself.
void startTrace(int fd);

// Whether the trace is on.
bool tracing();

// Writes one line to the trace when it is on, with the time since the trace started.
void trace(const char* format, ...) PEMBERIX_PRINTF_FORMAT(1, 2);

}  // namespace platform

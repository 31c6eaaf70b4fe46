// The record the stand-ins for CoreLocation and libdispatch keep of what the tool asks of them,
// for the tests to read: the file named in PEMBERIX_TEST_CORELOCATION_RECORD, one line per event,
// "SECONDS THREAD TEXT", where SECONDS is CLOCK_MONOTONIC's time and THREAD is "main" for the
// process's main thread or "thread:TID" for any other.
#pragma once

namespace stand_in {

// Appends one line; from any thread, also while the process exits. Nothing without the variable.
void record(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace stand_in

// The process's standard descriptors, made safe before anything else runs.
#pragma once

#include <string_view>

// Where the tool may write once its standard descriptors are safe.
struct StandardStreams {
  // The caller's standard output, for the result line; -1 when the caller left descriptor 1
  // closed, so that the line never goes into a descriptor the tool itself opened there.
  int output = -1;
  // A private descriptor for the caller's standard error, for the trace; -1 without one.
  int trace = -1;
};

// Ignores SIGPIPE (where there is one), so that a reader that has gone turns a write into an
// error rather than the process's death; opens the null device (/dev/null, or NUL on Windows) on
// whichever of descriptors 0 to 2 is closed, so that nothing the tool opens later takes their
// place; then points standard error at it, so that nothing the tool starts or links can write to
// the caller's. With `keepStandardError`, the trace descriptor is a private copy of the caller's
// standard error.
StandardStreams isolateStandardStreams(bool keepStandardError);

// Writes `data` to descriptor `fd` as it is, byte for byte, in one write where the system allows,
// completing it across partial writes; a failure is given up on, as there is nobody left to tell.
void writeAll(int fd, std::string_view data);

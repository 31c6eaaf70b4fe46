// The process's standard descriptors, made safe before anything else runs.
#pragma once

// Where the tool may write once its standard descriptors are safe.
struct StandardStreams {
  // The caller's standard output, for the result line; -1 when the caller left descriptor 1
  // closed, so that the line never goes into a descriptor the tool itself opened there.
  int output = -1;
  // A private descriptor for the caller's standard error, for the trace; -1 without one.
  int trace = -1;
};

// Ignores SIGPIPE, so that a reader that has gone turns a write into an error rather than the
// process's death; opens /dev/null on whichever of descriptors 0 to 2 is closed, so that
// nothing the tool opens later takes their place; then points standard error at /dev/null, so
// that nothing the tool starts or links can write to the caller's. With `keepStandardError`,
// the trace descriptor is a private copy of the caller's standard error.
StandardStreams isolateStandardStreams(bool keepStandardError);

// The process's standard descriptors, made safe before anything else runs.
#pragma once

#include <string_view>

// Opens the null device (/dev/null, or NUL on Windows) on whichever of descriptors 0 to 2 is
// closed, so that nothing the tool opens later takes their place, then points standard error at
// it, so that nothing the tool starts or links can write to the caller's. With
// `keepStandardError`, returns a private descriptor for the caller's standard error (for the
// trace); otherwise, or on failure, -1.
int isolateStandardStreams(bool keepStandardError);

// Writes `data` to standard output as it is, in one write where the system allows, completing it
// across partial writes; a failure is given up on, as there is nobody left to tell.
void writeStandardOutput(std::string_view data);

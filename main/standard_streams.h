// The process's standard descriptors, made safe before anything else runs.
#pragma once

// Opens /dev/null on whichever of descriptors 0 to 2 is closed, so that nothing the tool opens
// later takes their place, then points standard error at /dev/null, so that nothing the tool
// starts or links can write to the caller's. With `keepStandardError`, returns a private
// descriptor for the caller's standard error (for the trace); otherwise, or on failure, -1.
int isolateStandardStreams(bool keepStandardError);

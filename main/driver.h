// The driver: the wait limit, the services check, the Reader and the wait.
#pragma once

#include <span>

#include "main/result.h"
#include "platform/location_service.h"

// The wait limit in seconds from the whole argument list (program path
// included): 55 without a usable "--timeout" value, otherwise clamped to 1…600.
double readTimeoutSeconds(std::span<const char* const> args);

// Runs the tool to its one result. With the tool's own `emit` it never returns.
void runLocate(platform::Platform& platform, std::span<const char* const> args, const Emit& emit);

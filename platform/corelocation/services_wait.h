// The wait for the services check on macOS: CoreLocation answers it on another thread, and the
// main thread keeps its run loop turning until the answer is in or the deadline passes. Plain
// C++ over the seam, so that it is tested where CoreLocation is not.
#pragma once

#include <functional>
#include <optional>

#include "platform/location_service.h"

namespace platform {

// Turns `loop`'s event loop in slices of at most a quarter of a second, none ending past
// `deadline`, until `answer` holds whether location services are on. `unanswered` when the
// deadline comes first, `failed` when the loop breaks. An answer that is in is taken even if
// the deadline has passed meanwhile.
ServicesCheck awaitServicesAnswer(Platform& loop, Instant deadline,
                                  const std::function<std::optional<bool>()>& answer);

}  // namespace platform

#include "platform/corelocation/services_wait.h"

#include <algorithm>
#include <chrono>

namespace platform {

ServicesCheck awaitServicesAnswer(Platform& loop, Instant deadline,
                                  const std::function<std::optional<bool>()>& answer) {
  for (;;) {
    if (const std::optional<bool> enabled = answer())
      return *enabled ? ServicesCheck::on : ServicesCheck::off;
    const Instant now = loop.now();
    if (now >= deadline) return ServicesCheck::unanswered;
    if (!loop.runUntil(std::min(now + kSlice, deadline))) return ServicesCheck::failed;
  }
}

}  // namespace platform

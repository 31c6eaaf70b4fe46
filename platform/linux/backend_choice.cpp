#include "platform/linux/backend_choice.h"

#include <string_view>

namespace platform {

bool usePortal(bool flatpakInfoExists, const char* gtkUsePortal) {
  return flatpakInfoExists || (gtkUsePortal != nullptr && std::string_view(gtkUsePortal) == "1");
}

}  // namespace platform

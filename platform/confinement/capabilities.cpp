#include "platform/confinement/capabilities.h"

#include <cerrno>
#include <cstring>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/trace.h"

namespace platform {
namespace {

// The capability sets of version 3, two words each; the C library declares neither call.
struct CapabilitySets {
  __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

bool hasEffective(const CapabilitySets& sets, int capability) {
  return (sets.data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

bool none(const CapabilitySets& sets) {
  for (const __user_cap_data_struct& set : sets.data)
    if (set.effective != 0 || set.permitted != 0 || set.inheritable != 0) return false;
  return true;
}

}  // namespace

Capabilities dropCapabilities() {
  Capabilities capabilities;
  CapabilitySets sets;
  if (syscall(SYS_capget, &sets.header, sets.data) != 0) {
    trace("the capabilities could not be read: %s", std::strerror(errno));
    return capabilities;
  }
  // Any user's process: nothing to drop, and no ambient capability either, as an ambient one
  // must be both permitted and inheritable. Its bounding set is out of its reach.
  if (none(sets)) {
    capabilities.cleared = true;
    return capabilities;
  }
  // The bounding set limits what any later execution could gain; dropping from it needs
  // CAP_SETPCAP, so it goes first. The kernel knows capabilities up to one that it answers
  // EINVAL for, whichever version it is.
  if (hasEffective(sets, CAP_SETPCAP)) {
    int capability = 0;
    while (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) == 0) ++capability;
    capabilities.boundingCleared = errno == EINVAL;
    if (!capabilities.boundingCleared)
      trace("the bounding set could not be emptied: %s", std::strerror(errno));
  }
  // Since Linux 4.3; an older kernel has no ambient set to clear.
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
    trace("the ambient capabilities could not be cleared: %s", std::strerror(errno));
  CapabilitySets empty;
  capabilities.cleared = syscall(SYS_capset, &empty.header, empty.data) == 0;
  if (!capabilities.cleared)
    trace("the capabilities could not be dropped: %s", std::strerror(errno));
  return capabilities;
}

}  // namespace platform

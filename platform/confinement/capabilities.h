// The capabilities layer of the tool's confinement: a process run as root (a careless sudo, a
// test) keeps none of root's powers, so that it is as confined as anyone's.
#pragma once

namespace platform {

// What became of the process's capabilities.
struct Capabilities {
  bool cleared = false;          // effective, permitted and inheritable sets empty, ambient too
  bool boundingCleared = false;  // the bounding set emptied as well, which needs CAP_SETPCAP
};

// Gives up every capability for good: the bounding set while CAP_SETPCAP still allows it, the
// ambient set, then the effective, permitted and inheritable sets. A process that has none (any
// user's) loses nothing; a set that cannot be changed is traced and left.
Capabilities dropCapabilities();

}  // namespace platform

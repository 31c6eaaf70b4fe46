// The tool built without its confinement, for the benchmark alone, which measures what confining
// costs a run against this build (PEMBERIX_CONFINEMENT=OFF). Nothing ships it.
#include "platform/confinement/confinement.h"
#include "platform/trace.h"

namespace platform {

Confinement confine() {
  trace("not confined: a build without the confinement, for the benchmark's comparison");
  return Confinement{};
}

}  // namespace platform

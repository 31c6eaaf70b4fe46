#include "platform/confinement/file_system_lock.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <linux/landlock.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/trace.h"

// Rights that kernels gained after the oldest headers the tool builds with (Linux 6.1's); the
// values are the kernel's ABI and never change.
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_FS_IOCTL_DEV
#define LANDLOCK_ACCESS_FS_IOCTL_DEV (1ULL << 15)
#endif
#ifndef LANDLOCK_ACCESS_NET_BIND_TCP
#define LANDLOCK_ACCESS_NET_BIND_TCP (1ULL << 0)
#define LANDLOCK_ACCESS_NET_CONNECT_TCP (1ULL << 1)
#endif
#ifndef LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET
#define LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET (1ULL << 0)
#define LANDLOCK_SCOPE_SIGNAL (1ULL << 1)
#endif

namespace platform {
namespace {

// struct landlock_ruleset_attr as of ABI 6, which older headers declare without the network
// and scope fields. An older kernel takes the longer struct as long as the fields it does not
// know are zero.
struct RulesetAttributes {
  std::uint64_t handledAccessFs;
  std::uint64_t handledAccessNet;
  std::uint64_t scoped;
};

// Every file system right the kernel's ABI `abi` knows.
std::uint64_t fileSystemRights(int abi) {
  // ABI 1: from executing a file to making a symbolic link, bits 0 to 12.
  std::uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;
  if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
  if (abi >= 5) rights |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
  return rights;
}

// The ruleset's descriptor, closed when the scope ends.
class Ruleset {
 public:
  explicit Ruleset(int fd) : fd(fd) {}
  Ruleset(const Ruleset&) = delete;
  Ruleset& operator=(const Ruleset&) = delete;
  ~Ruleset() {
    if (fd >= 0) close(fd);
  }
  const int fd;
};

}  // namespace

FileSystemLock lockFileSystem() {
  const long abi =
      syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 0) {
    // ENOSYS: a kernel before 5.13, or an emulator; EOPNOTSUPP: Landlock is off at boot.
    trace("Landlock is not available: %s", std::strerror(errno));
    return FileSystemLock{};
  }
  FileSystemLock lock{.abi = static_cast<int>(abi)};
  const bool tcp = abi >= 4;
  // Scoped, the process can signal no process and reach no abstract UNIX socket outside its own
  // Landlock domain; the connection it has stays its own.
  const bool scoped = abi >= 6;
  const RulesetAttributes attributes{
      .handledAccessFs = fileSystemRights(lock.abi),
      .handledAccessNet = tcp ? LANDLOCK_ACCESS_NET_BIND_TCP | LANDLOCK_ACCESS_NET_CONNECT_TCP : 0,
      .scoped = scoped ? LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET | LANDLOCK_SCOPE_SIGNAL : 0};
  // Every right handled and no rule added: none is granted beneath any path.
  const Ruleset ruleset(
      static_cast<int>(syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0)));
  if (ruleset.fd < 0) {
    trace("the Landlock ruleset could not be made: %s", std::strerror(errno));
    return lock;
  }
  if (syscall(SYS_landlock_restrict_self, ruleset.fd, 0) != 0) {
    trace("the kernel refused the Landlock ruleset: %s", std::strerror(errno));
    return lock;
  }
  lock.applied = true;
  lock.tcpDenied = tcp;
  lock.scoped = scoped;
  return lock;
}

}  // namespace platform

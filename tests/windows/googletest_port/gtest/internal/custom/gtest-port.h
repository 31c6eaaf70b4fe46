// GoogleTest's own hook for adapting it to a platform, taking the place of the empty one in its
// sources when it is built for Windows with GCC's win32 thread model. GoogleTest 1.12 builds its
// class for holding back the threads it starts on std::mutex and std::condition_variable, which
// that model lacks; everything else it needs there it builds on Windows' own primitives. This
// gives it that one class, on an atomic flag, and keeps it from including <cxxabi.h>.
#ifndef GOOGLETEST_INCLUDE_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_
#define GOOGLETEST_INCLUDE_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_

#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

// GCC's <cxxabi.h>, which GoogleTest includes to demangle type names, makes `abi` an alias of
// its own namespace, where the Windows backend declares the Windows Runtime's interfaces; the
// backend's tests include both. Type names in messages stay mangled.
#define GTEST_HAS_CXXABI_H_ 0

// As <windows.h> declares it, which this header does not include for every test.
extern "C" __declspec(dllimport) void __stdcall Sleep(unsigned long milliseconds);

namespace testing::internal {

class Notification {
 public:
  Notification() = default;
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Notify() { notified_.store(true); }
  void WaitForNotification() {
    while (!notified_.load()) Sleep(1);
  }

 private:
  std::atomic<bool> notified_{false};
};

}  // namespace testing::internal

#endif  // GOOGLETEST_INCLUDE_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_

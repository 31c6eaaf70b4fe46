// How answers that arrive on other threads reach the main thread: a completion posts what it read
// as plain values and signals an event; the main thread's loop wakes on the event and takes the
// posts, in order. Nothing else crosses between the threads.
#pragma once

#include <vector>

#include <windows.h>

#include "platform/location_service.h"

namespace platform::windows {

// One answer, read on whichever thread it arrived on.
struct Post {
  enum class Kind {
    access,         // RequestAccessAsync finished
    position,       // GetGeopositionAsync finished
    statusChanged,  // the Geolocator's StatusChanged event
  };
  Kind kind;
  // The operation's AsyncStatus (access, position), or the new PositionStatus (statusChanged).
  std::int32_t status = 0;
  // The operation's error, or the first failing call while reading its results; S_OK if none.
  HRESULT error = S_OK;
  // Which read failed, for the trace; nullptr if none.
  const char* failedStep = nullptr;
  // GeolocationAccessStatus, for a completed access request.
  std::int32_t accessStatus = 0;
  // The fix, for a completed position request whose results were read.
  Location fix{};
};

class Mailbox {
 public:
  Mailbox();
  Mailbox(const Mailbox&) = delete;
  Mailbox& operator=(const Mailbox&) = delete;
  ~Mailbox();

  // False when the event could not be made: nothing could then wake the loop.
  bool ready() const { return event != nullptr; }
  // The event the main thread's loop waits on.
  HANDLE wakeEvent() const { return event; }

  // From any thread, a handler's Invoke among them: never throws, as nothing may escape into
  // Windows' threads. A post that cannot be kept (no memory) is counted as lost.
  void post(const Post& post) noexcept;
  // On the main thread: everything posted so far, oldest first.
  std::vector<Post> take();
  // Whether a post was lost since the last call: an answer the tool will never see.
  bool takeLoss();

 private:
  CRITICAL_SECTION lock;
  HANDLE event;
  std::vector<Post> posts;
  bool lost = false;
};

}  // namespace platform::windows

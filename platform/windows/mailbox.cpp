#include "platform/windows/mailbox.h"

#include <new>
#include <utility>

namespace platform::windows {

// Auto-reset: one wake per signal, and the loop takes every post on each wake.
Mailbox::Mailbox() : event(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  InitializeCriticalSection(&lock);
}

Mailbox::~Mailbox() {
  if (event) CloseHandle(event);
  DeleteCriticalSection(&lock);
}

void Mailbox::post(const Post& post) noexcept {
  EnterCriticalSection(&lock);
  try {
    posts.push_back(post);
  } catch (const std::bad_alloc&) {
    lost = true;
  }
  LeaveCriticalSection(&lock);
  SetEvent(event);
}

std::vector<Post> Mailbox::take() {
  std::vector<Post> taken;
  EnterCriticalSection(&lock);
  taken.swap(posts);
  LeaveCriticalSection(&lock);
  return taken;
}

bool Mailbox::takeLoss() {
  EnterCriticalSection(&lock);
  const bool wasLost = std::exchange(lost, false);
  LeaveCriticalSection(&lock);
  return wasLost;
}

}  // namespace platform::windows

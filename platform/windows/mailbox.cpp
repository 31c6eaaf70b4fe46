#include "platform/windows/mailbox.h"

namespace platform::windows {

// Auto-reset: one wake per signal, and the loop takes every post on each wake.
Mailbox::Mailbox() : event(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  InitializeCriticalSection(&lock);
}

Mailbox::~Mailbox() {
  if (event) CloseHandle(event);
  DeleteCriticalSection(&lock);
}

void Mailbox::post(const Post& post) {
  EnterCriticalSection(&lock);
  posts.push_back(post);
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

}  // namespace platform::windows

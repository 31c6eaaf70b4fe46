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
  EnterCriticalSection(&lock);
  std::vector<Post> taken(posts.begin(), posts.end());
  posts.clear();
  LeaveCriticalSection(&lock);
  return taken;
}

}  // namespace platform::windows

// The Windows backend's mailbox, run under Wine: what a handler posts on Windows' threads must not
// throw, even when memory runs out, as an exception would cross into Windows' code and end the
// process without a line.
#include "platform/windows/mailbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

// While set, every allocation of this program fails as operator new fails: by throwing.
volatile bool failAllocations = false;

}  // namespace

void* operator new(std::size_t size) {
  if (failAllocations) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

using platform::windows::Mailbox;
using platform::windows::Post;

TEST(WindowsMailbox, APostThatCannotBeKeptIsLostNotThrown) {
  Mailbox mailbox;
  ASSERT_TRUE(mailbox.ready());
  mailbox.post(Post{.kind = Post::Kind::access});
  bool threw = false;
  failAllocations = true;
  try {
    // The one kept post fills what the mailbox has; this one needs more.
    mailbox.post(Post{.kind = Post::Kind::position});
  } catch (...) {
    threw = true;
  }
  failAllocations = false;
  EXPECT_FALSE(threw);
  // The loss is told once, and what was kept is still there.
  EXPECT_TRUE(mailbox.takeLoss());
  EXPECT_FALSE(mailbox.takeLoss());
  const auto taken = mailbox.take();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].kind, Post::Kind::access);
  // The event was signalled all the same, so the loop wakes to find the loss.
  EXPECT_EQ(WaitForSingleObject(mailbox.wakeEvent(), 0), WAIT_OBJECT_0);
}

}  // namespace

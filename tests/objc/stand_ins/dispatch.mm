// A stand-in for the two functions of Apple's libdispatch that the macOS backend calls, built as
// libdispatch.so, since Debian packages no libdispatch: dispatch_get_global_queue gives the one
// global queue there is here, and dispatch_async runs each block on a thread of its own, as a
// global queue runs it on a thread of its pool. Any library with the same functions can take its
// place through LD_LIBRARY_PATH. It records both calls and each block's run (record.h), and
// copies each block before it returns and releases it once run, as Apple's does.
//
// Its threads are NSThreads, which GNUstep's Foundation knows from their start; Apple's dispatch
// threads are plain ones, which GNUstep's Foundation would also take.
#import <Foundation/Foundation.h>
#include <dispatch/dispatch.h>
#import <objc/blocks_runtime.h>

#include "record.h"

using stand_in::record;

@interface StandInGlobalQueue : NSObject <OS_dispatch_queue_global>
@end

@implementation StandInGlobalQueue
@end

// Runs one block, then lets it go.
@interface StandInBlockRun : NSObject {
 @private
  dispatch_block_t block;
}
// Takes over `aBlock`, a copy.
- (instancetype)initWithBlock:(dispatch_block_t)aBlock;
- (void)run:(id)unused;
@end

@implementation StandInBlockRun

- (instancetype)initWithBlock:(dispatch_block_t)aBlock {
  self = [super init];
  if (self) block = aBlock;
  return self;
}

- (void)run:(id)unused {
  record("dispatch: running a block");
  block();
  Block_release(block);
  block = nullptr;
}

@end

namespace {

StandInGlobalQueue* globalQueue() {
  static StandInGlobalQueue* const queue = [[StandInGlobalQueue alloc] init];
  return queue;
}

}  // namespace

dispatch_queue_global_t dispatch_get_global_queue(intptr_t identifier, uintptr_t flags) {
  record("dispatch_get_global_queue 0x%lx %lu", static_cast<long>(identifier),
         static_cast<unsigned long>(flags));
  return globalQueue();
}

void dispatch_async(dispatch_queue_t queue, dispatch_block_t block) {
  record("dispatch_async%s",
         queue == globalQueue() ? "" : " on a queue that is not the global one");
  StandInBlockRun* run = [[StandInBlockRun alloc] initWithBlock:Block_copy(block)];
  [NSThread detachNewThreadSelector:@selector(run:) toTarget:run withObject:nil];
  [run release];
}

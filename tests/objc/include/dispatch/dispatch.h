// The libdispatch names the macOS backend uses, declared from Apple's public documentation so the
// backend can be type-checked, and built against the tests' stand-in (tests/objc/stand_ins),
// where no macOS SDK exists (Debian packages no libdispatch). Not a copy of Apple's header.
#pragma once

#import <Foundation/Foundation.h>
#include <stdint.h>

// Under Objective-C, as on a Mac, dispatch objects are Objective-C objects that ARC retains: a
// block or a queue passed where the other belongs fails here as there.
@protocol OS_dispatch_object <NSObject>
@end
@protocol OS_dispatch_queue <OS_dispatch_object>
@end
@protocol OS_dispatch_queue_global <OS_dispatch_queue>
@end
typedef NSObject<OS_dispatch_queue>* dispatch_queue_t;
typedef NSObject<OS_dispatch_queue_global>* dispatch_queue_global_t;

typedef void (^dispatch_block_t)(void);

// Quality-of-service classes (<sys/qos.h>), since macOS 10.10: older than the deployment target,
// so nothing to mark.
typedef enum : unsigned int {
  QOS_CLASS_USER_INTERACTIVE = 0x21,
  QOS_CLASS_USER_INITIATED = 0x19,
  QOS_CLASS_DEFAULT = 0x15,
  QOS_CLASS_UTILITY = 0x11,
  QOS_CLASS_BACKGROUND = 0x09,
  QOS_CLASS_UNSPECIFIED = 0x00,
} qos_class_t;

#ifdef __cplusplus
extern "C" {
#endif

// Since macOS 10.6; `identifier` is a quality-of-service class, `flags` reserved and 0.
dispatch_queue_global_t dispatch_get_global_queue(intptr_t identifier, uintptr_t flags);
// Since macOS 10.6; returns at once, and the queue runs `block` later on a thread of its own.
void dispatch_async(dispatch_queue_t queue, dispatch_block_t block);

#ifdef __cplusplus
}
#endif

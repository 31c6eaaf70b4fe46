// GNUstep's headers include this header of GNUstep's own Objective-C runtime whenever the
// compiler has blocks, as the backend's check and its build against GNUstep compile with; Debian's
// GNUstep is built on GCC's runtime, which lacks it. It declares what Apple's <Block.h> declares,
// nothing more; the build links Debian's libBlocksRuntime for them.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

void* _Block_copy(const void* block);
void _Block_release(const void* block);

#ifdef __cplusplus
}
#endif

#define Block_copy(block) ((__typeof(block))_Block_copy((const void*)(block)))
#define Block_release(block) _Block_release((const void*)(block))

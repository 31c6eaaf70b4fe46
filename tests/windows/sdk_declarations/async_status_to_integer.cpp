// What the Windows SDK's scoped AsyncStatus rejects and MinGW-w64's plain one accepts: the check
// windows.sdk_async_status_rejects_conversion must fail to compile this, or asyncinfo.h here is
// not the one found.
#include <cstdint>

#include <asyncinfo.h>

std::int32_t completed = AsyncStatus::Completed;

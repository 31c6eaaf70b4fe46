#include "platform/windows/outcomes.h"

#include <algorithm>

namespace platform::windows {

Verdict completionVerdict(std::int32_t asyncStatus, std::int32_t errorCode) {
  if (asyncStatus == kAsyncCompleted) return Verdict::go;
  if (asyncStatus == kAsyncError && errorCode == kAccessDeniedResult) return Verdict::refused;
  if (asyncStatus == kAsyncError && errorCode == kTimedOutResult) return Verdict::timedOut;
  // Canceled, or an error of any other kind; a completion still "started" is no completion.
  return Verdict::failed;
}

Verdict accessVerdict(std::int32_t accessStatus) {
  switch (accessStatus) {
    case kAccessAllowed:
    case kAccessUnspecified:
      return Verdict::go;
    case kAccessDenied:
      return Verdict::refused;
    default:
      return Verdict::failed;
  }
}

std::chrono::nanoseconds positionRequestTimeout(std::chrono::nanoseconds left) {
  // Two seconds, or a tenth of the time left where that is more: a Windows that gives up at 95 %
  // of its time-out still does so after the limit.
  return left + std::max<std::chrono::nanoseconds>(std::chrono::seconds(2), left / 10);
}

bool switchedOffOrAbsent(std::int32_t positionStatus) {
  return positionStatus == kPositionDisabled || positionStatus == kPositionNotAvailable;
}

}  // namespace platform::windows

#include "platform/windows/outcomes.h"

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

bool switchedOffOrAbsent(std::int32_t positionStatus) {
  return positionStatus == kPositionDisabled || positionStatus == kPositionNotAvailable;
}

}  // namespace platform::windows

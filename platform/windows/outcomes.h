// What the tool makes of the Geolocator's answers: plain values in, a verdict out. Nothing here
// includes a Windows header, so the mapping is tested on any system.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform::windows {

// HRESULTs and values of the Windows Runtime that the mapping singles out, as Microsoft defines
// them (the backend checks each against the SDK's own definition).
inline constexpr std::int32_t kAccessDeniedResult = static_cast<std::int32_t>(0x80070005);
// HRESULT_FROM_WIN32(ERROR_TIMEOUT): the error of a position request that Windows gave up on.
inline constexpr std::int32_t kTimedOutResult = static_cast<std::int32_t>(0x800705B4);

// Windows.Foundation.AsyncStatus.
inline constexpr std::int32_t kAsyncCompleted = 1;
inline constexpr std::int32_t kAsyncError = 3;

// Windows.Devices.Geolocation.GeolocationAccessStatus.
inline constexpr std::int32_t kAccessUnspecified = 0;
inline constexpr std::int32_t kAccessAllowed = 1;
inline constexpr std::int32_t kAccessDenied = 2;

// Windows.Devices.Geolocation.PositionStatus.
inline constexpr std::int32_t kPositionDisabled = 3;
inline constexpr std::int32_t kPositionNotAvailable = 5;

enum class Verdict {
  go,        // carry on: the question was answered so that the position may be asked for
  refused,   // code 1
  timedOut,  // Windows gave up waiting: not a failure, but no answer in its time
  failed,    // code 2
};

// An operation that finished with `asyncStatus` and, when that is an error, `errorCode`: go when
// it completed (its results are to be read), refused for access denied, timedOut for Windows'
// own time-out, failed otherwise.
Verdict completionVerdict(std::int32_t asyncStatus, std::int32_t errorCode);

// RequestAccessAsync's result. Unspecified goes on: the position request then answers access
// denied itself if the person or the system refuses.
Verdict accessVerdict(std::int32_t accessStatus);

// The time-out a position request is given when `left` is the time left to the run's limit: longer
// than that, so that the run's own limit, not Windows', ends a search that finds nothing. Windows
// documents no error for its time-out (it reports ERROR_TIMEOUT, other codes, or E_ABORT, with
// the status NoData), so one that came first would end the run with an error where the limit
// gives code 3; the margin also covers a Windows that gives up a little before its time.
std::chrono::nanoseconds positionRequestTimeout(std::chrono::nanoseconds left);

// Whether a PositionStatus read after asking says location is switched off, or absent from this
// Windows. (Before asking, Disabled may only mean that nobody has been asked yet.)
bool switchedOffOrAbsent(std::int32_t positionStatus);

}  // namespace platform::windows

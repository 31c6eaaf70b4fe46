#include "script.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace test_geolocator {
namespace {

using abi::PositionStatus_Disabled;
using abi::PositionStatus_NotAvailable;
using abi::PositionStatus_Ready;

// E_FAIL stands for any error the Geolocator may report other than a refusal.
const Script kScripts[] = {
    {.name = "allowed"},
    {.name = "another_thread", .delivery = Delivery::fromAnotherThread},
    {.name = "two_fixes", .delivery = Delivery::twiceAtOnce},
    {.name = "another_apartment", .delivery = Delivery::fromAnotherApartment},
    {.name = "property_value", .propertyValue = true},
    // Nobody asked yet: Disabled until the person says yes.
    {.name = "first_run",
     .status = PositionStatus_Disabled,
     .statusOnceAllowed = PositionStatus_Ready},
    {.name = "denied", .accessStatus = abi::GeolocationAccessStatus_Denied},
    {.name = "access_refused", .access = Ending::failed, .accessError = E_ACCESSDENIED},
    {.name = "access_refused_at_once", .accessAtOnce = E_ACCESSDENIED},
    {.name = "unspecified", .accessStatus = abi::GeolocationAccessStatus_Unspecified},
    {.name = "unspecified_then_refused",
     .accessStatus = abi::GeolocationAccessStatus_Unspecified,
     .position = Ending::failed,
     .positionError = E_ACCESSDENIED},
    // Switched off: Disabled, and the question answered Denied at once.
    {.name = "switched_off",
     .status = PositionStatus_Disabled,
     .accessStatus = abi::GeolocationAccessStatus_Denied},
    {.name = "not_available", .status = PositionStatus_NotAvailable},
    {.name = "no_geolocator", .registered = false},
    {.name = "activation_fails", .activationError = E_OUTOFMEMORY},
    {.name = "not_a_geolocator", .geolocator = false},
    {.name = "no_statics", .statics = false},
    {.name = "access_error", .access = Ending::failed, .accessError = E_FAIL},
    {.name = "position_refused", .position = Ending::failed, .positionError = E_ACCESSDENIED},
    {.name = "position_refused_at_once", .positionAtOnce = E_ACCESSDENIED},
    {.name = "position_error", .position = Ending::failed, .positionError = E_FAIL},
    {.name = "position_canceled", .position = Ending::canceled},
    {.name = "switched_off_while_waiting",
     .position = Ending::never,
     .statusChange = PositionStatus_Disabled},
    {.name = "not_available_while_waiting",
     .position = Ending::never,
     .statusChange = PositionStatus_NotAvailable},
    // Switched off while the position was pending: the request fails first, the event follows.
    {.name = "switched_off_while_pending",
     .statusOnceFailed = PositionStatus_Disabled,
     .position = Ending::failed,
     .positionError = E_FAIL,
     .statusChange = PositionStatus_Disabled},
    {.name = "canceled_when_not_available",
     .statusOnceFailed = PositionStatus_NotAvailable,
     .position = Ending::canceled},
    {.name = "no_fix", .position = Ending::never},
    // Connected standby: Windows gives up after 7 s whatever it was given; here after 0.3 s.
    {.name = "windows_gives_up", .position = Ending::never, .ownTimeoutMilliseconds = 300},
    // Windows giving up a little before the time-out it was given, with an error other than
    // ERROR_TIMEOUT, and the status NoData.
    {.name = "gives_up_early_aborted",
     .statusOnceFailed = abi::PositionStatus_NoData,
     .position = Ending::never,
     .giveUpShare = 0.95,
     .giveUpError = E_ABORT},
    {.name = "never_answered", .access = Ending::never},
};

LARGE_INTEGER loadedAt = [] {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now;
}();

std::wstring variable(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD length = GetEnvironmentVariableW(name, value, sizeof value / sizeof *value);
  if (length == 0 || length >= sizeof value / sizeof *value) return {};
  return std::wstring(value, length);
}

const Script& chosen() {
  char name[64] = "";
  GetEnvironmentVariableA("PEMBERIX_TEST_GEOLOCATOR_CASE", name, sizeof name);
  for (const Script& candidate : kScripts)
    if (std::strcmp(candidate.name, name) == 0) return candidate;
  record("no case named '%s': allowed", name);
  return kScripts[0];
}

}  // namespace

const Script& script() {
  static const Script& current = chosen();
  return current;
}

ULONG referencesHeld(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

void record(const char* format, ...) {
  static const std::wstring path = variable(L"PEMBERIX_TEST_GEOLOCATOR_RECORD");
  if (path.empty()) return;
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  char line[512];
  int length = std::snprintf(line, sizeof line, "%.1f ",
                             1000.0 * static_cast<double>(now.QuadPart - loadedAt.QuadPart) /
                                 static_cast<double>(frequency.QuadPart));
  va_list arguments;
  va_start(arguments, format);
  const int text = std::vsnprintf(line + length, sizeof line - length - 1, format, arguments);
  va_end(arguments);
  length = std::min(length + std::max(text, 0), static_cast<int>(sizeof line) - 2);
  line[length++] = '\n';
  // Opened for appending alone, each line is one write at the end of the file, whichever thread
  // writes it; no lock, which a thread ended by the process's exit could still hold.
  const HANDLE file =
      CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(file);
}

}  // namespace test_geolocator

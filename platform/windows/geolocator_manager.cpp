#include "platform/windows/geolocator_manager.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <new>
#include <span>
#include <utility>

#include <roapi.h>
#include <wrl/client.h>
#include <wrl/wrappers/corewrappers.h>

#include "platform/trace.h"
#include "platform/windows/completion_handlers.h"
#include "platform/windows/outcomes.h"
#include "platform/windows/trace_hresult.h"
#include "platform/windows/uint32_reference.h"

namespace platform::windows {

// The mapping's values are the SDK's own.
static_assert(kAccessDeniedResult == E_ACCESSDENIED);
// AsyncStatus is a scoped enum in the Windows SDK's C++ declaration and a plain one in
// MinGW-w64's; the casts hold for both.
static_assert(kAsyncCompleted == static_cast<std::int32_t>(AsyncStatus::Completed) &&
              kAsyncError == static_cast<std::int32_t>(AsyncStatus::Error));
static_assert(kAccessUnspecified == abi::GeolocationAccessStatus_Unspecified &&
              kAccessAllowed == abi::GeolocationAccessStatus_Allowed &&
              kAccessDenied == abi::GeolocationAccessStatus_Denied);
static_assert(kPositionDisabled == abi::PositionStatus_Disabled &&
              kPositionNotAvailable == abi::PositionStatus_NotAvailable);

namespace {

using Microsoft::WRL::ComPtr;
using Microsoft::WRL::Wrappers::HStringReference;

// Any failure other than a refusal; only kErrorDenied is singled out by callers.
constexpr long kServiceError = 2;

// The oldest position Windows may answer with from its cache. The tool asks for three
// kilometres; at motorway speed a computer moves about two in a minute.
constexpr std::chrono::minutes kMaximumAge{1};

// Windows' TimeSpan: 100-nanosecond ticks.
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

abi::TimeSpan timeSpan(std::chrono::steady_clock::duration duration) {
  return abi::TimeSpan{std::chrono::duration_cast<Ticks>(duration).count()};
}

// `metres` as DesiredAccuracyInMeters takes it: boxed by Windows.Foundation.PropertyValue, as
// Microsoft documents, or, where that cannot be made (Wine 8 has no such class), by the tool's
// own IReference<UInt32>. Empty when there is no memory for either.
ComPtr<abi::IReferenceUInt32> boxAccuracy(UINT32 metres) {
  ComPtr<abi::IPropertyValueStatics> statics;
  HRESULT hr = RoGetActivationFactory(HStringReference(abi::kPropertyValueClass).Get(),
                                      abi::IPropertyValueStatics::iid,
                                      reinterpret_cast<void**>(statics.GetAddressOf()));
  const char* step = "getting PropertyValue's statics (IPropertyValueStatics)";
  ComPtr<IInspectable> boxed;
  if (SUCCEEDED(hr)) {
    step = "PropertyValue.CreateUInt32";
    hr = statics->CreateUInt32(metres, boxed.GetAddressOf());
    if (SUCCEEDED(hr) && !boxed) hr = E_POINTER;
  }
  ComPtr<abi::IReferenceUInt32> value;
  if (SUCCEEDED(hr)) {
    step = "the boxed accuracy's IReference<UInt32>";
    hr = boxed.CopyTo(abi::IReferenceUInt32::iid, reinterpret_cast<void**>(value.GetAddressOf()));
  }
  if (SUCCEEDED(hr)) return value;
  traceFailure(step, hr);
  trace("boxing the accuracy by hand instead");
  return makeObject<UInt32Reference>(metres);
}

const char* accessName(std::int32_t access) {
  switch (access) {
    case kAccessAllowed:
      return "allowed";
    case kAccessDenied:
      return "denied";
    case kAccessUnspecified:
      return "unspecified, asking for the position, which answers access denied if refused";
    default:
      return "unknown";
  }
}

}  // namespace

GeolocatorManager::GeolocatorManager(ComPtr<abi::IGeolocator> geolocator, Instant deadline,
                                     Mailbox& mailbox, GeolocatorManager*& receiver)
    : geolocator(std::move(geolocator)), deadline(deadline), mailbox(mailbox), receiver(receiver) {
  receiver = this;
}

GeolocatorManager::~GeolocatorManager() {
  receiver = nullptr;
  if (watchingStatus) geolocator->remove_StatusChanged(statusToken);
}

void GeolocatorManager::requestWhenInUseAuthorization() {
  ComPtr<abi::IGeolocatorStatics> statics;
  HRESULT hr = RoGetActivationFactory(HStringReference(abi::kGeolocatorClass).Get(),
                                      abi::IGeolocatorStatics::iid,
                                      reinterpret_cast<void**>(statics.GetAddressOf()));
  if (FAILED(hr)) {
    // Wine's Geolocator, for one, has no statics, so it cannot ask the person.
    traceFailure("getting the Geolocator's statics (IGeolocatorStatics)", hr);
    return postFailure(Post::Kind::access, hr);
  }
  trace("asking Windows for permission (Geolocator.RequestAccessAsync)");
  hr = statics->RequestAccessAsync(accessRequest.ReleaseAndGetAddressOf());
  if (FAILED(hr) || !accessRequest) {
    hr = FAILED(hr) ? hr : E_POINTER;
    traceFailure("RequestAccessAsync", hr);
    return postFailure(Post::Kind::access, hr);
  }
  const auto handler = makeObject<AccessHandler>(mailbox);
  if (!handler) return postFailure(Post::Kind::access, E_OUTOFMEMORY);
  hr = accessRequest->put_Completed(handler.Get());
  if (FAILED(hr)) {
    traceFailure("setting RequestAccessAsync's completion handler", hr);
    postFailure(Post::Kind::access, hr);
  }
}

void GeolocatorManager::startUpdatingLocation() {
  if (std::exchange(updating, true)) return;
  applyDesiredAccuracy();
  watchStatus();
  requestPosition();
}

// With a time-out of the tool's own, past the deadline (positionRequestTimeout): the plain
// GetGeopositionAsync gives up after Windows' default of 60 s, long before a longer limit, and
// one given just the time left would give up with whatever error Windows reports for it as the
// limit passes.
void GeolocatorManager::requestPosition() {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= left.zero()) {
    // Allowed only as the run's limit passes: a request with no time would fail, code 2, where
    // the limit gives code 3.
    trace("no time left to ask for a position");
    return;
  }
  const auto timeout = positionRequestTimeout(left);
  trace(
      "asking the Geolocator for a position, %.1f s left, with a time-out of %.1f s "
      "(GetGeopositionAsync)",
      std::chrono::duration<double>(left).count(), std::chrono::duration<double>(timeout).count());
  HRESULT hr = geolocator->GetGeopositionAsyncWithAgeAndTimeout(
      timeSpan(kMaximumAge), timeSpan(timeout), positionRequest.ReleaseAndGetAddressOf());
  if (FAILED(hr) || !positionRequest) {
    hr = FAILED(hr) ? hr : E_POINTER;
    traceFailure("GetGeopositionAsync", hr);
    return postFailure(Post::Kind::position, hr);
  }
  const auto handler = makeObject<PositionHandler>(mailbox);
  if (!handler) return postFailure(Post::Kind::position, E_OUTOFMEMORY);
  hr = positionRequest->put_Completed(handler.Get());
  if (FAILED(hr)) {
    traceFailure("setting GetGeopositionAsync's completion handler", hr);
    postFailure(Post::Kind::position, hr);
  }
}

void GeolocatorManager::postFailure(Post::Kind kind, HRESULT error) {
  mailbox.post(Post{.kind = kind, .status = kAsyncError, .error = error});
}

void GeolocatorManager::applyDesiredAccuracy() {
  ComPtr<abi::IGeolocatorWithScalarAccuracy> scalar;
  HRESULT hr = geolocator.CopyTo(abi::IGeolocatorWithScalarAccuracy::iid,
                                 reinterpret_cast<void**>(scalar.GetAddressOf()));
  if (FAILED(hr)) {
    // A hint only: the Geolocator's default accuracy serves as well.
    traceFailure("IGeolocatorWithScalarAccuracy", hr);
    return;
  }
  const auto metres = static_cast<UINT32>(std::lround(desiredMetres));
  const auto value = boxAccuracy(metres);
  if (!value) return;
  trace("setting DesiredAccuracyInMeters to %u", static_cast<unsigned>(metres));
  hr = scalar->put_DesiredAccuracyInMeters(value.Get());
  if (FAILED(hr)) traceFailure("setting DesiredAccuracyInMeters", hr);
}

void GeolocatorManager::watchStatus() {
  const auto handler = makeObject<StatusHandler>(mailbox);
  if (!handler) return;
  const HRESULT hr = geolocator->add_StatusChanged(handler.Get(), &statusToken);
  // Without the event the position request still ends the run, by a fix or an error.
  if (FAILED(hr)) return traceFailure("watching StatusChanged", hr);
  watchingStatus = true;
}

void GeolocatorManager::receive(const Post& post) {
  if (post.failedStep != nullptr) {
    traceFailure(post.failedStep, post.error);
    // A status that cannot be read changes nothing; the position request still answers.
    if (post.kind != Post::Kind::statusChanged) fail();
    return;
  }
  switch (post.kind) {
    case Post::Kind::access:
      return receiveAccess(post);
    case Post::Kind::position:
      return receivePosition(post);
    case Post::Kind::statusChanged:
      return receiveStatusChange(post);
  }
}

void GeolocatorManager::receiveLoss() {
  traceFailure("keeping an answer for the main thread", E_OUTOFMEMORY);
  fail();
}

void GeolocatorManager::receiveAccess(const Post& post) {
  trace("RequestAccessAsync finished with status %d, HRESULT 0x%08lx",
        static_cast<int>(post.status), static_cast<unsigned long>(post.error));
  Verdict verdict = completionVerdict(post.status, post.error);
  if (verdict == Verdict::go) {
    trace("access status %d: %s", static_cast<int>(post.accessStatus),
          accessName(post.accessStatus));
    verdict = accessVerdict(post.accessStatus);
  }
  switch (verdict) {
    case Verdict::go:
      return changeStatus(kAuthorizedWhenInUse);
    case Verdict::refused:
      return changeStatus(kDenied);
    case Verdict::timedOut:
      // The question is put once a run: with nobody answering, the run ends at its limit.
      trace("Windows gave up waiting for the answer");
      return;
    case Verdict::failed:
      return fail();
  }
}

void GeolocatorManager::receivePosition(const Post& post) {
  trace("GetGeopositionAsync finished with status %d, HRESULT 0x%08lx",
        static_cast<int>(post.status), static_cast<unsigned long>(post.error));
  Verdict verdict = completionVerdict(post.status, post.error);
  // The request may fail, or be canceled, because location was switched off while it was
  // pending; StatusChanged, which says so, comes on another thread and may come later.
  if ((verdict == Verdict::failed || verdict == Verdict::timedOut) && switchedOffNow())
    verdict = Verdict::refused;
  switch (verdict) {
    case Verdict::go:
      trace("a fix was read");
      if (delegate) delegate->locationManagerDidUpdateLocations(*this, std::span(&post.fix, 1));
      return;
    case Verdict::refused:
      return refuse();
    case Verdict::timedOut:
      // Windows gives up after its own time-out, 7 s in connected standby, whatever it was
      // given: ask again while time is left. Otherwise the run ends at its limit, with code 3.
      return requestPosition();
    case Verdict::failed:
      return fail();
  }
}

bool GeolocatorManager::switchedOffNow() {
  abi::PositionStatus now = abi::PositionStatus_Ready;
  const HRESULT hr = geolocator->get_LocationStatus(&now);
  if (FAILED(hr)) {
    traceFailure("reading LocationStatus", hr);
    return false;
  }
  trace("the Geolocator's status is %d", static_cast<int>(now));
  return switchedOffOrAbsent(now);
}

void GeolocatorManager::receiveStatusChange(const Post& post) {
  trace("the Geolocator's status changed to %d", static_cast<int>(post.status));
  if (!switchedOffOrAbsent(post.status)) return;
  trace("location was switched off");
  changeStatus(kDenied);
}

void GeolocatorManager::changeStatus(AuthorizationStatus newStatus) {
  status = newStatus;
  if (delegate) delegate->locationManagerDidChangeAuthorization(*this);
}

void GeolocatorManager::refuse() {
  if (delegate) delegate->locationManagerDidFailWithError(*this, LocationError{kErrorDenied});
}

void GeolocatorManager::fail() {
  if (delegate) delegate->locationManagerDidFailWithError(*this, LocationError{kServiceError});
}

}  // namespace platform::windows

#include "platform/windows/geolocator_manager.h"

#include <cmath>
#include <new>
#include <span>
#include <utility>

#include <roapi.h>

#include "platform/trace.h"
#include "platform/windows/completion_handlers.h"
#include "platform/windows/hstring_reference.h"
#include "platform/windows/outcomes.h"
#include "platform/windows/trace_hresult.h"
#include "platform/windows/uint32_reference.h"

namespace platform::windows {

// The mapping's values are the SDK's own.
static_assert(kAccessDeniedResult == E_ACCESSDENIED);
static_assert(kAsyncCompleted == AsyncStatus::Completed && kAsyncError == AsyncStatus::Error);
static_assert(kAccessUnspecified == abi::GeolocationAccessStatus_Unspecified &&
              kAccessAllowed == abi::GeolocationAccessStatus_Allowed &&
              kAccessDenied == abi::GeolocationAccessStatus_Denied);
static_assert(kPositionDisabled == abi::PositionStatus_Disabled &&
              kPositionNotAvailable == abi::PositionStatus_NotAvailable);

namespace {

// Any failure other than a refusal; only kErrorDenied is singled out by callers.
constexpr long kServiceError = 2;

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

GeolocatorManager::GeolocatorManager(ComPtr<abi::IGeolocator> geolocator, Mailbox& mailbox,
                                     GeolocatorManager*& receiver)
    : geolocator(std::move(geolocator)), mailbox(mailbox), receiver(receiver) {
  receiver = this;
}

GeolocatorManager::~GeolocatorManager() {
  receiver = nullptr;
  if (watchingStatus) geolocator->remove_StatusChanged(statusToken);
}

void GeolocatorManager::requestWhenInUseAuthorization() {
  const HStringReference className(abi::kGeolocatorClass);
  if (FAILED(className.status())) {
    traceFailure("WindowsCreateStringReference", className.status());
    return fail();
  }
  ComPtr<abi::IGeolocatorStatics> statics;
  HRESULT hr = RoGetActivationFactory(className.get(), abi::IGeolocatorStatics::iid,
                                      reinterpret_cast<void**>(statics.put()));
  if (FAILED(hr)) {
    // Wine's Geolocator, for one, has no statics, so it cannot ask the person.
    traceFailure("getting the Geolocator's statics (IGeolocatorStatics)", hr);
    return fail();
  }
  trace("asking Windows for permission (Geolocator.RequestAccessAsync)");
  hr = statics->RequestAccessAsync(accessRequest.put());
  if (FAILED(hr) || !accessRequest) {
    traceFailure("RequestAccessAsync", FAILED(hr) ? hr : E_POINTER);
    return hr == E_ACCESSDENIED ? changeStatus(kDenied) : fail();
  }
  const ComPtr<AccessHandler> handler(new (std::nothrow) AccessHandler(mailbox));
  if (!handler) return fail();
  hr = accessRequest->put_Completed(handler.get());
  if (FAILED(hr)) {
    traceFailure("setting RequestAccessAsync's completion handler", hr);
    fail();
  }
}

void GeolocatorManager::startUpdatingLocation() {
  if (std::exchange(updating, true)) return;
  applyDesiredAccuracy();
  watchStatus();
  trace("asking the Geolocator for a position (GetGeopositionAsync)");
  HRESULT hr = geolocator->GetGeopositionAsync(positionRequest.put());
  if (FAILED(hr) || !positionRequest) {
    traceFailure("GetGeopositionAsync", FAILED(hr) ? hr : E_POINTER);
    return hr == E_ACCESSDENIED ? refuse() : fail();
  }
  const ComPtr<PositionHandler> handler(new (std::nothrow) PositionHandler(mailbox));
  if (!handler) return fail();
  hr = positionRequest->put_Completed(handler.get());
  if (FAILED(hr)) {
    traceFailure("setting GetGeopositionAsync's completion handler", hr);
    fail();
  }
}

void GeolocatorManager::applyDesiredAccuracy() {
  HRESULT hr = S_OK;
  const auto scalar = geolocator.as<abi::IGeolocatorWithScalarAccuracy>(hr);
  if (FAILED(hr)) {
    // A hint only: the Geolocator's default accuracy serves as well.
    traceFailure("IGeolocatorWithScalarAccuracy", hr);
    return;
  }
  const auto metres = static_cast<UINT32>(std::lround(desiredMetres));
  const ComPtr<UInt32Reference> value(new (std::nothrow) UInt32Reference(metres));
  if (!value) return;
  trace("setting DesiredAccuracyInMeters to %u", static_cast<unsigned>(metres));
  hr = scalar->put_DesiredAccuracyInMeters(value.get());
  if (FAILED(hr)) traceFailure("setting DesiredAccuracyInMeters", hr);
}

void GeolocatorManager::watchStatus() {
  const ComPtr<StatusHandler> handler(new (std::nothrow) StatusHandler(mailbox));
  if (!handler) return;
  const HRESULT hr = geolocator->add_StatusChanged(handler.get(), &statusToken);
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
    case Verdict::failed:
      return fail();
  }
}

void GeolocatorManager::receivePosition(const Post& post) {
  trace("GetGeopositionAsync finished with status %d, HRESULT 0x%08lx",
        static_cast<int>(post.status), static_cast<unsigned long>(post.error));
  switch (completionVerdict(post.status, post.error)) {
    case Verdict::go:
      trace("a fix was read");
      if (delegate) delegate->locationManagerDidUpdateLocations(*this, std::span(&post.fix, 1));
      return;
    case Verdict::refused:
      return refuse();
    case Verdict::failed:
      return fail();
  }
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

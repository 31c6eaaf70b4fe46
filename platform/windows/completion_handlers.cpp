#include "platform/windows/completion_handlers.h"

#include <cstdint>

#include <wrl/client.h>

namespace platform::windows {
namespace {

using Microsoft::WRL::ComPtr;

// Records the first failing read of an answer in `post`; true when `hr` failed, or when the call
// succeeded but gave no object where one was due.
bool failed(Post& post, const char* step, HRESULT hr, bool gaveNothing = false) {
  if (SUCCEEDED(hr) && !gaveNothing) return false;
  post.error = FAILED(hr) ? hr : E_POINTER;
  post.failedStep = step;
  return true;
}

// The error an operation that ended in error carries.
void readError(Post& post, IInspectable* operation) {
  ComPtr<IAsyncInfo> info;
  const HRESULT hr =
      operation->QueryInterface(abi::kAsyncInfoIid, reinterpret_cast<void**>(info.GetAddressOf()));
  if (failed(post, "IAsyncInfo", hr)) return;
  HRESULT error = S_OK;
  if (failed(post, "IAsyncInfo.ErrorCode", info->get_ErrorCode(&error))) return;
  post.error = error;
}

// The fix a completed position request carries: accuracy from the coordinate, latitude and
// longitude from its point (the coordinate's own are deprecated).
void readFix(Post& post, abi::IAsyncOperationGeoposition* operation) {
  ComPtr<abi::IGeoposition> position;
  HRESULT hr = operation->GetResults(position.GetAddressOf());
  if (failed(post, "GetResults", hr, !position)) return;
  ComPtr<abi::IGeocoordinate> coordinate;
  hr = position->get_Coordinate(coordinate.GetAddressOf());
  if (failed(post, "Geoposition.Coordinate", hr, !coordinate)) return;
  if (failed(post, "Geocoordinate.Accuracy",
             coordinate->get_Accuracy(&post.fix.horizontalAccuracy)))
    return;
  ComPtr<abi::IGeocoordinateWithPoint> withPoint;
  hr = coordinate.CopyTo(abi::IGeocoordinateWithPoint::iid,
                         reinterpret_cast<void**>(withPoint.GetAddressOf()));
  if (failed(post, "IGeocoordinateWithPoint", hr)) return;
  ComPtr<abi::IGeopoint> point;
  hr = withPoint->get_Point(point.GetAddressOf());
  if (failed(post, "Geocoordinate.Point", hr, !point)) return;
  abi::BasicGeoposition where{};
  if (failed(post, "Geopoint.Position", point->get_Position(&where))) return;
  post.fix.latitude = where.Latitude;
  post.fix.longitude = where.Longitude;
}

}  // namespace

HRESULT AccessHandler::Invoke(abi::IAsyncOperationGeolocationAccessStatus* operation,
                              AsyncStatus status) noexcept {
  Post post{.kind = Post::Kind::access, .status = static_cast<std::int32_t>(status)};
  if (operation == nullptr) {
    failed(post, "the completed operation", E_POINTER);
  } else if (status == AsyncStatus::Completed) {
    abi::GeolocationAccessStatus access = abi::GeolocationAccessStatus_Unspecified;
    if (!failed(post, "GetResults", operation->GetResults(&access))) post.accessStatus = access;
  } else if (status == AsyncStatus::Error) {
    readError(post, operation);
  }
  mailbox.post(post);
  return S_OK;
}

HRESULT PositionHandler::Invoke(abi::IAsyncOperationGeoposition* operation,
                                AsyncStatus status) noexcept {
  Post post{.kind = Post::Kind::position, .status = static_cast<std::int32_t>(status)};
  if (operation == nullptr)
    failed(post, "the completed operation", E_POINTER);
  else if (status == AsyncStatus::Completed)
    readFix(post, operation);
  else if (status == AsyncStatus::Error)
    readError(post, operation);
  mailbox.post(post);
  return S_OK;
}

HRESULT StatusHandler::Invoke(abi::IGeolocator*, abi::IStatusChangedEventArgs* args) noexcept {
  Post post{.kind = Post::Kind::statusChanged};
  abi::PositionStatus status = abi::PositionStatus_Ready;
  if (args == nullptr)
    failed(post, "StatusChangedEventArgs", E_POINTER);
  else if (!failed(post, "StatusChangedEventArgs.Status", args->get_Status(&status)))
    post.status = status;
  mailbox.post(post);
  return S_OK;
}

}  // namespace platform::windows

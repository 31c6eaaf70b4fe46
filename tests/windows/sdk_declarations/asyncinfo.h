// AsyncStatus and IAsyncInfo as the Windows SDK's asyncinfo.h declares them for C++: AsyncStatus a
// scoped enum in ABI::Windows::Foundation, brought out with `using`, where MinGW-w64's header
// declares a plain enum, which converts to an integer by itself. Found ahead of MinGW-w64's
// header by the check windows.sdk_async_status, so that the Windows backend is compiled here as a
// Windows SDK build would compile it. Only what the backend and this header's users need.
#pragma once

#include <inspectable.h>

namespace ABI::Windows::Foundation {

enum class AsyncStatus {
  Started = 0,
  Completed,
  Canceled,
  Error,
};

}  // namespace ABI::Windows::Foundation

using ABI::Windows::Foundation::AsyncStatus;

struct IAsyncInfo : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Id(UINT32* id) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Status(AsyncStatus* status) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* errorCode) = 0;
  virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

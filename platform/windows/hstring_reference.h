// A Windows Runtime string that refers to a constant wide string without copying it, deleted when
// it goes. Neither copied nor moved: the string lives in the header it holds.
#pragma once

#include <cwchar>

#include <winstring.h>

namespace platform::windows {

class HStringReference {
 public:
  // `text` must outlive the reference; a string literal does.
  explicit HStringReference(const wchar_t* text) {
    result = WindowsCreateStringReference(text, static_cast<UINT32>(std::wcslen(text)), &header,
                                          &string);
  }
  HStringReference(const HStringReference&) = delete;
  HStringReference& operator=(const HStringReference&) = delete;
  ~HStringReference() {
    if (SUCCEEDED(result)) WindowsDeleteString(string);
  }

  // Why the string could not be made, or S_OK.
  HRESULT status() const { return result; }
  HSTRING get() const { return string; }

 private:
  HSTRING_HEADER header{};
  HSTRING string = nullptr;
  HRESULT result;
};

}  // namespace platform::windows

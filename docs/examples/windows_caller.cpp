// Starts pemberix-locate as Pemberix on Windows would: pemberix-locate.exe from beside the
// caller's own executable, with CreateProcessW, no console window, standard output on a pipe,
// and a bound of the application's own on the wait, past which it ends the tool. Prints what
// the application would tell the person.
//
// Usage: windows_caller [LIMIT [BOUND]]
//   LIMIT  the tool's --timeout, in seconds (30 unless given)
//   BOUND  how long to wait for it, in seconds (twice LIMIT and 5 more, unless given)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "outcome.h"

namespace {

using pemberix::Code;
using pemberix::Outcome;

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
// A handle, closed when it goes out of scope or is reset.
using Handle = std::unique_ptr<void, HandleCloser>;

// The full path of pemberix-locate.exe in the folder of this program's executable: never the
// current directory, never the PATH.
std::wstring toolPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // a long path, cut short: again with room for it
  }
  return path.substr(0, path.find_last_of(L'\\') + 1) + L"pemberix-locate.exe";
}

Outcome locate(const std::wstring& tool, unsigned limitSeconds, unsigned boundSeconds) {
  SECURITY_ATTRIBUTES inheritable{
      .nLength = sizeof inheritable, .lpSecurityDescriptor = nullptr, .bInheritHandle = TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return Code::failed;
  Handle reading(readEnd), writing(writeEnd);
  // Only the write end goes to the tool.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  // The tool inherits the write end and no other of this process's handles.
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributes(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return Code::failed;
  const bool listed = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                &writeEnd, sizeof writeEnd, nullptr, nullptr);

  // Standard input and error stay empty: the tool opens NUL in their place.
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdOutput = writeEnd;
  startup.lpAttributeList = list;
  // CreateProcessW may write to the command line, so it is a buffer of our own.
  std::wstring commandLine = L"\"" + tool + L"\" --timeout " + std::to_wstring(limitSeconds);
  PROCESS_INFORMATION process{};
  // The path as lpApplicationName: Windows searches nowhere for it. CREATE_NO_WINDOW: the tool
  // is a console program, which would otherwise get a console window of its own.
  const bool started =
      listed && CreateProcessW(tool.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                               CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                               &startup.StartupInfo, &process);
  DeleteProcThreadAttributeList(list);
  if (!started) return Code::failed;  // missing, or not a program
  Handle processHandle(process.hProcess);
  CloseHandle(process.hThread);
  // The tool's copy is the only one left, so the output ends when the tool exits.
  writing.reset();

  if (WaitForSingleObject(process.hProcess, boundSeconds * 1000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    return Code::failed;
  }
  // The line fits in the pipe's buffer, so the tool never waited for this read.
  std::string output;
  char chunk[512];
  DWORD got = 0;
  while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0)
    output.append(chunk, got);
  // The exit status carries nothing: a whole line stands, whatever it is.
  return pemberix::readOutcome(output);
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned limit = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 30;
  const unsigned bound = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2 * limit + 5;
  std::puts(pemberix::tell(locate(toolPath(), limit, bound)).c_str());
}

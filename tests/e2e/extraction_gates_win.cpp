// The extraction gates of the test launcher extraction_gated.exe, in place of
// the launcher's empty ones. Each acts only when its environment variable
// names an event (made by the test beforehand):
//  - VANTREL_TEST_WRITING_EVENT: set once the archive's partial file is
//    open; then VANTREL_TEST_WRITE_GATE, when named, is waited for (at most
//    two minutes) before anything is written.
//  - VANTREL_TEST_LOCK_WAIT_EVENT: set when the extraction lock is held by
//    another process, just before this start waits for it.

#include "archives/extraction_gates.h"

#include "base/windows_api.h"

namespace {

constexpr DWORD kGateWaitMs = 120000;

// The event that the variable names, or null.
HANDLE OpenNamedEvent(const wchar_t* variable) {
  wchar_t name[MAX_PATH];
  DWORD length = GetEnvironmentVariableW(variable, name, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  return OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name);
}

void SetNamedEvent(const wchar_t* variable) {
  HANDLE event = OpenNamedEvent(variable);
  if (event == nullptr) return;
  SetEvent(event);
  CloseHandle(event);
}

}  // namespace

void OnArchiveWriteStarted() {
  SetNamedEvent(L"VANTREL_TEST_WRITING_EVENT");
  HANDLE gate = OpenNamedEvent(L"VANTREL_TEST_WRITE_GATE");
  if (gate == nullptr) return;
  WaitForSingleObject(gate, kGateWaitMs);
  CloseHandle(gate);
}

void OnExtractionLockBusy() { SetNamedEvent(L"VANTREL_TEST_LOCK_WAIT_EVENT"); }

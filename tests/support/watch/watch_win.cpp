#include "tests/support/watch/watch.h"

#include <algorithm>

namespace {

constexpr DWORD kPollMs = 20;
// Generous: a loaded machine may take seconds to answer; a hung thread is
// still given up on at once (SMTO_ABORTIFHUNG).
constexpr UINT kMessageTimeoutMs = 30000;
// How long a terminated program may take to be gone.
constexpr DWORD kTerminateWaitMs = 60000;
constexpr int kMessageBoxTextId = 0xFFFF;
constexpr int kDetailsTextId = 1001;
constexpr int kDetailsEditId = 1002;

// The inverse of CommandLineToArgvW: backslashes are literal except before a
// double quote, where they and the quote are escaped.
void AppendQuotedArgument(std::wstring& commandLine, const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    commandLine += argument;
    return;
  }
  commandLine += L'"';
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    commandLine.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    commandLine += c;
  }
  commandLine.append(backslashes * 2, L'\\');
  commandLine += L'"';
}

std::wstring BuildCommandLine(const LaunchOptions& options) {
  // The program name ends at the next quote: CommandLineToArgvW knows no
  // escapes there.
  std::wstring commandLine = L"\"" + options.program + L"\"";
  for (const std::wstring& argument : options.arguments) {
    commandLine += L' ';
    AppendQuotedArgument(commandLine, argument);
  }
  if (options.rawArguments) commandLine += *options.rawArguments;
  return commandLine;
}

// Names like "=C:" (the per-drive directories) start with '='.
std::wstring VariableName(const std::wstring& entry) {
  size_t equals = entry.find(L'=', 1);
  return entry.substr(0, equals);
}

bool SameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

// A changed copy of this process's environment, as CreateProcessW takes it:
// sorted, each entry NUL-terminated, one more NUL at the end.
std::wstring BuildEnvironmentBlock(const LaunchOptions& options) {
  std::vector<std::wstring> entries;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) entries.emplace_back(entry);
    FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, value] : options.environment) {
    std::erase_if(entries, [&](const std::wstring& entry) { return SameName(VariableName(entry), name); });
    if (value) entries.push_back(name + L"=" + *value);
  }
  std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    std::wstring nameA = VariableName(a), nameB = VariableName(b);
    return CompareStringOrdinal(nameA.c_str(), static_cast<int>(nameA.size()), nameB.c_str(),
                                static_cast<int>(nameB.size()), TRUE) == CSTR_LESS_THAN;
  });
  std::wstring result;
  for (const std::wstring& entry : entries) {
    result += entry;
    result += L'\0';
  }
  result += L'\0';
  return result;
}

// WM_GETTEXT rather than GetWindowTextW: edit controls of another process
// keep their text where only the message reaches it.
std::wstring WindowText(HWND window) {
  DWORD_PTR length = 0;
  if (!window || !SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &length)) {
    return {};
  }
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                           kMessageTimeoutMs, &copied)) {
    return {};
  }
  text.resize(std::min<size_t>(copied, length));
  return text;
}

WatchedWindow ReadWindow(HWND handle) {
  // Returns once the window's thread is back in its message loop, so that
  // texts set while the dialog initialised are all there. Not
  // SMTO_ABORTIFHUNG: a thread that fetched no message for five seconds
  // before it showed the window (a program that waited first) counts as hung
  // until its dialog loop runs, and the texts would be read as empty.
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(handle, WM_NULL, 0, 0, SMTO_NORMAL, kMessageTimeoutMs, &ignored);

  WatchedWindow window;
  window.handle = handle;
  wchar_t className[256] = {};
  GetClassNameW(handle, className, 256);
  window.className = ToUtf8(className);
  window.caption = ToUtf8(WindowText(handle));
  // The details dialog is asked first: its labels carry the id 0xFFFF too.
  if (HWND detailsText = GetDlgItem(handle, kDetailsTextId)) {
    window.text = ToUtf8(WindowText(detailsText));
    window.details = ToUtf8(WindowText(GetDlgItem(handle, kDetailsEditId)));
  } else if (HWND text = GetDlgItem(handle, kMessageBoxTextId)) {
    window.text = ToUtf8(WindowText(text));
  }
  return window;
}

struct FindContext {
  DWORD processId;
  const std::vector<WatchedWindow>* known;
  HWND found;
};

BOOL CALLBACK FindNewWindow(HWND window, LPARAM parameter) {
  auto* context = reinterpret_cast<FindContext*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != context->processId || !IsWindowVisible(window)) return TRUE;
  for (const WatchedWindow& known : *context->known) {
    if (known.handle == window) return TRUE;
  }
  context->found = window;
  return FALSE;
}

}  // namespace

WatchedProcess::~WatchedProcess() {
  if (process_ && !HasEnded()) {
    TerminateProcess(process_.get(), kTerminatedExitCode);
    WaitForSingleObject(process_.get(), kTerminateWaitMs);
  }
}

bool WatchedProcess::Start(const LaunchOptions& options) {
  std::wstring commandLine = BuildCommandLine(options);
  std::wstring environment;
  if (!options.environment.empty()) environment = BuildEnvironmentBlock(options);

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  // Wine ignores a priority class among the creation flags, so the program
  // starts suspended and gets its class before it runs.
  DWORD flags = CREATE_UNICODE_ENVIRONMENT;
  if (options.priorityClass != 0) flags |= CREATE_SUSPENDED | options.priorityClass;
  // Wine 8 now and then refuses to create a suspended process with
  // ERROR_INTERNAL_ERROR (seen in the 64-bit tree under load); the same call
  // a moment later succeeds. Windows does not fail so.
  BOOL created = FALSE;
  for (int attempt = 0; attempt < 3 && !created; ++attempt) {
    if (attempt > 0) Sleep(500);
    created = CreateProcessW(options.program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags,
                             environment.empty() ? nullptr : environment.data(),
                             options.currentDirectory.empty() ? nullptr : options.currentDirectory.c_str(), &startup,
                             &info);
    if (!created && GetLastError() != ERROR_INTERNAL_ERROR) return false;
  }
  if (!created) return false;
  UniqueHandle thread(info.hThread);
  process_.reset(info.hProcess);
  if (options.priorityClass != 0) {
    SetPriorityClass(process_.get(), options.priorityClass);
    ResumeThread(thread.get());
  }
  processId_ = info.dwProcessId;
  windows_.clear();
  timedOut_ = false;
  return true;
}

bool WatchedProcess::HasEnded() const { return WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0; }

std::optional<WatchedWindow> WatchedProcess::WaitForWindow(DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    FindContext context = {processId_, &windows_, nullptr};
    EnumWindows(FindNewWindow, reinterpret_cast<LPARAM>(&context));
    if (context.found) {
      windows_.push_back(ReadWindow(context.found));
      return windows_.back();
    }
    DWORD elapsed = GetTickCount() - start;
    if (timeoutMs != INFINITE && elapsed >= timeoutMs) return std::nullopt;
    DWORD wait = timeoutMs == INFINITE ? kPollMs : std::min(kPollMs, timeoutMs - elapsed);
    if (WaitForSingleObject(process_.get(), wait) == WAIT_OBJECT_0) return std::nullopt;
  }
}

void WatchedProcess::Close(const WatchedWindow& window, CloseAction action) {
  switch (action) {
    case CloseAction::kOk:
      PostMessageW(window.handle, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(window.handle, IDOK)));
      break;
    case CloseAction::kEscape: {
      // Posted to the control with the keyboard focus, where a real key press
      // lands; the dialog's message loop sees it as such.
      GUITHREADINFO gui = {};
      gui.cbSize = sizeof gui;
      HWND target = window.handle;
      if (GetGUIThreadInfo(GetWindowThreadProcessId(window.handle, nullptr), &gui) && gui.hwndFocus &&
          (gui.hwndFocus == window.handle || IsChild(window.handle, gui.hwndFocus))) {
        target = gui.hwndFocus;
      }
      constexpr LPARAM kEscapeScanCode = 0x01 << 16;
      PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, kEscapeScanCode | 1);
      PostMessageW(target, WM_KEYUP, VK_ESCAPE, kEscapeScanCode | 1 | 0xC0000000);
      break;
    }
    case CloseAction::kCloseBox:
      PostMessageW(window.handle, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case CloseAction::kLeaveOpen:
      break;
  }
}

DWORD WatchedProcess::RunToEnd(DWORD timeoutMs, CloseAction action,
                               const std::function<void(const WatchedWindow&)>& onWindow) {
  DWORD start = GetTickCount();
  for (;;) {
    DWORD elapsed = GetTickCount() - start;
    if (timeoutMs != INFINITE && elapsed >= timeoutMs) break;
    std::optional<WatchedWindow> window = WaitForWindow(timeoutMs == INFINITE ? INFINITE : timeoutMs - elapsed);
    if (window) {
      if (onWindow) onWindow(*window);
      Close(*window, action);
    } else if (HasEnded()) {
      break;
    }
  }
  if (!HasEnded()) {
    timedOut_ = true;
    TerminateProcess(process_.get(), kTerminatedExitCode);
    WaitForSingleObject(process_.get(), kTerminateWaitMs);
  }
  DWORD exitCode = 0;
  GetExitCodeProcess(process_.get(), &exitCode);
  return exitCode;
}

std::optional<DWORD> WatchedProcess::WaitForExit(DWORD timeoutMs) {
  if (WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0) return std::nullopt;
  DWORD exitCode = 0;
  GetExitCodeProcess(process_.get(), &exitCode);
  return exitCode;
}

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string result(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
  return result;
}

std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
  return result;
}

std::wstring PathBesideThisProgram(const std::wstring& name) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  size_t slash = path.find_last_of(L"\\/");
  return path.substr(0, slash == std::wstring::npos ? 0 : slash + 1) + name;
}

// A GUI program for the watcher's own tests: shows windows with given texts
// or ends with a given exit code.
//   exit CODE                   ends with CODE (decimal, -1, or 0x...)
//   box CAPTION TEXT [...]      message boxes one after another; exit code: the last button
//   box1252                     a message box whose text is Windows-1252 bytes
//   details CAPTION TEXT DETAILS  a dialog like the launcher's error details; exit code: the button
//   args [ARGS...]              a message box with ARGS joined by '|'
//   cmdline ...                 a message box with the whole command line
//   env NAME                    a message box with the value of NAME, or "(unset)"
//   cwd                         a message box with the current directory

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

namespace {

constexpr int kDetailsDialogId = 101;

struct DetailsTexts {
  const wchar_t* caption;
  const wchar_t* text;
  const wchar_t* details;
};

INT_PTR CALLBACK DetailsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  switch (message) {
    case WM_INITDIALOG: {
      auto* texts = reinterpret_cast<const DetailsTexts*>(lParam);
      SetWindowTextW(dialog, texts->caption);
      SetDlgItemTextW(dialog, 1001, texts->text);
      SetDlgItemTextW(dialog, 1002, texts->details);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
      return TRUE;
  }
  return FALSE;
}

int ShowText(const wchar_t* caption, const std::wstring& text) {
  return MessageBoxW(nullptr, text.c_str(), caption, MB_OK);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 100;
  std::wstring mode = argv[1];

  if (mode == L"exit" && argc == 3) {
    return static_cast<int>(argv[2][0] == L'-' ? std::wcstol(argv[2], nullptr, 0) : std::wcstoul(argv[2], nullptr, 0));
  }
  if (mode == L"box" && argc >= 4 && argc % 2 == 0) {
    int result = 0;
    for (int i = 2; i < argc; i += 2) result = ShowText(argv[i], argv[i + 1]);
    return result;
  }
  if (mode == L"box1252") {
    return MessageBoxA(nullptr, "Tamo ya est\xE1 activo.", "Tamo", MB_OK | MB_ICONERROR);
  }
  if (mode == L"details" && argc == 5) {
    DetailsTexts texts = {argv[2], argv[3], argv[4]};
    return static_cast<int>(DialogBoxParamW(instance, MAKEINTRESOURCEW(kDetailsDialogId), nullptr, DetailsProc,
                                            reinterpret_cast<LPARAM>(&texts)));
  }
  if (mode == L"args") {
    std::wstring joined;
    for (int i = 2; i < argc; ++i) joined += (i > 2 ? L"|" : L"") + std::wstring(argv[i]);
    return ShowText(L"args", joined);
  }
  if (mode == L"cmdline") return ShowText(L"cmdline", GetCommandLineW());
  if (mode == L"env" && argc == 3) {
    wchar_t value[32767];
    DWORD length = GetEnvironmentVariableW(argv[2], value, 32767);
    return ShowText(L"env", length ? std::wstring(value, length) : std::wstring(L"(unset)"));
  }
  if (mode == L"cwd") {
    wchar_t directory[MAX_PATH];
    DWORD length = GetCurrentDirectoryW(MAX_PATH, directory);
    return ShowText(L"cwd", std::wstring(directory, length));
  }
  return 100;
}

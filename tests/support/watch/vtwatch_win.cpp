// vtwatch: runs a program, prints the texts of every window it shows, closes
// them, and prints the program's full 32-bit exit code.

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>

#include "tests/support/watch/watch.h"

namespace {

// Applies when --timeout is not given; a --timeout of 0 becomes INFINITE instead.
constexpr DWORD kDefaultTimeoutMs = 60000;

const char kUsage[] =
    "usage: vtwatch [--timeout MS] [--close ok|escape|closebox|none] [--cwd DIR]\n"
    "               [--set NAME=VALUE] [--unset NAME] [--raw \"ARGS\"] -- PROGRAM [ARGS...]\n"
    "  --timeout MS  end the program after MS milliseconds (0: never; default 60000)\n"
    "  --close       how each window is closed (default ok; none leaves it to the user)\n"
    "  --raw ARGS    appended verbatim to the command line after the quoted ARGS\n";

// A console gets UTF-16 so that it shows every character; a pipe or file gets
// the UTF-8 bytes unchanged.
void Print(const std::string& text, DWORD stream = STD_OUTPUT_HANDLE) {
  // GetConsoleMode succeeds only for a console handle, so a redirected stream falls through to
  // WriteFile with the raw UTF-8 bytes.
  HANDLE output = GetStdHandle(stream);
  DWORD mode = 0, written = 0;
  if (GetConsoleMode(output, &mode)) {
    std::wstring wide = FromUtf8(text);
    WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

// Flattens text to one line: a CR LF pair, a lone CR and a lone LF each become the two characters
// backslash and n, so "a\r\nb\rc" gives "a\nb\nc" with literal backslashes.
std::string OneLine(const std::string& text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' || text[i] == '\r') {
      result += "\\n";
    } else {
      result += text[i];
    }
  }
  return result;
}

void PrintWindowTexts(const WatchedWindow& window) {
  std::string line = "window class=\"" + window.className + "\" caption=\"" + OneLine(window.caption) +
                     "\" text=\"" + OneLine(window.text) + "\"\n";
  if (!window.details.empty()) {
    line += "details:\n";
    // Splits the details on LF. When find returns npos, min clamps it to the size, so the last
    // piece is still taken. A trailing LF adds no empty line, because start then equals the size.
    for (size_t start = 0; start < window.details.size();) {
      size_t end = std::min(window.details.find('\n', start), window.details.size());
      std::string detail = window.details.substr(start, end - start);
      if (!detail.empty() && detail.back() == '\r') detail.pop_back();
      line += "  " + detail + "\n";
      start = end + 1;
    }
  }
  Print(line);
}

int UsageError(const char* problem) {
  Print(std::string("vtwatch: ") + problem + "\n" + kUsage, STD_ERROR_HANDLE);
  // Exit code 2 is shared with a failed start and a timeout, so any run that ends in 0 printed an
  // exit-code line.
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  LaunchOptions options;
  DWORD timeoutMs = kDefaultTimeoutMs;
  CloseAction action = CloseAction::kOk;
  int i = 1;
  // Options come first, and each takes one value. Either "--" or the first argument not starting
  // with "--" ends them, and that argument is the program.
  for (; i < argc; ++i) {
    std::wstring option = argv[i];
    if (option == L"--") {
      ++i;
      break;
    }
    if (option.rfind(L"--", 0) != 0) break;  // the program
    if (i + 1 >= argc) return UsageError("an option lacks its value");
    std::wstring value = argv[++i];
    if (option == L"--timeout") {
      wchar_t* end = nullptr;
      unsigned long ms = std::wcstoul(value.c_str(), &end, 10);
      // Rejects an empty value and any trailing characters after the digits.
      if (value.empty() || *end) return UsageError("--timeout takes milliseconds");
      timeoutMs = ms == 0 ? INFINITE : static_cast<DWORD>(ms);
    } else if (option == L"--close") {
      if (value == L"ok") {
        action = CloseAction::kOk;
      } else if (value == L"escape") {
        action = CloseAction::kEscape;
      } else if (value == L"closebox") {
        action = CloseAction::kCloseBox;
      } else if (value == L"none") {
        action = CloseAction::kLeaveOpen;
      } else {
        return UsageError("--close takes ok, escape, closebox or none");
      }
    } else if (option == L"--cwd") {
      options.currentDirectory = value;
    } else if (option == L"--set") {
      // The search starts at index 1, so the name has at least one character and may itself begin
      // with '='.
      size_t equals = value.find(L'=', 1);
      if (equals == std::wstring::npos) return UsageError("--set takes NAME=VALUE");
      options.environment.emplace_back(value.substr(0, equals), value.substr(equals + 1));
    } else if (option == L"--unset") {
      // A nullopt value removes NAME from the child's environment copy.
      options.environment.emplace_back(value, std::nullopt);
    } else if (option == L"--raw") {
      options.rawArguments = value;
    } else {
      return UsageError("unknown option");
    }
  }
  if (i >= argc) return UsageError("no program given");
  options.program = argv[i];
  // Everything after the program is passed on as its arguments.
  options.arguments.assign(argv + i + 1, argv + argc);

  WatchedProcess process;
  if (!process.Start(options)) {
    DWORD error = GetLastError();
    Print("vtwatch: cannot start " + ToUtf8(options.program) + " (error " + std::to_string(error) + ")\n",
          STD_ERROR_HANDLE);
    return 2;
  }
  DWORD exitCode = process.RunToEnd(timeoutMs, action, PrintWindowTexts);
  // A terminated program gets no exit-code line, only this message and exit code 2.
  if (process.timedOut()) {
    Print("vtwatch: the program still ran after " + std::to_string(timeoutMs) + " ms and was terminated\n",
          STD_ERROR_HANDLE);
    return 2;
  }
  char line[64];
  // Prints the code as hex and as a signed 32-bit value, so 0xFFFFFFFE shows as "exit code:
  // 0xFFFFFFFE (-2)".
  std::snprintf(line, sizeof line, "exit code: 0x%08lX (%ld)\n", exitCode, static_cast<long>(static_cast<LONG>(exitCode)));
  Print(line);
  return 0;
}

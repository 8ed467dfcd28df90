#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/text_buffer.h"

// Restarting the application when it ends with one of the exit codes it names.
// The launcher restarts by starting a new copy of itself, so what limits the
// restarts crosses processes in an environment variable: the start times of
// the earlier restarts, in seconds, comma separated ("4711,4730"), newest
// last. The clock is the caller's; it must be one that every process shares
// and that a change of the date does not move (GetTickCount() / 1000). Times
// are 32-bit: a 32-bit launcher then formats them without 64-bit division.

constexpr const char* kRestartHistoryVariable = "VANTREL_RESTARTS";

// At most this many restarts within any kRestartWindowSeconds: an application
// that fails at once every time is not started over and over.
constexpr std::size_t kMaxRestartsInWindow = 5;
constexpr std::uint32_t kRestartWindowSeconds = 60;

// The longest history written: kMaxRestartsInWindow times of 10 digits and
// the commas between them.
constexpr std::size_t kMaxHistoryLength = kMaxRestartsInWindow * 11 - 1;

// Calls visit(code, context) for each code of the stored list of exit codes
// (below), in order; false when the list is not one, after the codes before
// the fault were visited.
bool VisitExitCodes(std::string_view text, void (*visit)(std::uint32_t code, void* context), void* context);

// The stored list of exit codes ("3,17,-1": decimal numbers, a minus sign
// allowed, separated by commas, spaces around them allowed; empty: none) as
// the 32-bit values a process ends with: -1 is 0xFFFFFFFF, and 4294967295
// names it too. False, with codes emptied, for anything else (a number
// beyond 32 bits, an empty entry, another character).
bool ParseExitCodeList(std::string_view text, std::vector<std::uint32_t>* codes);

// The history's times, oldest first. Anything but at most kMaxRestartsInWindow
// decimal numbers (none above now) separated by single commas, such as a text
// another program or a user left, is read as no history at all: false, with
// times emptied.
struct RestartTimes {
  std::uint32_t at[kMaxRestartsInWindow];
  std::size_t count;
};
bool ParseRestartHistory(std::string_view text, std::uint32_t now, RestartTimes* times);

struct RestartDecision {
  bool restart;
  char history[kMaxHistoryLength + 1];  // for the new copy's environment when restart is true
  // What AppendRestartExplanation says.
  std::uint32_t exitCode;
  bool listed;
  bool historyUnreadable;
  std::uint32_t restarts;  // within the window: before this one, or with it when restarting
};

// Whether a process that ended with exitCode, listed or not among the
// restart codes, is started again: it is listed and fewer than
// kMaxRestartsInWindow restarts of history happened in the last
// kRestartWindowSeconds. The new history holds those restarts and this one
// (now).
RestartDecision DecideRestart(bool listed, std::uint32_t exitCode, std::string_view history, std::uint32_t now);

// Appends the decision as one line for the troubleshooting log. Apart from
// DecideRestart so that a launcher that logs nothing carries none of it.
void AppendRestartExplanation(TextBuffer* say, const RestartDecision& decision);

/*
 * Turns a line-based test script into a vector of Step records, one for each line that is neither
 * blank nor a comment. The first word of a line is matched against a keyword table to pick the
 * StepKind. The rest of the line is then split into the word, text or number fields according to
 * that kind's operand rules. At the first bad line parsing stops and returns false, with the line
 * number and line text in error; steps parsed before it stay in steps.
 */
#include "tests/support/jvm/script.h"

#include <cstdlib>

namespace {

struct KindName {
  const char* name;
  StepKind kind;
};

constexpr KindName kKinds[] = {
    {"out", StepKind::kOut},         {"err", StepKind::kErr},
    {"args", StepKind::kArgs},       {"property", StepKind::kProperty},
    {"cwd", StepKind::kCwd},         {"thread-name", StepKind::kThreadName},
    {"throw", StepKind::kThrow},     {"exit", StepKind::kExit},
    {"abort", StepKind::kAbort},     {"vfprintf", StepKind::kVfprintf},
    {"sleep", StepKind::kSleep},     {"thread", StepKind::kThread},
    {"window", StepKind::kWindow},   {"wait-stop", StepKind::kWaitStop},
    {"write", StepKind::kWrite},     {"wait-file", StepKind::kWaitFile},
    {"err-print", StepKind::kErrPrint}, {"out-bulk", StepKind::kOutBulk},
    {"thread-abort", StepKind::kThreadAbort},
    {"refuse-exit", StepKind::kRefuseExit},
    {"unload-gate", StepKind::kUnloadGate},
    {"set-err", StepKind::kSetErr},  {"vfprintf-repeat", StepKind::kVfprintfRepeat},
    {"out-print", StepKind::kOutPrint}, {"out-byte", StepKind::kOutByte},
    {"env", StepKind::kEnv},         {"set-accessible", StepKind::kSetAccessible},
};

// Cuts the first space-separated word off `rest`.
std::string TakeWord(std::string& rest) {
  std::size_t space = rest.find(' ');
  std::string word = rest.substr(0, space);
  // With no space the rest becomes empty. A double space leaves a leading space, so the next
  // TakeWord returns an empty word; for example, "exit  3" fails with "needs a number".
  rest = space == std::string::npos ? std::string() : rest.substr(space + 1);
  return word;
}

bool ParseNumber(const std::string& word, long& number) {
  // This check is needed because strtol on an empty string leaves end at the terminator, which
  // would wrongly count as a parsed 0.
  if (word.empty()) return false;
  char* end = nullptr;
  number = std::strtol(word.c_str(), &end, 10);
  // Trailing characters fail the parse, so "12x" is rejected, but leading whitespace or a sign is
  // still accepted by strtol.
  return *end == '\0';
}

}  // namespace

bool ParseScript(const std::string& text, std::vector<Step>& steps, std::string& error) {
  std::size_t start = 0;
  int lineNumber = 0;
  while (start < text.size()) {
    std::size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    std::string line = text.substr(start, stop - start);
    // Stepping past the newline means a trailing "\n" does not produce an extra empty line.
    start = stop + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A comment must start in column 0; " # x" yields an empty keyword and fails as an unknown
    // step.
    if (line.empty() || line[0] == '#') continue;

    std::string rest = line;
    std::string keyword = TakeWord(rest);
    const KindName* found = nullptr;
    // The loop does not break early, so if a name appeared twice, the later entry would win.
    for (const KindName& k : kKinds)
      if (keyword == k.name) found = &k;
    auto fail = [&](const char* what) {
      error = "line " + std::to_string(lineNumber) + ": " + what + ": " + line;
      return false;
    };
    if (!found) return fail("unknown step");

    Step step;
    step.kind = found->kind;
    step.line = lineNumber;
    switch (step.kind) {
      case StepKind::kOut:
      case StepKind::kErr:
      case StepKind::kVfprintf:
      case StepKind::kErrPrint:
      case StepKind::kRefuseExit:
      case StepKind::kOutPrint:
        step.text = rest;
        break;
      case StepKind::kArgs:
      case StepKind::kCwd:
      case StepKind::kThreadName:
      case StepKind::kAbort:
        // A single trailing space is fine, because TakeWord drops it; "args  " with two spaces
        // fails.
        if (!rest.empty()) return fail("takes no operand");
        break;
      case StepKind::kProperty:
      case StepKind::kEnv:
      case StepKind::kWaitStop:
      case StepKind::kWaitFile:
      case StepKind::kUnloadGate:
      case StepKind::kSetErr:
      case StepKind::kOutByte:
        // The whole remainder, spaces included, becomes the operand.
        step.word = rest;
        if (step.word.empty()) return fail("needs an operand");
        break;
      case StepKind::kThrow:
      case StepKind::kWrite:
      case StepKind::kSetAccessible:
        step.word = TakeWord(rest);
        step.text = rest;
        if (step.word.empty()) return fail("needs an operand");
        break;
      case StepKind::kExit:
      case StepKind::kSleep:
      case StepKind::kThread:
      case StepKind::kWindow:
      case StepKind::kOutBulk:
      case StepKind::kThreadAbort:
      case StepKind::kVfprintfRepeat:
        // "thread 2 worker" gives number 2 and text "worker", while "sleep 250 x" is rejected by
        // the check below.
        if (!ParseNumber(TakeWord(rest), step.number)) return fail("needs a number");
        step.text = rest;
        if (step.kind == StepKind::kExit || step.kind == StepKind::kSleep || step.kind == StepKind::kOutBulk ||
            step.kind == StepKind::kThreadAbort) {
          if (!rest.empty()) return fail("takes one number");
        }
        break;
    }
    steps.push_back(step);
  }
  return true;
}

#pragma once

#include <string>
#include <vector>

// One step of the script that a class's main acts out (see README.md).
enum class StepKind {
  kOut,         // out TEXT
  kErr,         // err TEXT
  kArgs,        // args
  kProperty,    // property NAME
  kCwd,         // cwd
  kThreadName,  // thread-name
  kThrow,       // throw CLASS [TEXT]
  kExit,        // exit CODE
  kAbort,       // abort
  kVfprintf,    // vfprintf TEXT
  kSleep,       // sleep MS
  kThread,      // thread MS [TEXT]
  kWindow,      // window MS TITLE
  kWaitStop,    // wait-stop ARG
  kWaitFile,    // wait-file FILE
  kWrite,       // write FILE TEXT
  kRefuseExit,  // refuse-exit TEXT
  kErrPrint,    // err-print TEXT
  kOutBulk,     // out-bulk BYTES
  kThreadAbort, // thread-abort MS
  kUnloadGate,  // unload-gate FILE
  kSetErr,      // set-err FILE
  kVfprintfRepeat,  // vfprintf-repeat COUNT TEXT
  kOutPrint,    // out-print TEXT
  kOutByte,     // out-byte TEXT
  kEnv,         // env NAME
  kSetAccessible,  // set-accessible MODULE/PACKAGE MEMBER
};

struct Step {
  StepKind kind = StepKind::kOut;
  long number = 0;   // CODE, MS, BYTES or COUNT
  std::string word;  // NAME, CLASS, ARG or FILE
  std::string text;  // TEXT or TITLE: the rest of the line, may be empty
  int line = 0;      // line number in the script, for stack traces
};

// Parses a UTF-8 script: one step per line, '#' starts a comment line, blank
// lines are skipped, a trailing carriage return is dropped. A line that is
// not a step is reported in `error` ("line N: ...") and parsing stops.
bool ParseScript(const std::string& text, std::vector<Step>& steps, std::string& error);

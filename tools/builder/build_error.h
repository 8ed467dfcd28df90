#pragma once

#include <stdexcept>
#include <string>
#include <utility>

// The one failure of the builder: a complete, user-facing sentence that
// already names the file (and, for configuration files, the line and key).
// The command line prints it and leaves no output file behind.
class BuildError : public std::runtime_error {
 public:
  explicit BuildError(const std::string& message) : std::runtime_error(message) {}
};

// A check of the TOML library that its input broke, reported as any other
// failure; `check` is the library's condition, for the fuzz target.
class LibraryCheckError : public BuildError {
 public:
  LibraryCheckError(const std::string& message, std::string failedCheck)
      : BuildError(message), check(std::move(failedCheck)) {}
  std::string check;
};

#pragma once

#include <stdexcept>
#include <string>

// The one failure of the builder: a complete, user-facing sentence that
// already names the file (and, for configuration files, the line and key).
// The command line prints it and leaves no output file behind.
class BuildError : public std::runtime_error {
 public:
  explicit BuildError(const std::string& message) : std::runtime_error(message) {}
};

#pragma once

#include <string>

// A starter configuration for an application whose main class is
// `mainClass`: every key at its default value, each with a comment saying
// what it does. Building from it gives the same launcher as a file that sets
// only the main class. Throws BuildError when `mainClass` cannot be one.
std::string StarterConfiguration(const std::string& mainClass);

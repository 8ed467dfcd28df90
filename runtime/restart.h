#pragma once

#include <cstdint>

// Ends the run with a restart when the application asked for one by its exit
// code (restart-exit-codes, within the limits of runtime/restart_rules.h):
// lets the single-instance mutex and the extracted archives go, then starts
// a new copy of the launcher with the same command line, in the directory it
// was started in, its environment telling the copy of the earlier restarts.
// The caller then ends the process with exitCode. Nothing in a service (its
// service manager restarts it), nothing after the first call of a process,
// and nothing is reported: a copy that cannot start leaves the process to
// end as it would have.
void RestartIfAsked(std::uint32_t exitCode);

#pragma once

#include "runtime/java_calls.h"

// The running instance's side of on-second-start = "forward": a message-only
// window (ui/single_instance.h names it) on a thread of its own takes what a
// second start sends and calls forward-method with it on that thread,
// attached to the VM for each call, in the order received.

// Starts the thread, whose calls go through `calls` (their failures to the
// log). A failure leaves this instance without a receiver: a second start
// then shows its message. Nothing is reported.
void StartForwarding(const JavaCallPlatform& calls);

// No forwarded call starts after this returns, and one in progress has
// ended: called once the VM is destroyed, before its library goes.
void StopForwarding();

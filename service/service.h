#pragma once

// Handles the install, uninstall and service-run switches. count and vector
// are the launcher's split command line, element 0 the reserved slot. True
// when a switch was recognised and handled, whatever the outcome.
bool HandleServiceCommand(int count, char** vector);

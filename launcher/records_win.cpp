/*
 * The single configuration record and state record, shared by the whole launcher.
 */
#include "launcher/records.h"

LauncherConfig launcherConfig;
LauncherState launcherState;

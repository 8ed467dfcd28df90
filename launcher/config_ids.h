/*
 * Fixed numeric keys under which the launcher's settings and message texts sit in the executable's
 * string table. The launcher reads each one with LoadConfigString, and a tool that writes a
 * configuration must store the value under the same key. Changing a number therefore breaks
 * configurations written with the old one.
 */
#pragma once

// String-table identifiers of the launcher's configuration (1024 to 1904 in
// steps of 16). Shared by the launcher and the tools that write it.
namespace config_id {
// Every value is a multiple of 16, so each entry is the first string of its own 16-string block of
// the Windows string table. A new identifier should keep this step and must not reuse a number.
inline constexpr unsigned kJniVersion = 1024;
inline constexpr unsigned kJvmPath = 1040;
inline constexpr unsigned kJvmOptions = 1056;
inline constexpr unsigned kClassPath = 1072;
inline constexpr unsigned kDeleteExtractedOnExit = 1088;
inline constexpr unsigned kExtractionMode = 1104;
inline constexpr unsigned kJvmSearchOrder = 1120;
inline constexpr unsigned kInstallSwitch = 1136;
inline constexpr unsigned kUninstallSwitch = 1152;
inline constexpr unsigned kServiceRunSwitch = 1168;
inline constexpr unsigned kWorkingDirectory = 1184;
// This entry is stored scrambled as hexadecimal text. launcherConfig keeps both the stored form,
// which also names the extraction directory, and the descrambled slash form.
inline constexpr unsigned kMainClass = 1200;
inline constexpr unsigned kAppOptions = 1216;
inline constexpr unsigned kIniFileName = 1232;
inline constexpr unsigned kRestoreStartDirectory = 1248;
inline constexpr unsigned kChangeDirectoryEarly = 1264;
inline constexpr unsigned kServiceName = 1280;
inline constexpr unsigned kServiceDescription = 1296;
inline constexpr unsigned kServiceStartArguments = 1312;
inline constexpr unsigned kServiceStopArguments = 1328;
inline constexpr unsigned kServiceStopBySystemExit = 1344;
inline constexpr unsigned kServiceManualStart = 1360;
inline constexpr unsigned kServiceInteractive = 1376;
inline constexpr unsigned kAllowMultipleInstances = 1392;
inline constexpr unsigned kStdOutMode = 1408;
inline constexpr unsigned kStdErrMode = 1424;
inline constexpr unsigned kStdOutFile = 1440;
inline constexpr unsigned kStdErrFile = 1456;
inline constexpr unsigned kSplashTitle = 1472;
inline constexpr unsigned kSplashWaitForWindow = 1488;
inline constexpr unsigned kSplashSeconds = 1504;
inline constexpr unsigned kPriority = 1520;
inline constexpr unsigned kServiceDependencies = 1536;
inline constexpr unsigned kServiceOnly = 1552;
inline constexpr unsigned kStaticOptions = 1568;
// From here on the entries are message texts, each loaded into the launcherConfig field with the
// matching msg name. An entry that is missing or reads "<null>" loads as an empty text.
inline constexpr unsigned kMsgAlreadyRunning = 1584;
inline constexpr unsigned kMsgFileAccess = 1600;
inline constexpr unsigned kMsgJvmNotFound = 1616;
inline constexpr unsigned kMsgJavaVersionMissing = 1632;
inline constexpr unsigned kMsgCannotLoadJvm = 1648;
inline constexpr unsigned kMsgNoJniInterfaces = 1664;
inline constexpr unsigned kMsgCannotCreateVm = 1680;
inline constexpr unsigned kMsgCannotAttachThread = 1696;
inline constexpr unsigned kMsgClassNotFound = 1712;
inline constexpr unsigned kMsgMethodNotFound = 1728;
inline constexpr unsigned kMsgObjectCreationFailed = 1744;
inline constexpr unsigned kMsgStringArgumentFailed = 1760;
inline constexpr unsigned kMsgInvokeFailed = 1776;
inline constexpr unsigned kMsgServiceInstalled = 1792;
inline constexpr unsigned kMsgServiceUninstalled = 1808;
inline constexpr unsigned kMsgServiceAlreadyInstalled = 1824;
inline constexpr unsigned kMsgServiceStarted = 1840;
inline constexpr unsigned kMsgServiceStopped = 1856;
inline constexpr unsigned kMsgServiceCannotStart = 1872;
inline constexpr unsigned kMsgServiceStopTimeout = 1888;
inline constexpr unsigned kMsgServiceOnly = 1904;
}  // namespace config_id

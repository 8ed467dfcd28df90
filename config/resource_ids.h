#pragma once

// Identifiers of the resources a launcher carries: the one list that the
// launcher, the configuration builder and the tests use. The resource
// scripts (resources/*.rc, *.rci) cannot read C++ and spell the same numbers
// out; resources_test checks that the built launcher holds them.

namespace resource_id {

// Resources other than the string table.
inline constexpr unsigned kIconGroup = 1;         // RT_GROUP_ICON: the application's icon
inline constexpr unsigned kMessageTable = 1;      // RT_MESSAGETABLE: the event log's two entries
inline constexpr unsigned kManifest = 1;          // RT_MANIFEST
inline constexpr unsigned kVersionInfo = 1;       // RT_VERSION
inline constexpr unsigned kDetailsDialog = 101;   // RT_DIALOG: an error with its details
inline constexpr unsigned kSplashBitmap = 8000;   // RT_BITMAP: the splash picture
inline constexpr unsigned kArchives = 16000;      // RT_RCDATA: the embedded archives

// Controls of the details dialog.
inline constexpr int kDetailsIconControl = 1000;
inline constexpr int kDetailsMessageControl = 1001;  // hidden: the message is painted into its place
inline constexpr int kDetailsTextControl = 1002;

// Event-log message identifiers of the message table ("%1").
inline constexpr unsigned long kInformationEvent = 0x40000001;
inline constexpr unsigned long kErrorEvent = 0xC0000002;

}  // namespace resource_id

// String-table identifiers of the configuration: 1024 to 1920 in steps of
// 16. Each name says what the text is for, as the builder's key does.
namespace config_id {
inline constexpr unsigned kJniVersion = 1024;             // jni-version
inline constexpr unsigned kJvmPath = 1040;                // jvm-path
inline constexpr unsigned kJvmOptions = 1056;             // jvm-options
inline constexpr unsigned kClassPath = 1072;              // class-path
inline constexpr unsigned kDeleteExtractedOnExit = 1088;  // archives.delete-on-exit
inline constexpr unsigned kExtractionMode = 1104;         // archives.extraction
inline constexpr unsigned kJvmSearchOrder = 1120;         // jvm-search-order
inline constexpr unsigned kInstallSwitch = 1136;          // service.install-switch
inline constexpr unsigned kUninstallSwitch = 1152;        // service.uninstall-switch
inline constexpr unsigned kServiceRunSwitch = 1168;       // service.run-switch
inline constexpr unsigned kWorkingDirectory = 1184;       // working-directory
inline constexpr unsigned kMainClass = 1200;              // main-class, stored scrambled
inline constexpr unsigned kAppOptions = 1216;             // app-options
inline constexpr unsigned kIniFileName = 1232;            // ini-file
inline constexpr unsigned kRestoreStartDirectory = 1248;  // restore-start-directory
inline constexpr unsigned kChangeDirectoryEarly = 1264;   // change-directory-early
inline constexpr unsigned kServiceName = 1280;            // service.name
inline constexpr unsigned kServiceDescription = 1296;     // service.description
inline constexpr unsigned kServiceStartArguments = 1312;  // service.start-arguments
inline constexpr unsigned kServiceStopArguments = 1328;   // service.stop-arguments
inline constexpr unsigned kServiceStopBySystemExit = 1344;  // service.stop-by-system-exit
inline constexpr unsigned kServiceManualStart = 1360;     // service.manual-start
inline constexpr unsigned kServiceInteractive = 1376;     // service.interactive
inline constexpr unsigned kAllowMultipleInstances = 1392;  // allow-multiple-instances
inline constexpr unsigned kStdOutMode = 1408;             // stdout-mode
inline constexpr unsigned kStdErrMode = 1424;             // stderr-mode
inline constexpr unsigned kStdOutFile = 1440;             // stdout-file
inline constexpr unsigned kStdErrFile = 1456;             // stderr-file
inline constexpr unsigned kSplashTitle = 1472;            // splash.title
inline constexpr unsigned kSplashWaitForWindow = 1488;    // splash.wait-for-window
inline constexpr unsigned kSplashSeconds = 1504;          // splash.seconds
inline constexpr unsigned kPriority = 1520;               // priority
inline constexpr unsigned kServiceDependencies = 1536;    // service.dependencies
inline constexpr unsigned kServiceOnly = 1552;            // service.service-only
inline constexpr unsigned kStaticOptions = 1568;          // static-options

// The messages ([messages] in the builder's configuration).
inline constexpr unsigned kMsgAlreadyRunning = 1584;
inline constexpr unsigned kMsgFileAccess = 1600;
// An embedded archive that cannot be written. (Older documents call this
// entry "JVM not found", which it never was.)
inline constexpr unsigned kMsgArchiveNotWritten = 1616;
// No usable Java runtime was found.
inline constexpr unsigned kMsgJavaNotFound = 1632;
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

// on-second-start: "0" shows the already-running message, "1" brings the
// running instance's window to the front.
inline constexpr unsigned kOnSecondStart = 1920;

inline constexpr unsigned kFirst = kJniVersion;
inline constexpr unsigned kLast = kOnSecondStart;
inline constexpr unsigned kStep = 16;
}  // namespace config_id

#pragma once

#include "base/windows_api.h"

#include <cstdint>
#include <string>

// Every setting of the launcher, from its string table and the INI file.
// Texts are never null: a missing entry is an empty text.
//
// Threads: LoadConfiguration fills it on the main thread before any other
// thread starts. The start-up then refines a few values, still on the main
// thread and before main is called: jvmPath becomes the runtime found,
// classPath gains the extracted archives, jvmOptions the class-path option
// and the heap sizes of the percents, and stdOutMode/stdErrMode drop to 0
// when capture cannot be set up. Every other thread only reads it.
struct LauncherConfig {
  std::string mainClassScrambled;  // as stored: hexadecimal
  std::string mainClass;           // descrambled, in slash form (a/b/Main)
  std::string jvmPath;
  std::string classPath;
  std::string mainModule;  // "module" or "module/main.Class"; empty: not modular
  std::string modulePath;
  std::string jvmOptions;
  std::string java9Options;  // for a runtime of Java 9 or later only
  std::int32_t maxHeapPercent = 0;      // 0: not set
  std::int32_t initialHeapPercent = 0;  // 0: not set
  std::int32_t maxHeap32BitMb = 0;      // 0: kDefault32BitHeapCapMb
  std::string jvmSearchOrder;
  std::string jvmMaxVersion;  // empty: no limit
  std::string jniVersionText;
  std::int32_t jniVersion = 0;
  std::string appOptions;
  std::string staticOptions;
  std::string workingDirectory;
  bool changeDirectoryEarly = false;
  bool restoreStartDirectory = false;
  bool allowMultipleInstances = false;
  // What a second start does: 1 brings the running instance's window
  // forward, 2 also hands it the arguments; anything else shows
  // msgAlreadyRunning.
  std::int32_t onSecondStart = 0;
  std::string forwardMethod;  // dotted: the class, then the method's name
  // Names the single-instance lock and the extraction folder; empty: the
  // main class does (descrambled for the lock, as stored for the folder).
  std::string instanceId;
  std::string appUserModelId;  // empty: not set
  std::string iniFileName;
  bool showConsole = false;  // from the INI file only
  bool iniFileRead = false;  // the INI file was there
  std::string logFile;       // from the INI file only: the troubleshooting log
  std::int32_t stdOutMode = 0;  // 0 unchanged, 1 file, 2 captured
  std::int32_t stdErrMode = 0;
  std::string stdOutFile;
  std::string stdErrFile;
  std::string restartExitCodes;  // "3,17,-1": see runtime/restart_rules.h

  std::int32_t extractionMode = 0;  // 0 executable's directory, 1 subdirectory, else temporary directory
  bool deleteExtractedOnExit = false;

  std::string splashTitle;
  std::int32_t splashSeconds = 0;
  bool splashWaitForWindow = false;

  std::string serviceName;
  std::string serviceDescription;
  std::string installSwitch;
  std::string uninstallSwitch;
  std::string serviceRunSwitch;
  std::string serviceStartArguments;
  std::string serviceStopArguments;
  std::string serviceDependencies;
  bool serviceManualStart = false;
  bool serviceStopBySystemExit = false;
  bool serviceInteractive = false;
  bool serviceOnly = false;

  std::string msgAlreadyRunning;
  std::string msgFileAccess;
  std::string msgArchiveNotWritten;
  std::string msgJavaNotFound;
  std::string msgCannotLoadJvm;
  std::string msgNoJniInterfaces;
  std::string msgCannotCreateVm;
  std::string msgCannotAttachThread;
  std::string msgClassNotFound;
  std::string msgMethodNotFound;
  std::string msgObjectCreationFailed;
  std::string msgStringArgumentFailed;
  std::string msgInvokeFailed;
  std::string msgServiceInstalled;
  std::string msgServiceUninstalled;
  std::string msgServiceAlreadyInstalled;
  std::string msgServiceStarted;
  std::string msgServiceStopped;
  std::string msgServiceCannotStart;
  std::string msgServiceStopTimeout;
  std::string msgServiceOnly;
};

// Never destroyed: it is read until the process ends, also by threads that
// outlive WinMain, and its texts need no freeing then.
extern LauncherConfig& launcherConfig;

// One string-table entry of module (null: the executable) as a new text;
// empty when the entry is missing or reads "<null>". Entries of any length
// load whole.
std::string LoadConfigString(HMODULE module, UINT id);

// Fills launcherConfig from the executable's string table, then applies the
// INI file, the PATH extension and the process priority. Reports nothing.
void LoadConfiguration();

// Appends the directories of jvmPath to the process's PATH, deepest first.
void ExtendPath();

#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/builder/archive_resource.h"
#include "tools/builder/manifest.h"
#include "tools/builder/resources.h"
#include "tools/builder/settings.h"
#include "tools/builder/string_table.h"
#include "tools/builder/version_info.h"

// Everything a configuration puts into a launcher.
struct LauncherConfiguration {
  StringTable strings;  // every setting and message, in the code page of manifest.codePage
  std::vector<EmbeddedArchive> archives;     // as read from a launcher (for printing)
  Resource archiveResource;  // resource_id::kArchives as it is written; the archives themselves are streamed
  std::vector<std::uint8_t> splashBitmap;  // bitmap resource_id::kSplashBitmap; empty: none
  std::vector<Resource> icon;              // RT_ICON images and their RT_GROUP_ICON; empty: none
  VersionInfo version;
  ManifestSettings manifest;
  bool console = false;  // a console launcher: marked for the console subsystem, not kept in the resources
  // apply-jar-manifest: false for a configuration read from a launcher, whose
  // java9-options hold what its jar's manifest gave already.
  bool applyJarManifest = true;
  std::filesystem::path directory;  // of the configuration file: relative paths start here
  std::vector<std::filesystem::path> inputFiles;  // the files read, for a depfile
  std::vector<std::string> warnings;  // "FILE:LINE: KEY: warning: ..." for standard error; the build goes on
};

// Reads and checks a TOML configuration. Paths in it are relative to its
// directory. Every problem throws BuildError as "FILE:LINE: KEY: problem".
LauncherConfiguration ReadConfigurationFile(const std::filesystem::path& path);

// With applyJarManifest: finds the jar that holds the main class (the
// [archives] files in order, then the class-path entries that can be read
// now, a relative one beside the output launcher in `outputDirectory` or
// else in the configuration's folder; a folder gives its .jar and .zip
// files) and appends to java9-options what its manifest asks for
// (OptionsFromManifest). What it cannot apply becomes warnings ("JAR:
// Launcher-Agent-Class a.Agent is not applied: ..."); the class-path jars
// read become input files. Throws BuildError naming the jar when its
// manifest cannot be read.
void ApplyJarManifest(LauncherConfiguration& configuration, const std::filesystem::path& outputDirectory);

// The configuration of a file that sets only `mainClass`: every other key at
// its default.
LauncherConfiguration DefaultConfiguration(const std::string& mainClass);

// A launcher's resources with the configured ones in place of the ones a
// configuration owns (string table, icons, splash bitmap, archives, version
// information, manifest; config/resource_ids.h numbers them). Throws
// BuildError naming `fileName` when the resources are not those of a
// launcher (no details dialog or message table).
// The archive resource is moved out of `configuration`: archives can be large.
std::vector<Resource> ApplyConfiguration(std::vector<Resource> resources, LauncherConfiguration& configuration,
                                         const std::string& fileName);

// The configuration a launcher carries.
LauncherConfiguration ConfigurationFromResources(const std::vector<Resource>& resources, const std::string& fileName);

// The names under which the embedded files are written out (--print
// --extract), relative to the directory the printed configuration is saved
// in; UTF-8.
struct ExtractedFileNames {
  std::string icon;                   // empty: no icon
  std::string splashBitmap;           // empty: no splash bitmap
  std::vector<std::string> archives;  // one for each of LauncherConfiguration::archives
};

// Their own names for the archives, "icon.ico" and "splash.bmp".
ExtractedFileNames ExtractedNames(const LauncherConfiguration& configuration);

// The configuration as TOML. With `extracted`, the TOML names the embedded
// files by those names; without it they are only listed in comments.
std::string PrintConfiguration(const LauncherConfiguration& configuration,
                               const ExtractedFileNames* extracted = nullptr);

// The value of one setting as a printed configuration writes it ("true",
// "\"captured\""); empty for the keys that name files.
std::string PrintedValue(const LauncherConfiguration& configuration, const Setting& setting);

// True for a name Java accepts as a class name: identifiers separated by
// dots, none a reserved word. The name is in the code page's encoding.
bool IsValidJavaClassName(const std::string& name, CodePage codePage = CodePage::kSystem);

// Why the UTF-8 text `utf8` cannot be the main class of a launcher in
// `codePage` ("\"x.1\" is not a valid Java class name"); empty when it can.
// Characters beyond Windows-1252 are the caller's to refuse.
std::string MainClassProblem(const std::string& utf8, CodePage codePage);

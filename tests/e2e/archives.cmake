# Launchers with embedded archives for archives_e2e: configured by the
# builder from configurations written here, and two copies whose archive
# resource is damaged afterwards, as no builder writes it.

set(archive_fixtures ${CMAKE_CURRENT_BINARY_DIR}/archive-fixtures)
# CONFIGURE writes only changed contents, so the launchers are not rebuilt
# at every configure run.
file(CONFIGURE OUTPUT ${archive_fixtures}/a.jar CONTENT "first archive\n")
file(CONFIGURE OUTPUT ${archive_fixtures}/b.zip CONTENT "second archive, a little longer\n")
file(CONFIGURE OUTPUT ${archive_fixtures}/zz_x.jar CONTENT "must never leave its directory\n")
# With the temporary directory and the stored main class, a path beyond the
# system's 260 characters.
string(REPEAT "n" 230 long_stem)
file(CONFIGURE OUTPUT ${archive_fixtures}/${long_stem}.jar CONTENT "long name\n")

# archive_launcher(NAME MAIN_CLASS EXTRACTION FILES...): bin/NAME.exe.
function(archive_launcher name main_class extraction)
  list(TRANSFORM ARGN PREPEND "\"")
  list(TRANSFORM ARGN APPEND "\"")
  list(JOIN ARGN ", " files)
  file(CONFIGURE OUTPUT ${archive_fixtures}/${name}.toml @ONLY CONTENT
"main-class = \"${main_class}\"
class-path = \"Tamo.jar;lib\"

[archives]
files = [${files}]
extraction = \"${extraction}\"

[messages]
file-access = \"Error en acceso a fichero/directorio: %s\"
")
  vantrel_configure_launcher(${name} ${archive_fixtures}/${name}.toml)
  # What the test expects of the launcher, from what was given to the
  # builder here: the files it was given, and the stored main class
  # scrambled by the build's own routine (cmake/VantrelScramble.cmake).
  vantrel_scramble(stored "${main_class}")
  set_property(GLOBAL APPEND_STRING PROPERTY VANTREL_ARCHIVE_LAUNCHERS
    "    {L\"${name}.exe\", \"${main_class}\", \"${stored}\", {${files}}},\n")
endfunction()

archive_launcher(archives_temp vantrel.test.ArchivesTemp temp a.jar b.zip)
archive_launcher(archives_subdirectory vantrel.test.ArchivesSubdirectory subdirectory a.jar b.zip)
archive_launcher(archives_here vantrel.test.ArchivesHere executable-directory a.jar b.zip)
archive_launcher(archives_long_name vantrel.test.ArchivesLongName temp a.jar ${long_stem}.jar)
archive_launcher(archives_damage_base vantrel.test.ArchivesDamaged temp a.jar zz_x.jar)

set(damage ${CMAKE_CURRENT_SOURCE_DIR}/damage_archive_resource.py)
set(damage_base ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/archives_damage_base.exe)
set(damaged_launchers)
foreach(variant bad_name overlong_size)
  if(variant STREQUAL "bad_name")
    # Same length: the entry now climbs out of its directory.
    set(change --rename zz_x.jar "..\\x.jar")
  else()
    set(change --size a.jar 0x7FFFFFF0)
  endif()
  set(output ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/archives_${variant}.exe)
  add_custom_command(OUTPUT ${output}
    COMMAND /usr/bin/python3 ${damage} ${damage_base} ${output} ${change}
    DEPENDS archives_damage_base ${damage_base} ${damage}
    VERBATIM)
  list(APPEND damaged_launchers ${output})
endforeach()
add_custom_target(archives_damaged ALL DEPENDS ${damaged_launchers})

# The launchers above as the test knows them, and where their archives' files
# are (a build path, which Wine maps to drive Z:).
get_property(archive_launchers GLOBAL PROPERTY VANTREL_ARCHIVE_LAUNCHERS)
file(CONFIGURE OUTPUT ${archive_fixtures}/archive_launchers.h @ONLY CONTENT
"// Written by archives.cmake: each launcher it configures, with its main
// class, that class as the launcher stores it, and the archives it was given.
#pragma once

#include <vector>

struct ArchiveLauncher {
  const wchar_t* file;
  const char* mainClass;
  const char* storedMainClass;
  std::vector<const char*> archives;
};

inline constexpr char kArchiveFixtures[] = \"@archive_fixtures@\";
inline const ArchiveLauncher kArchiveLaunchers[] = {
@archive_launchers@};
")

vantrel_add_wine_test(archives_e2e archives_test.cpp LIBS vantrel_watch vantrel_portable)
target_include_directories(archives_e2e PRIVATE ${archive_fixtures})
add_dependencies(archives_e2e archives_temp archives_subdirectory archives_here archives_long_name archives_damaged)

# The same on the real Java VM: the example's main class compiled here, in
# archives the test makes (archives_real_vm_test.cpp).
find_program(VANTREL_JAVAC javac)
if(VANTREL_JAVAC)
  set(real_vm_source ${CMAKE_CURRENT_SOURCE_DIR}/java/archives/com/tamo/ui/TamoLauncher.java)
  set(real_vm_classes ${CMAKE_CURRENT_BINARY_DIR}/archives-real-vm-classes)
  set(real_vm_class ${real_vm_classes}/com/tamo/ui/TamoLauncher.class)
  add_custom_command(OUTPUT ${real_vm_class}
    COMMAND ${VANTREL_JAVAC} --release 8 -d ${real_vm_classes} ${real_vm_source}
    DEPENDS ${real_vm_source}
    VERBATIM)
  add_custom_target(archives_real_vm_classes DEPENDS ${real_vm_class})
  vantrel_add_real_vm_test(archives_real_vm archives_real_vm_test.cpp LIBS vantrel_watch)
  target_compile_definitions(archives_real_vm PRIVATE VANTREL_ARCHIVES_REAL_VM_CLASS="${real_vm_class}")
  add_dependencies(archives_real_vm archives_real_vm_classes vantrel)
endif()

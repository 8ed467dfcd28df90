# Windows build (mingw-w64): the launcher, its test launchers and the tests
# that run under Wine.

# Small by habit: no exceptions or RTTI in the product, optimised across
# files at link time, functions that nothing references are dropped, and the
# C and C++ runtimes are linked in statically so that the executable imports
# system DLLs only.
#  - No -fdata-sections: mingw's GCC then puts zero-initialised variables in
#    .data$ sections, which take room in the file (8 KB for the captured
#    text alone); without it they go to .bss.
#  - The program is optimised as one partition (-flto-partition=one): with
#    the default partitioning GCC 12 stops with an internal compiler error
#    (binds_to_current_def_p, in its alias pass), in a function that moves
#    with every change of the code.
#  - i686 code keeps the stack at the 4-byte alignment that the system's
#    calling convention guarantees (-mpreferred-stack-boundary=2) instead of
#    re-aligning it to 16 bytes in every function that calls another: the
#    product uses no SSE, and a variable that needs more (alignas) is still
#    aligned where it lives. It keeps no frame pointer either
#    (-fomit-frame-pointer, as x86_64 code does by default): a register more
#    and no frame set-up in each function, about 1 KB in all.
#  - Data is never imported from a DLL by pointer fix-ups
#    (-Wl,--disable-auto-import): the start-up code's fix-up routine is left
#    out (launcher/lean_runtime_win.cpp), and such an import fails the link.
#  - The objects also carry ordinary code (-ffat-lto-objects): the tests and
#    the builder link them without link-time optimisation (-fno-lto), which
#    mixing optimised objects with theirs would need.
set(VANTREL_PRODUCT_COMPILE_OPTIONS -Os -flto -ffat-lto-objects -ffunction-sections -fno-exceptions -fno-rtti
    -fno-asynchronous-unwind-tables -D__USE_MINGW_ANSI_STDIO=0 -Wall -Wextra)
set(VANTREL_PRODUCT_LINK_OPTIONS -Os -flto -flto-partition=one -static -Wl,--disable-auto-import -Wl,--gc-sections -mwindows -s)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "i686")
  list(APPEND VANTREL_PRODUCT_COMPILE_OPTIONS -mpreferred-stack-boundary=2 -fomit-frame-pointer)
  list(APPEND VANTREL_PRODUCT_LINK_OPTIONS -mpreferred-stack-boundary=2 -fomit-frame-pointer)
endif()

string(REPLACE "." "," version_commas "${PROJECT_VERSION}.0")

foreach(layer IN LISTS VANTREL_LAYERS)
  target_compile_options(${layer} PRIVATE ${VANTREL_PRODUCT_COMPILE_OPTIONS})
endforeach()

# vantrel_add_launcher(NAME RC_FILE): a launcher executable bin/NAME.exe whose
# resources come from RC_FILE (which includes resources/common.rci and an
# application configuration).
function(vantrel_add_launcher name rc_file)
  add_executable(${name} WIN32 ${CMAKE_SOURCE_DIR}/launcher/main_win.cpp
    ${CMAKE_SOURCE_DIR}/launcher/lean_runtime_win.cpp ${rc_file})
  target_link_libraries(${name} PRIVATE vantrel_service)
  target_compile_options(${name} PRIVATE ${VANTREL_PRODUCT_COMPILE_OPTIONS})
  target_link_options(${name} PRIVATE ${VANTREL_PRODUCT_LINK_OPTIONS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/resources ${CMAKE_BINARY_DIR}/generated)
  # The entry point sees every folder but the tools and tests.
  vantrel_layer(launcher DEPENDS service)
  target_include_directories(${name} PRIVATE ${CMAKE_BINARY_DIR}/layers/launcher)
  set_property(SOURCE ${rc_file} APPEND PROPERTY OBJECT_DEPENDS
    ${CMAKE_SOURCE_DIR}/resources/common.rci
    ${CMAKE_SOURCE_DIR}/resources/application.rci
    ${CMAKE_SOURCE_DIR}/resources/messages.bin
    ${CMAKE_SOURCE_DIR}/resources/vantrel.manifest
    ${CMAKE_SOURCE_DIR}/resources/vantrel.ico
    ${CMAKE_SOURCE_DIR}/resources/splash.bmp
    ${CMAKE_BINARY_DIR}/generated/vantrel_generated.h)
endfunction()

file(WRITE ${CMAKE_BINARY_DIR}/generated/vantrel_generated.h.in
  "#define VT_STORED_MAIN_CLASS \"@VANTREL_STORED_MAIN_CLASS@\"\n"
  "#define VANTREL_VERSION_COMMAS @version_commas@\n"
  "#define VANTREL_VERSION_TEXT \"@PROJECT_VERSION@\"\n")
configure_file(${CMAKE_BINARY_DIR}/generated/vantrel_generated.h.in
  ${CMAKE_BINARY_DIR}/generated/vantrel_generated.h @ONLY)

# bin/vantrel.exe carries the example application of resources/;
# bin/vantrel-base.exe carries no application, for the builder.
vantrel_add_launcher(vantrel ${CMAKE_SOURCE_DIR}/resources/launcher.rc)
vantrel_add_launcher(vantrel-base ${CMAKE_SOURCE_DIR}/resources/base.rc)
add_custom_command(TARGET vantrel POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:vantrel> -P ${CMAKE_SOURCE_DIR}/cmake/PrintSize.cmake
  VERBATIM)

# The configuration builder (bin/vantrel-build.exe) and, through a host copy
# of it, vantrel_configure_launcher() for configured launchers.
add_subdirectory(tools/builder)
# vantrel-build links the layers' portable libraries as ordinary code.
target_link_options(vantrel-build PRIVATE -fno-lto)
include(VantrelConfigureLauncher)

# The example application's launcher, made by the builder from its TOML file:
# bin/tamo.exe, what scripts/run.sh starts.
vantrel_configure_launcher(tamo ${CMAKE_SOURCE_DIR}/examples/tamo/tamo.toml)

# Its application, bin/Tamo.jar (on tamo.exe's class path): the class
# compiled for Java 8 and later, and beside it the script with which the test
# Java runtime acts it out. Stored uncompressed, as the test runtime needs.
find_program(VANTREL_JAVAC javac HINTS /usr/lib/jvm/java-17-openjdk-amd64/bin)
find_program(VANTREL_JAR jar HINTS /usr/lib/jvm/java-17-openjdk-amd64/bin)
if(VANTREL_JAVAC AND VANTREL_JAR)
  set(tamo_app ${CMAKE_SOURCE_DIR}/examples/tamo/app)
  set(tamo_staging ${CMAKE_BINARY_DIR}/tamo-app)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/bin/Tamo.jar
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${tamo_staging}
    COMMAND ${VANTREL_JAVAC} --release 8 -nowarn -d ${tamo_staging} ${tamo_app}/com/tamo/ui/TamoLauncher.java
    COMMAND ${CMAKE_COMMAND} -E copy ${tamo_app}/com/tamo/ui/TamoLauncher.script ${tamo_staging}/com/tamo/ui/
    COMMAND ${VANTREL_JAR} --create --no-compress --file ${CMAKE_BINARY_DIR}/bin/Tamo.jar -C ${tamo_staging} .
    DEPENDS ${tamo_app}/com/tamo/ui/TamoLauncher.java ${tamo_app}/com/tamo/ui/TamoLauncher.script
    VERBATIM)
  add_custom_target(tamo_application ALL DEPENDS ${CMAKE_BINARY_DIR}/bin/Tamo.jar)
else()
  message(STATUS "No javac/jar: bin/Tamo.jar, the example application, is not built")
endif()

if(EXISTS ${CMAKE_SOURCE_DIR}/tests/CMakeLists.txt)
  add_subdirectory(tests)
endif()

# Configured launchers for the Windows trees.
#
# The builder that writes them must run on the build machine, so this tree
# builds a host copy of it (tools/builder/host) as an external project with
# the host's compiler; a fresh tree needs nothing else.
include(ExternalProject)

set(VANTREL_HOST_BUILDER_DIR ${CMAKE_BINARY_DIR}/host-builder)
set(VANTREL_HOST_BUILDER ${VANTREL_HOST_BUILDER_DIR}/bin/vantrel-build)
ExternalProject_Add(vantrel_host_builder
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools/builder/host
  BINARY_DIR ${VANTREL_HOST_BUILDER_DIR}
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=Release
    -DVANTREL_SCRAMBLE_KEY=${VANTREL_SCRAMBLE_KEY}
    -DVANTREL_VERSION=${PROJECT_VERSION}
  # Environment compilers would be the cross ones in some set-ups: name the host's.
    -DCMAKE_CXX_COMPILER=c++
  INSTALL_COMMAND ""
  # The external tree's own dependency checks decide what to rebuild.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${VANTREL_HOST_BUILDER}
)

# vantrel_configure_launcher(NAME TOML [BASE target]): bin/NAME.exe, built
# from the launcher target BASE (default vantrel-base) and the configuration
# TOML. It is rebuilt when the base, the configuration or any file the
# configuration names changes.
function(vantrel_configure_launcher name toml)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "BASE" "")
  if(NOT arg_BASE)
    set(arg_BASE vantrel-base)
  endif()
  get_filename_component(toml ${toml} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(output ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name}.exe)
  set(depfile ${CMAKE_CURRENT_BINARY_DIR}/${name}.exe.d)
  add_custom_command(OUTPUT ${output}
    COMMAND ${VANTREL_HOST_BUILDER} --launcher $<TARGET_FILE:${arg_BASE}> --config ${toml}
            --output ${output} --depfile ${depfile}
    DEPENDS ${arg_BASE} ${toml} vantrel_host_builder ${VANTREL_HOST_BUILDER}
    DEPFILE ${depfile}
    COMMENT "Configuring ${name}.exe from ${toml}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${output})
  set_target_properties(${name} PROPERTIES VANTREL_LAUNCHER_FILE ${output})
endfunction()

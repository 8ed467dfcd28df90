# The launcher's folders are layers: each one is a static library that may
# use only the folders it declares (and what those declare in turn).
#
# vantrel_layer(FOLDER [DEPENDS FOLDER...] [PORTABLE SOURCES...] [WINDOWS SOURCES...])
#
# makes vantrel_FOLDER from FOLDER/SOURCES: the portable ones everywhere, the
# Windows ones in a Windows tree. The library compiles against an include
# view of its own, layers/FOLDER in the build tree, that holds links to
# FOLDER and the folders it may use and nothing else: an #include that runs
# up or sideways fails to compile. Layers must be made bottom up.
# VANTREL_LAYERS lists the libraries made, bottom up.

set(VANTREL_LAYERS "")

function(vantrel_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "DEPENDS;PORTABLE;WINDOWS")
  set(sources ${layer_PORTABLE})
  if(WIN32)
    list(APPEND sources ${layer_WINDOWS})
  endif()
  list(TRANSFORM sources PREPEND ${CMAKE_SOURCE_DIR}/${folder}/)

  # Everything this layer may include: itself and the closure of its uses.
  set(visible ${folder})
  foreach(used IN LISTS layer_DEPENDS)
    get_property(used_visible GLOBAL PROPERTY vantrel_layer_visible_${used})
    if(NOT used_visible)
      message(FATAL_ERROR "layer ${folder} uses ${used}, which is not made yet (layers go bottom up)")
    endif()
    list(APPEND visible ${used_visible})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  set_property(GLOBAL PROPERTY vantrel_layer_visible_${folder} ${visible})

  set(view ${CMAKE_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${view})
  foreach(name IN LISTS visible)
    if(NOT EXISTS ${view}/${name})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${name} ${view}/${name} SYMBOLIC)
    endif()
  endforeach()

  if(NOT sources)
    # Nothing of this layer builds here (a Windows-only folder natively).
    return()
  endif()
  set(target vantrel_${folder})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${view})
  # Linked against every layer below it that builds here (a Windows-only
  # layer in between is skipped natively).
  foreach(used IN LISTS visible)
    if(NOT used STREQUAL folder AND TARGET vantrel_${used})
      target_link_libraries(${target} PUBLIC vantrel_${used})
    endif()
  endforeach()
  set(VANTREL_LAYERS ${VANTREL_LAYERS} ${target} PARENT_SCOPE)
endfunction()

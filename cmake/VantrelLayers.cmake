# The launcher's folders are layers: each one is a static library that may
# use only the folders it declares (and what those declare in turn).
#
# vantrel_layer(FOLDER [DEPENDS FOLDER...] [PORTABLE SOURCES...] [WINDOWS SOURCES...])
#
# makes vantrel_FOLDER_portable from the PORTABLE sources of FOLDER, in
# every tree (also the builder's, which uses them), and in a Windows tree
# vantrel_FOLDER from its WINDOWS sources, linked with the former. The
# libraries compile against an include view of their own, layers/FOLDER in
# the build tree, that holds links to FOLDER and the folders it may use and
# nothing else: an #include that runs up or sideways fails to compile.
# Layers must be made bottom up. VANTREL_LAYERS lists the libraries made,
# bottom up.

set(VANTREL_LAYERS "")
get_filename_component(VANTREL_LAYER_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)

function(vantrel_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "DEPENDS;PORTABLE;WINDOWS")
  list(TRANSFORM layer_PORTABLE PREPEND ${VANTREL_LAYER_ROOT}/${folder}/)
  list(TRANSFORM layer_WINDOWS PREPEND ${VANTREL_LAYER_ROOT}/${folder}/)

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
      file(CREATE_LINK ${VANTREL_LAYER_ROOT}/${name} ${view}/${name} SYMBOLIC)
    endif()
  endforeach()

  # Each library is linked with those of the layers below that build here
  # (a Windows-only layer in between is skipped natively).
  set(made "")
  if(layer_PORTABLE)
    set(target vantrel_${folder}_portable)
    add_library(${target} STATIC ${layer_PORTABLE})
    target_include_directories(${target} PUBLIC ${view})
    foreach(used IN LISTS visible)
      if(NOT used STREQUAL folder AND TARGET vantrel_${used}_portable)
        target_link_libraries(${target} PUBLIC vantrel_${used}_portable)
      endif()
    endforeach()
    list(APPEND made ${target})
  endif()
  if(WIN32 AND layer_WINDOWS)
    set(target vantrel_${folder})
    add_library(${target} STATIC ${layer_WINDOWS})
    target_include_directories(${target} PUBLIC ${view})
    if(layer_PORTABLE)
      target_link_libraries(${target} PUBLIC vantrel_${folder}_portable)
    endif()
    foreach(used IN LISTS visible)
      if(NOT used STREQUAL folder AND TARGET vantrel_${used})
        target_link_libraries(${target} PUBLIC vantrel_${used})
      endif()
    endforeach()
    list(APPEND made ${target})
  endif()
  set(VANTREL_LAYERS ${VANTREL_LAYERS} ${made} PARENT_SCOPE)
endfunction()

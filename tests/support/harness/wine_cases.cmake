# Read by CTest, not by CMake: the include files that vantrel_add_wine_cases()
# (tests/CMakeLists.txt) writes call this when CTest loads the tests.
#
# vantrel_wine_cases(OUT NAME name LIST file PROGRAM exe [CASES regex] [EXCLUDE regex] RUNNER command...)
#
# adds one test per case that list-cases wrote to LIST and that CASES matches
# and EXCLUDE does not, named as GoogleTest names it and run as
# RUNNER... PROGRAM --gtest_filter=CASE; OUT gets their names. Before PROGRAM
# is built there is no list: then one test NAME_NOT_BUILT stands for them
# and fails.
function(vantrel_wine_cases out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;LIST;PROGRAM;CASES;EXCLUDE" "RUNNER")
  if(NOT EXISTS "${arg_LIST}")
    add_test(${arg_NAME}_NOT_BUILT ${arg_NAME}_NOT_BUILT)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  file(STRINGS "${arg_LIST}" cases)
  set(names "")
  foreach(case IN LISTS cases)
    if(arg_CASES AND NOT case MATCHES "${arg_CASES}")
      continue()
    endif()
    if(arg_EXCLUDE AND case MATCHES "${arg_EXCLUDE}")
      continue()
    endif()
    add_test("${case}" ${arg_RUNNER} "${arg_PROGRAM}" "--gtest_filter=${case}" --gtest_also_run_disabled_tests)
    if(case MATCHES "(^|[./])DISABLED_")
      set_tests_properties("${case}" PROPERTIES DISABLED TRUE)
    endif()
    list(APPEND names "${case}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The fuzzing tree (build/fuzz, clang): the portable library, the builder's
# library, the test runtime's parsers and the libFuzzer targets of
# tests/fuzz, all under AddressSanitizer and UndefinedBehaviorSanitizer. No
# GoogleTest trees: each target's test runs it briefly on its seed corpus.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VANTREL_FUZZ needs clang (configure with CC=clang CXX=clang++)")
endif()
set(fuzz_compile_options -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=all -g -Wall -Wextra)
add_compile_options(${fuzz_compile_options})
add_link_options(-fsanitize=address,undefined)
# Made before this file is read, so the directory's options missed them.
foreach(layer IN LISTS VANTREL_LAYERS)
  target_compile_options(${layer} PRIVATE ${fuzz_compile_options})
endforeach()

add_subdirectory(tools/builder)
add_subdirectory(tests/fuzz)

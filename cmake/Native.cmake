# Native Linux build: the portable code under AddressSanitizer and
# UndefinedBehaviorSanitizer, with its unit tests.
option(VANTREL_SANITIZE "Build the native tree with ASan and UBSan" ON)
if(VANTREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
add_compile_options(-Wall -Wextra)

add_subdirectory(${VANTREL_GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

file(GLOB unit_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*_test.cpp)
add_executable(vantrel_unit_tests ${unit_test_sources})
target_link_libraries(vantrel_unit_tests PRIVATE vantrel_portable GTest::gtest_main)
target_compile_definitions(vantrel_unit_tests PRIVATE
  VANTREL_STORED_MAIN_CLASS="${VANTREL_STORED_MAIN_CLASS}")
gtest_discover_tests(vantrel_unit_tests)

# Every include of the launcher's folders stays within the layers that
# folder declares in CMakeLists.txt.
add_test(NAME layer_includes
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/support/harness/check_layers.py includes ${CMAKE_SOURCE_DIR})

# The test Java runtime's archive reader (the builder's zip directory reader
# under its class path), which builds everywhere.
add_executable(test_jvm_archive_tests tests/support/jvm/zip_directory_test.cpp tests/support/jvm/class_path.cpp)
target_include_directories(test_jvm_archive_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(test_jvm_archive_tests PRIVATE vantrel_zip_directory GTest::gtest_main)
target_compile_definitions(test_jvm_archive_tests PRIVATE VANTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
gtest_discover_tests(test_jvm_archive_tests)

# The configuration builder and its tests.
add_subdirectory(tools/builder)
add_subdirectory(tests/builder)

# The JNI declarations against the installed Java runtime's header, and the
# JNI scenarios against the installed Java runtime.
add_subdirectory(tests/runtime)
add_subdirectory(tests/conformance)

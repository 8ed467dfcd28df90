# The real-VM tier (label real-vm): launchers configured by the builder from
# the TOML files of real_vm/, as a user builds them, running real bytecode
# compiled here from real_vm/java on the real Java runtime that
# VANTREL_REAL_JAVA_VM names (tests/support/harness/real_java_vm.h). Each test copies
# that runtime into its application folder as jre\bin\server\jvm.dll.
find_program(VANTREL_JAVAC javac HINTS /usr/lib/jvm/java-17-openjdk-amd64/bin)
find_program(VANTREL_JAR jar HINTS /usr/lib/jvm/java-17-openjdk-amd64/bin)
if(NOT VANTREL_JAVAC OR NOT VANTREL_JAR)
  message(STATUS "No javac/jar: the real-VM tests are not built")
  return()
endif()

# bin/real-vm/: app.jar (the application classes), one archive for each
# class-path entry that Loading reads (embedded.jar, listed.jar, nested.jar)
# and loose/, a class outside any archive.
set(real_vm_java ${CMAKE_CURRENT_SOURCE_DIR}/real_vm/java)
set(real_vm_out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/real-vm)
set(real_vm_classes ${CMAKE_CURRENT_BINARY_DIR}/real-vm-classes)
file(GLOB real_vm_app_sources CONFIGURE_DEPENDS ${real_vm_java}/app/com/example/realvm/*.java)
file(GLOB real_vm_part_sources CONFIGURE_DEPENDS ${real_vm_java}/parts/com/example/realvm/parts/*.java)
set(real_vm_jars ${real_vm_out}/app.jar ${real_vm_out}/embedded.jar ${real_vm_out}/listed.jar
  ${real_vm_out}/nested.jar)
set(parts com/example/realvm/parts)
add_custom_command(
  OUTPUT ${real_vm_jars} ${real_vm_out}/loose/${parts}/Loose.class
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${real_vm_classes} ${real_vm_out}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${real_vm_out}
  COMMAND ${VANTREL_JAVAC} --release 8 -nowarn -d ${real_vm_classes}/app ${real_vm_app_sources}
  COMMAND ${VANTREL_JAVAC} --release 8 -nowarn -d ${real_vm_classes}/parts ${real_vm_part_sources}
  COMMAND ${VANTREL_JAR} --create --file ${real_vm_out}/app.jar -C ${real_vm_classes}/app .
  COMMAND ${VANTREL_JAR} --create --file ${real_vm_out}/embedded.jar -C ${real_vm_classes}/parts ${parts}/Embedded.class
  COMMAND ${VANTREL_JAR} --create --file ${real_vm_out}/listed.jar -C ${real_vm_classes}/parts ${parts}/Listed.class
  COMMAND ${VANTREL_JAR} --create --file ${real_vm_out}/nested.jar -C ${real_vm_classes}/parts ${parts}/Nested.class
  COMMAND ${CMAKE_COMMAND} -E copy ${real_vm_classes}/parts/${parts}/Loose.class ${real_vm_out}/loose/${parts}/Loose.class
  DEPENDS ${real_vm_app_sources} ${real_vm_part_sources}
  COMMENT "Compiling the real-VM tier's Java classes"
  VERBATIM)
add_custom_target(real_vm_classes ALL DEPENDS ${real_vm_jars} ${real_vm_out}/loose/${parts}/Loose.class)

# The launchers; those with an embedded archive name it by its path in this tree.
set(REAL_VM_EMBEDDED_JAR ${real_vm_out}/embedded.jar)
set(real_vm_launchers)
foreach(name tamo report report_files report_unchanged ending ending_console forward)
  vantrel_configure_launcher(real_vm_${name} ${CMAKE_CURRENT_SOURCE_DIR}/real_vm/${name}.toml)
  list(APPEND real_vm_launchers real_vm_${name})
endforeach()
foreach(name loading service)
  configure_file(real_vm/${name}.toml.in ${CMAKE_CURRENT_BINARY_DIR}/real_vm/${name}.toml @ONLY)
  vantrel_configure_launcher(real_vm_${name} ${CMAKE_CURRENT_BINARY_DIR}/real_vm/${name}.toml)
  add_dependencies(real_vm_${name} real_vm_classes)
  list(APPEND real_vm_launchers real_vm_${name})
endforeach()

vantrel_add_real_vm_test(real_vm_application_e2e real_vm_application_test.cpp LIBS vantrel_watch)
target_include_directories(real_vm_application_e2e PRIVATE ${CMAKE_SOURCE_DIR})
add_dependencies(real_vm_application_e2e real_vm_classes ${real_vm_launchers} tamo)
if(TARGET tamo_application)
  add_dependencies(real_vm_application_e2e tamo_application)
endif()
# The extraction subdirectory of the loading launcher: its stored main class.
vantrel_scramble(real_vm_loading_directory "com.example.realvm.Loading")
target_compile_definitions(real_vm_application_e2e PRIVATE
  REAL_VM_LOADING_DIRECTORY="${real_vm_loading_directory}")

# The service, in the session whose services log the eventlog channel.
add_executable(real_vm_service_e2e real_vm_service_test.cpp ${VANTREL_HARNESS_DIR}/real_vm_main.cpp)
target_link_libraries(real_vm_service_e2e PRIVATE GTest::gtest vantrel_watch)
target_include_directories(real_vm_service_e2e PRIVATE ${CMAKE_SOURCE_DIR} ${VANTREL_HARNESS_DIR})
target_link_options(real_vm_service_e2e PRIVATE -static)
add_dependencies(real_vm_service_e2e real_vm_classes real_vm_service)
vantrel_add_wine_cases(real_vm_service_e2e REAL_VM SESSION service_event_log
  ENVIRONMENT ${service_event_log_environment})

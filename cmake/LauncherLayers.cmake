# The launcher's code, in layers from the bottom up (docs/architecture.md).
# Portable sources build everywhere and hold no <windows.h>; Windows sources
# (*_win.cpp) only in the Windows trees. Read by the top CMakeLists.txt and
# by the host builder's project (tools/builder/host), whose builder uses
# portable libraries of these layers.
include(${CMAKE_CURRENT_LIST_DIR}/VantrelLayers.cmake)
vantrel_layer(base
  PORTABLE allocation.cpp ansi_text.cpp command_line.cpp log_text.cpp number_text.cpp path_list.cpp text_buffer.cpp
  WINDOWS file_tests_win.cpp format_win.cpp log_win.cpp process_win.cpp wide_text_win.cpp)
vantrel_layer(config DEPENDS base
  PORTABLE config_values.cpp scramble.cpp
  WINDOWS configuration_win.cpp)
vantrel_layer(ui DEPENDS config
  PORTABLE event_text.cpp forward_payload.cpp message_layout.cpp
  WINDOWS messages_win.cpp single_instance_win.cpp splash_win.cpp)
vantrel_layer(archives DEPENDS ui
  PORTABLE archive_resource.cpp
  WINDOWS archives_win.cpp extraction_gates_win.cpp)
vantrel_layer(runtime DEPENDS archives
  PORTABLE capture_buffer.cpp class_path.cpp console_text.cpp discovery_rules.cpp failure_reports.cpp heap_size.cpp
           java_calls.cpp restart_rules.cpp vm_options.cpp
  WINDOWS class_path_win.cpp discovery_win.cpp forwarding_win.cpp java_runtime_win.cpp java_vm_win.cpp output_capture_win.cpp
          restart_win.cpp start_directory_win.cpp termination_win.cpp)
vantrel_layer(service DEPENDS runtime
  WINDOWS service_control_win.cpp service_install_win.cpp service_java_win.cpp)
target_compile_definitions(vantrel_config_portable PUBLIC VANTREL_SCRAMBLE_KEY="${VANTREL_SCRAMBLE_KEY}"
                                                           VANTREL_VERSION="${PROJECT_VERSION}")

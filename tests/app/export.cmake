# Export Results, Open Results and Copy Command Line of the main window.
velmora_add_test(tst_mainwindow_export
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_export.cpp
  LIBS velmora_applib velmora_test_support
  TIMEOUT 240)
target_include_directories(tst_mainwindow_export PRIVATE ${PROJECT_SOURCE_DIR}/tests/export)
target_compile_definitions(tst_mainwindow_export PRIVATE VELMORA_CLI_PATH="$<TARGET_FILE:velmora-cli>")
add_dependencies(tst_mainwindow_export velmora-cli)

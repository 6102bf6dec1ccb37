# Update checks of the window, and the release-naming functions of Version.
velmora_add_test(tst_version_naming SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_version_naming.cpp LIBS velmora_global)
velmora_add_test(tst_window_updates SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_window_updates.cpp
  LIBS velmora_applib Qt6::Network)
target_include_directories(tst_window_updates PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../update)

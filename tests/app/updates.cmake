# Update checks of the window.
velmora_add_test(tst_window_updates SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_window_updates.cpp
  LIBS velmora_applib Qt6::Network)
target_include_directories(tst_window_updates PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../update)

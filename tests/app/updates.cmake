# Update checks of the window.
velmora_add_test(tst_window_updates SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_window_updates.cpp
  LIBS velmora_applib velmora_test_support Qt6::Network)

# What the window keeps of a run and shows beside its tables.
velmora_add_test(tst_mainwindow_results
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_results.cpp
  LIBS velmora_applib
  TIMEOUT 180)

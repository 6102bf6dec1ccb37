# Adding, importing and clearing corpus files from the window; the Help pages.
velmora_add_test(tst_mainwindowfiles
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_mainwindowfiles.cpp
  LIBS velmora_applib velmora_test_support)

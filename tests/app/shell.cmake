velmora_add_test(tst_mainwindow_shell
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_mainwindow_shell.cpp
  LIBS velmora_applib velmora_test_support)
velmora_add_test(tst_setupmain
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_setupmain.cpp
  LIBS velmora_applib)

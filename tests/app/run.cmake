# Run control and result tables of the main window.
velmora_add_test(tst_mainwindow_run
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_run.cpp
  LIBS velmora_applib velmora_test_support
  TIMEOUT 180)
velmora_add_test(tst_mainwindow_tables
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_tables.cpp
  LIBS velmora_applib)
velmora_add_test(tst_resultsmenu
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_resultsmenu.cpp
  LIBS velmora_applib)
velmora_add_test(tst_concordancedialog
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_concordancedialog.cpp
  LIBS velmora_applib)

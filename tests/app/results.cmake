# The result tables' cells.
velmora_add_test(tst_result_cells
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_result_cells.cpp
  LIBS velmora_applib)

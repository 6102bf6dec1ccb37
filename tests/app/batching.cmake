# The result tables: their cells, and rows of a run reaching them in batches.
velmora_add_test(tst_result_cells
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_result_cells.cpp
  LIBS velmora_applib)
velmora_add_test(tst_run_batching
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_run_batching.cpp
  LIBS velmora_applib
  TIMEOUT 300)

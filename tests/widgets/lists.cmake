velmora_add_test(tst_listwidgetdragdrop
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_listwidgetdragdrop.cpp
  LIBS velmora_widgets)
velmora_add_test(tst_copycontentstable
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_copycontentstable.cpp
  LIBS velmora_widgets)

# Saving a corpus of the last run as a frequency list.
velmora_add_test(tst_frequencylist_window
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_frequencylist_window.cpp
  LIBS velmora_applib velmora_test_support
  TIMEOUT 120)

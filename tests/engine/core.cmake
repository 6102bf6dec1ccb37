# Reading, counting and the statistics of the analysis engine.
foreach(unit decoding tokenizer listformat measures numberformat typecounts frequencylist)
  velmora_add_test(tst_${unit} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_${unit}.cpp LIBS velmora_engine)
endforeach()

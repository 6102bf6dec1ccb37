# Figures beside the run's results (rarefied keyword types, rank correlation,
# top-three share, keyword dispersion) and the checks of its summary
# (decoding plausibility, token definitions).
foreach(unit robustranking dispersion encodingcheck tokendefcheck filekeywordcounts)
  velmora_add_test(tst_${unit} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_${unit}.cpp LIBS velmora_engine)
endforeach()

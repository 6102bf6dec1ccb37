# The analysis run: stages and logs.
velmora_add_test(tst_runstages SOURCES tst_runstages.cpp LIBS velmora_engine)
velmora_add_test(tst_runrecord SOURCES tst_runrecord.cpp LIBS velmora_engine)
# Keywords in context over a run's target files.
velmora_add_test(tst_concordance SOURCES tst_concordance.cpp LIBS velmora_engine)

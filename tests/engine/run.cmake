# The analysis run: stages, logs and the worker thread.
velmora_add_test(tst_runworker SOURCES tst_runworker.cpp tst_run_support.h LIBS velmora_engine)
velmora_add_test(tst_runstages SOURCES tst_runstages.cpp LIBS velmora_engine)

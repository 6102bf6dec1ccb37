# The directory walk and natural sort (engine), the corpus file dialogs.
velmora_add_test(tst_fileio SOURCES tst_fileio.cpp LIBS velmora_engine Qt6::Core)
velmora_add_test(tst_fileiogui SOURCES tst_fileiogui.cpp LIBS velmora_widgets Qt6::Widgets)

# The corpus file dialogs.
velmora_add_test(tst_fileiogui SOURCES tst_fileiogui.cpp LIBS velmora_widgets Qt6::Widgets)

# velmora_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
# One QtTest executable per unit, run offscreen by ctest.
function(velmora_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  # Header-only helpers of every suite: #include "support/TestFiles.h".
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    VELMORA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    VELMORA_SOURCE_ROOT="${PROJECT_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT ${T_TIMEOUT})
  # A window writes its logs into the one resource folder of the source tree:
  # two window suites at once would mix their lines.
  if(velmora_applib IN_LIST T_LIBS)
    set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK velmora_window_logs)
  endif()
  velmora_label_test(${name} ${T_LIBS})
endfunction()

# velmora_add_library(NAME DEPS dep1 dep2 DEFS A=1 PRIVATE_DEFS B=2)
# A static library of every source in the current folder but main.cpp.
function(velmora_add_library name)
  cmake_parse_arguments(L "" "" "DEPS;DEFS;PRIVATE_DEFS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(NOT srcs MATCHES "\\.cpp(;|$)")
    message(FATAL_ERROR "${name}: no .cpp file in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${L_DEPS})
  target_compile_definitions(${name} PUBLIC ${L_DEFS})
  target_compile_definitions(${name} PRIVATE ${L_PRIVATE_DEFS})
endfunction()

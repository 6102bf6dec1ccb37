# Sanitizer and fuzzing builds (scripts/test, bench/tsan).
#
# VELMORA_SANITIZE: "" (none), "address,undefined" or "thread". Every target is
# compiled and linked with those sanitizers, any report ends the process, and
# VELMORA_SANITIZER_BUILD=1 is defined so that tests which set resource limits
# (the sanitizers reserve terabytes of address space) can skip themselves.
#
# VELMORA_FUZZ (clang only): adds coverage instrumentation for libFuzzer to
# every target and builds the harnesses in tests/fuzz. It needs ASan+UBSan
# and chooses them when VELMORA_SANITIZE is empty, so one build serves both
# the sanitizer test run and the fuzzers.
#
# The target velmora_sanitized_suites builds the test executables that the
# sanitizer run covers: those linking the engine or the update library
# directly (label "sanitize"), with velmora-cli for the CLI tests.

set_property(CACHE VELMORA_SANITIZE PROPERTY STRINGS "" "address,undefined" "thread")

if(VELMORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELMORA_FUZZ needs clang (libFuzzer), e.g. -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  if(VELMORA_SANITIZE STREQUAL "")
    set(VELMORA_SANITIZE "address,undefined" CACHE STRING "" FORCE)
  elseif(NOT VELMORA_SANITIZE STREQUAL "address,undefined")
    message(FATAL_ERROR "VELMORA_FUZZ goes with VELMORA_SANITIZE=address,undefined, not '${VELMORA_SANITIZE}'")
  endif()
endif()

if(NOT VELMORA_SANITIZE STREQUAL "")
  if(NOT VELMORA_SANITIZE MATCHES "^(address,undefined|undefined,address|address|undefined|thread)$")
    message(FATAL_ERROR "VELMORA_SANITIZE: expected address,undefined or thread, not '${VELMORA_SANITIZE}'")
  endif()
  add_compile_options(-fsanitize=${VELMORA_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${VELMORA_SANITIZE})
  add_compile_definitions(VELMORA_SANITIZER_BUILD=1)
  if(VELMORA_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
endif()

define_property(GLOBAL PROPERTY VELMORA_SANITIZED_SUITES
  BRIEF_DOCS "Test executables of the sanitizer run"
  FULL_DOCS "Filled by velmora_add_test; the target velmora_sanitized_suites builds them.")

# Called by velmora_add_test: labels a test by its folder under tests/ and,
# when it links the engine or the update library itself, "sanitize".
function(velmora_label_test name)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" folder "${rel}")
  set(labels ${folder})
  set(libs ${ARGN})
  if("velmora_engine" IN_LIST libs OR "velmora_worker" IN_LIST libs OR "velmora_update" IN_LIST libs)
    list(APPEND labels sanitize)
    set_property(GLOBAL APPEND PROPERTY VELMORA_SANITIZED_SUITES ${name})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}")
endfunction()

# After the whole tree is configured, when every test is known.
function(velmora_add_sanitized_suites_target)
  get_property(suites GLOBAL PROPERTY VELMORA_SANITIZED_SUITES)
  add_custom_target(velmora_sanitized_suites)
  if(suites)
    add_dependencies(velmora_sanitized_suites ${suites})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL velmora_add_sanitized_suites_target)

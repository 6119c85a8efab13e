# Shared build rules: warnings, sanitizers, and the helpers every folder uses.
find_package(GTest REQUIRED)
include(GoogleTest)

add_library(nk_options INTERFACE)
target_compile_options(nk_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers)
if(NK_WERROR)
  target_compile_options(nk_options INTERFACE -Werror)
endif()
if(NK_SANITIZE)
  target_compile_options(nk_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(nk_options INTERFACE -fsanitize=address,undefined)
endif()
target_include_directories(nk_options INTERFACE ${CMAKE_SOURCE_DIR})
target_compile_definitions(nk_options INTERFACE
  NK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  NK_BINARY_DIR="${CMAKE_BINARY_DIR}")

# nk_library(NAME SOURCES... [LIBS libs...])
function(nk_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES} ${A_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PUBLIC nk_options ${A_LIBS})
endfunction()

# nk_program(NAME SOURCES... [LIBS libs...]): a host binary in build/bin.
# Those outside tests/ and bench/ are the programs and tools a machine runs;
# the target `programs` builds them alone (scripts/run).
function(nk_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${A_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE nk_options ${A_LIBS})
  file(RELATIVE_PATH where ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT where MATCHES "^(tests|bench)(/|$)")
    set_property(GLOBAL APPEND PROPERTY NK_MACHINE_PROGRAMS ${name})
  endif()
endfunction()

# nk_test(NAME AREA SOURCES... [LIBS libs...]): a GoogleTest binary whose
# tests carry the label AREA, so that `ctest -L AREA` runs one area.
function(nk_test name area)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${A_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE nk_options ${A_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${area}
    ENVIRONMENT "NK_BIN=${CMAKE_BINARY_DIR}/bin;NK_DATA=${CMAKE_SOURCE_DIR}/data"
    DISCOVERY_TIMEOUT 60)
endfunction()

# nk_script_test(NAME AREA COMMAND...): an end-to-end test run by a script.
function(nk_script_test name area)
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS ${area}
    ENVIRONMENT "NK_BIN=${CMAKE_BINARY_DIR}/bin;NK_DATA=${CMAKE_SOURCE_DIR}/data;NK_SOURCE=${CMAKE_SOURCE_DIR}")
endfunction()

# nk_fuzz(NAME AREA SOURCES... [LIBS libs...] SEEDS dir): a fuzz target that
# defines LLVMFuzzerTestOneInput. In ordinary builds it is linked with the
# project's small deterministic driver and runs briefly as a test over the
# seed files; with -DNK_FUZZ=ON and clang it is a libFuzzer binary instead.
function(nk_fuzz name area)
  cmake_parse_arguments(A "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  if(NK_FUZZ)
    add_executable(${name} ${A_SOURCES} ${A_UNPARSED_ARGUMENTS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${A_SOURCES} ${A_UNPARSED_ARGUMENTS}
      ${CMAKE_SOURCE_DIR}/tests/support/fuzz_driver.cpp)
  endif()
  target_link_libraries(${name} PRIVATE nk_options ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT NK_FUZZ)
    add_test(NAME ${name} COMMAND ${name} ${A_SEEDS} --rounds 3000 --seconds 20)
    set_tests_properties(${name} PROPERTIES LABELS "${area};fuzz"
      ENVIRONMENT "NK_BIN=${CMAKE_BINARY_DIR}/bin;NK_DATA=${CMAKE_SOURCE_DIR}/data")
  endif()
endfunction()

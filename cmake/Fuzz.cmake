# tovra_fuzzer(NAME SOURCE [DEPS ...]): one fuzz target, SOURCE defining
# LLVMFuzzerTestOneInput, with its seeds and kept findings in fuzz/corpus/NAME.
#
# With TOVRA_FUZZ (clang) it becomes a libFuzzer binary `fuzz_NAME`. Otherwise
# it becomes a replay binary run as the test `fuzz_NAME_replay`, which feeds
# every file of the corpus folder to the target once: every finding kept there
# stays a regression test in every build, sanitizer builds included.
function(tovra_fuzzer name source)
  set(corpus ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
  if(TOVRA_FUZZ)
    add_executable(fuzz_${name} ${source})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(fuzz_${name} ${source} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    add_test(NAME fuzz_${name}_replay COMMAND fuzz_${name} ${corpus})
    set_tests_properties(fuzz_${name}_replay PROPERTIES LABELS fuzz)
  endif()
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(fuzz_${name} PRIVATE ${ARGN})
  set_property(GLOBAL APPEND PROPERTY TOVRA_FUZZERS ${name})
endfunction()

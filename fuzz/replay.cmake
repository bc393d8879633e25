# Corpus replay: each fuzz target built with an ordinary main() that feeds it
# every saved input, so that CI (and its sanitizer build) checks that nothing
# found once comes back. Included from the test tree, and from fuzz/ for
# builds without tests.
include_guard(GLOBAL)

set(DORVI_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

foreach(target icon_reader decode include_reader gif_lzw inflate)
  add_executable(${target}_replay ${DORVI_FUZZ_DIR}/${target}_fuzz.cpp ${DORVI_FUZZ_DIR}/replay_main.cpp)
  target_compile_options(${target}_replay PRIVATE ${DORVI_WARNINGS})
  target_link_libraries(${target}_replay PRIVATE dorvi_core)
  add_test(NAME fuzz_replay_${target} COMMAND ${target}_replay ${DORVI_FUZZ_DIR}/corpus/${target})
  set_tests_properties(fuzz_replay_${target} PROPERTIES TIMEOUT 120)
endforeach()

if(NOT TARGET dorvi_test_support)
  return()
endif()

# Writes the seed files of the corpora with the test helpers (run by hand; the
# seeds are committed).
add_executable(fuzz_make_seeds EXCLUDE_FROM_ALL ${DORVI_FUZZ_DIR}/make_seeds.cpp)
target_compile_options(fuzz_make_seeds PRIVATE ${DORVI_WARNINGS})
target_link_libraries(fuzz_make_seeds PRIVATE dorvi_test_support)

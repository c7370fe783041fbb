# The preload libraries of the end-to-end tests, which run the built
# programs on a pseudo-terminal. Included by tests/ and, for a build of the
# programs alone (ASKDATE_TEST_PRELOADS), by the top level.
#
# A preload library fakes the clock for the programs: it gives a fixed "now" and records every request
# to set the clock instead of passing it on, so no test moves the real one.
add_library(clock_preload MODULE ${CMAKE_CURRENT_LIST_DIR}/clock_preload.cpp)
target_link_libraries(clock_preload PRIVATE ${CMAKE_DL_LIBS})
# It is preloaded into setpriv too, which has no sanitizer runtime: in a
# sanitized build it alone stays plain.
target_compile_options(clock_preload PRIVATE -fno-sanitize=all)
target_link_options(clock_preload PRIVATE -fno-sanitize=all)

# Sends a signal right after the terminal is put back, for the tests of the
# way out.
add_library(signal_after_restore MODULE
  ${CMAKE_CURRENT_LIST_DIR}/signal_after_restore.cpp)
target_link_libraries(signal_after_restore PRIVATE ${CMAKE_DL_LIBS})
target_compile_options(signal_after_restore PRIVATE -fno-sanitize=all)
target_link_options(signal_after_restore PRIVATE -fno-sanitize=all)

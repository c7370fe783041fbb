# The Windows programs of the tests: askdate and asktime with the clock of
# fake_clock.cpp in place of the system's, in bin/fake-clock.
foreach(program askdate asktime)
  set(target ${program}_fake_clock)
  add_executable(${target} ${PROJECT_SOURCE_DIR}/${program}/main.cpp
    ${PROJECT_SOURCE_DIR}/${program}/${program}.cpp
    ${PROJECT_SOURCE_DIR}/tests/windows/fake_clock.cpp)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${program}
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin/fake-clock)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/${program})
  target_compile_options(${target} PRIVATE ${WINDOWS_COMPILE_OPTIONS})
  target_link_options(${target} PRIVATE ${WINDOWS_LINK_OPTIONS})
  target_link_libraries(${target} PRIVATE windows_common windows_console)
endforeach()

# askdate and asktime with the real windows/clock.cpp, its Win32 clock
# calls taken by the stand-ins of clock_stand_in.cpp, in bin/real-clock.
foreach(program askdate asktime)
  set(target ${program}_real_clock)
  add_executable(${target} ${PROJECT_SOURCE_DIR}/${program}/main.cpp
    ${PROJECT_SOURCE_DIR}/${program}/${program}.cpp
    ${PROJECT_SOURCE_DIR}/tests/windows/clock_stand_in.cpp)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${program}
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin/real-clock)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/${program})
  target_compile_options(${target} PRIVATE ${WINDOWS_COMPILE_OPTIONS})
  target_link_options(${target} PRIVATE ${WINDOWS_LINK_OPTIONS})
  target_link_libraries(${target} PRIVATE windows_common
    system_services_windows)
endforeach()

# The helper that puts key events into a console and reads back what the
# console holds.
add_executable(console_driver ${PROJECT_SOURCE_DIR}/tests/windows/console_driver.cpp)
target_compile_options(console_driver PRIVATE ${WINDOWS_COMPILE_OPTIONS})
target_link_options(console_driver PRIVATE ${WINDOWS_LINK_OPTIONS})

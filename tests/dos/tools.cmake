# The DOS tools of the tests, built by the DOS build (dos/dos.cmake) when
# ASKDATE_DOS_TEST_TOOLS is on: CLOCK.COM shows and sets the emulator's
# date, SETLOG.COM runs a program and notes its calls to set the clock,
# FEED.COM runs a program, types keys at it and dumps the screen, and
# BUSY.COM waits without rest (the benchmark's yardstick). They share
# dos_tool.h and dos_tool.cpp.
foreach(tool clock setlog feed busy)
  add_dos_program(${tool} OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/test-tools
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${tool}.cpp
      ${CMAKE_CURRENT_LIST_DIR}/dos_tool.cpp)
endforeach()

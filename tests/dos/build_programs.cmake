# Configures and builds the DOS programs and the DOS tools of the tests with
# the dos preset, into a build directory of the test tree.
# Run as: cmake -D SOURCE_DIR=... -D BINARY_DIR=... -P build_programs.cmake
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} --preset dos
    -D ASKDATE_DOS_TEST_TOOLS=ON
  WORKING_DIRECTORY ${SOURCE_DIR}
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR}
  COMMAND_ERROR_IS_FATAL ANY)

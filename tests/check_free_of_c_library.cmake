cmake_policy(SET CMP0057 NEW)
# Fails when an object of LIBRARIES needs a symbol that neither they nor the
# system services define.
set(allowed
  open_console take_keyboard write_text flush_type_ahead poll_key wait_for_key continued_after_stop
  clock_seconds
  get_system_date get_system_time set_system_date set_system_time
  report_failure translate NATIVE_HELP_OPTION NATIVE_KEYS_USAGE
  console_draws_control_byte memcpy memset memmove)
set(defined "")
set(undefined "")
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND ${NM} -C -u ${library} OUTPUT_VARIABLE needs
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${NM} -C --defined-only ${library}
    OUTPUT_VARIABLE has COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "U [^\n]+" needs "${needs}")
  string(REGEX MATCHALL " [TtDdRrBb] [^\n]+" has "${has}")
  foreach(line IN LISTS needs)
    string(REGEX REPLACE "^U ([^(]+).*" "\\1" name "${line}")
    list(APPEND undefined "${name}")
  endforeach()
  foreach(line IN LISTS has)
    string(REGEX REPLACE "^ . ([^(]+).*" "\\1" name "${line}")
    list(APPEND defined "${name}")
  endforeach()
endforeach()
set(foreign "")
foreach(name IN LISTS undefined)
  if(NOT name IN_LIST allowed AND NOT name IN_LIST defined)
    list(APPEND foreign "${name}")
  endif()
endforeach()
if(foreign)
  list(REMOVE_DUPLICATES foreign)
  message(FATAL_ERROR "the logic needs what only a C library gives: ${foreign}")
endif()
message(STATUS "the logic needs nothing beyond the system services")

# The cases of tests/screen_cases.txt (its head describes the format) that
# run on one place: tmux, xterm, xterm_cjk, dos or windows. A case runs
# where its "on" line says, "linux" standing for tmux and xterm; a case
# without one runs on linux, dos and windows. Gives the names in the
# table's order; a change of the table configures again.
function(screen_cases_on place result)
  set(table ${PROJECT_SOURCE_DIR}/tests/screen_cases.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  file(STRINGS ${table} lines REGEX "^(case|on) ")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^case ([a-z0-9_]+)")
      set(name ${CMAKE_MATCH_1})
      list(APPEND names ${name})
      set(places_${name} tmux xterm dos windows)
    elseif(line MATCHES "^on (.*)$")
      string(REPLACE "linux" "tmux xterm" places "${CMAKE_MATCH_1}")
      separate_arguments(places_${name} UNIX_COMMAND "${places}")
    endif()
  endforeach()
  set(chosen "")
  foreach(name IN LISTS names)
    if(place IN_LIST places_${name})
      list(APPEND chosen ${name})
    endif()
  endforeach()
  set(${result} ${chosen} PARENT_SCOPE)
endfunction()

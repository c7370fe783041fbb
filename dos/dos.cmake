# The DOS build: askdate.com and asktime.com from the same command and
# line-input sources as the Linux programs, with the DOS system services
# (dos/console_output.cpp, console_bytes.cpp, console_keys.cpp, clock.cpp)
# and a start-up of our own. The machine's g++ makes real-mode code for a
# 386 or later (-m16); there is no C library, so the few routines the
# compiler calls are in dos/memory.cpp. Each
# program is linked at offset 100h inside one 64 KB segment (dos/com.ld) and
# cut out of the ELF file as a flat .com image.
#
#   cmake --preset dos && cmake --build --preset dos
#
# builds build-dos/bin/askdate.com and asktime.com. ASKDATE_DOS_TEST_TOOLS
# also builds the DOS tools of the tests (tests/dos/tools.cmake).

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "The DOS build needs g++ (-m16): configure it with "
    "cmake --preset dos, or -D CMAKE_CXX_COMPILER=g++.")
endif()

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

option(ASKDATE_DOS_TEST_TOOLS "Build the DOS tools of the tests" OFF)

if(NOT CMAKE_OBJCOPY)
  find_program(CMAKE_OBJCOPY objcopy REQUIRED)
endif()

set(DOS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(DOS_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(DOS_LINKER_SCRIPT ${DOS_DIR}/com.ld)

set(DOS_COMPILE_OPTIONS
  -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic
  -fno-pie -Os -fno-asynchronous-unwind-tables -fno-threadsafe-statics
  -fno-stack-protector -mpreferred-stack-boundary=2
  -ffunction-sections -fdata-sections
  -Wall -Wextra)
set(DOS_LINK_OPTIONS
  -m16 -nostdlib -static -no-pie
  -Wl,-T,${DOS_LINKER_SCRIPT} -Wl,--gc-sections -Wl,--build-id=none
  -Wl,--orphan-handling=error -Wl,--no-warn-rwx-segments)

# The line input, the formatter, the question loop and the memory routines,
# shared by every DOS program.
add_library(dos_common STATIC
  ${DOS_SOURCE_DIR}/common/timed_input.cpp
  ${DOS_SOURCE_DIR}/common/text_format.cpp
  ${DOS_SOURCE_DIR}/common/question.cpp
  ${DOS_DIR}/memory.cpp)
target_include_directories(dos_common PUBLIC ${DOS_SOURCE_DIR}/common)
target_compile_options(dos_common PRIVATE ${DOS_COMPILE_OPTIONS})
set_source_files_properties(${DOS_DIR}/memory.cpp PROPERTIES
  COMPILE_OPTIONS -fno-tree-loop-distribute-patterns)

# add_dos_program(NAME OUTPUT_DIRECTORY dir SOURCES ...) builds dir/NAME.com
# from the sources, the start-up and dos_common. The start-up and the DOS
# system services are built for each program, as they hold its name.
function(add_dos_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_DIRECTORY" "SOURCES")
  set(elf ${name}_elf)
  add_executable(${elf} ${arg_SOURCES} ${DOS_DIR}/start.cpp)
  set_target_properties(${elf} PROPERTIES
    OUTPUT_NAME ${name} SUFFIX .elf
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/elf
    LINK_DEPENDS ${DOS_LINKER_SCRIPT})
  target_compile_definitions(${elf} PRIVATE DOS_PROGRAM_NAME="${name}")
  target_compile_options(${elf} PRIVATE ${DOS_COMPILE_OPTIONS})
  target_link_options(${elf} PRIVATE ${DOS_LINK_OPTIONS}
    -Wl,-Map=${PROJECT_BINARY_DIR}/elf/${name}.map)
  target_link_libraries(${elf} PRIVATE dos_common)

  set(com ${arg_OUTPUT_DIRECTORY}/${name}.com)
  add_custom_command(OUTPUT ${com}
    COMMAND ${CMAKE_COMMAND} -D OBJCOPY=${CMAKE_OBJCOPY}
      -D ELF=$<TARGET_FILE:${elf}> -D COM=${com}
      -P ${DOS_DIR}/make_com.cmake
    DEPENDS ${elf} ${DOS_DIR}/make_com.cmake
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${com})
endfunction()

set(DOS_SYSTEM_SERVICES ${DOS_DIR}/console_output.cpp
  ${DOS_DIR}/console_bytes.cpp ${DOS_DIR}/console_keys.cpp ${DOS_DIR}/clock.cpp)

add_dos_program(askdate OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin
  SOURCES ${DOS_SOURCE_DIR}/askdate/main.cpp
    ${DOS_SOURCE_DIR}/askdate/askdate.cpp ${DOS_SYSTEM_SERVICES})
target_include_directories(askdate_elf PRIVATE ${DOS_SOURCE_DIR}/askdate)

add_dos_program(asktime OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin
  SOURCES ${DOS_SOURCE_DIR}/asktime/main.cpp
    ${DOS_SOURCE_DIR}/asktime/asktime.cpp ${DOS_SYSTEM_SERVICES})
target_include_directories(asktime_elf PRIVATE ${DOS_SOURCE_DIR}/asktime)

if(ASKDATE_DOS_TEST_TOOLS)
  include(${DOS_SOURCE_DIR}/tests/dos/tools.cmake)
endif()

# The Windows build: askdate.exe and asktime.exe, console programs for
# 64-bit Windows from the same command and line-input sources as the Linux
# and DOS programs, with the Windows system services of this folder.
#
#   cmake --preset windows && cmake --build --preset windows
#
# cross-compiles with mingw-w64 (cmake/mingw-w64-x86_64.cmake) into
# build-windows/bin. Linked statically, they need nothing beyond what
# every Windows has (kernel32 and msvcrt).

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  message(FATAL_ERROR "The Windows build cross-compiles: configure it with "
    "cmake --preset windows, or with -D CMAKE_TOOLCHAIN_FILE="
    "cmake/mingw-w64-x86_64.cmake.")
endif()

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE MinSizeRel)
endif()
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

set(WINDOWS_COMPILE_OPTIONS -fno-exceptions -fno-rtti -Wall -Wextra)
set(WINDOWS_LINK_OPTIONS -static -s)

add_library(windows_common STATIC
  common/timed_input.cpp common/text_format.cpp common/question.cpp)
target_include_directories(windows_common PUBLIC common)
target_compile_options(windows_common PRIVATE ${WINDOWS_COMPILE_OPTIONS})

# Every service but the clock, which the tests replace.
add_library(windows_console STATIC
  windows/console_start.cpp windows/console_output.cpp
  windows/console_keys.cpp windows/reports.cpp windows/console_mode.cpp
  windows/console_text.cpp)
target_include_directories(windows_console PUBLIC common)
target_compile_options(windows_console PRIVATE ${WINDOWS_COMPILE_OPTIONS})

add_library(system_services_windows STATIC windows/clock.cpp)
target_link_libraries(system_services_windows PUBLIC windows_console)
target_compile_options(system_services_windows PRIVATE
  ${WINDOWS_COMPILE_OPTIONS})

foreach(program askdate asktime)
  add_executable(${program} ${program}/main.cpp ${program}/${program}.cpp)
  target_include_directories(${program} PRIVATE ${program})
  target_compile_options(${program} PRIVATE ${WINDOWS_COMPILE_OPTIONS})
  target_link_options(${program} PRIVATE ${WINDOWS_LINK_OPTIONS})
  target_link_libraries(${program} PRIVATE windows_common
    system_services_windows)
endforeach()

option(ASKDATE_WINDOWS_TEST_TOOLS "Build the Windows programs of the tests" OFF)
if(ASKDATE_WINDOWS_TEST_TOOLS)
  include(tests/windows/tools.cmake)
endif()

# The release for Windows: the two programs with the README, the pages it
# links to, the news and the licence, in a folder of their own (cmake --install build-windows --prefix
# DIR) or a ZIP archive (cmake --build --preset windows --target package).
install(TARGETS askdate asktime RUNTIME DESTINATION .)
install(FILES README.md NEWS LICENSE DESTINATION .)
file(GLOB doc_pages ${PROJECT_SOURCE_DIR}/doc/*.md ${PROJECT_SOURCE_DIR}/doc/*.png)
install(FILES ${doc_pages} DESTINATION doc)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME askdate-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)

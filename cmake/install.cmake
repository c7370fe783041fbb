# Installation in the usual places, and the Debian package made from it:
#
#   cmake --install build --prefix /usr/local
#   DESTDIR=/tmp/stage cmake --install build --prefix /usr
#   cd build && cpack -G DEB
include(GNUInstallDirs)

install(TARGETS askdate asktime RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/man/askdate.1 ${PROJECT_SOURCE_DIR}/man/asktime.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/man/ja/askdate.1 ${PROJECT_SOURCE_DIR}/man/ja/asktime.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1)

install(FILES ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The boot-time unit and init script are examples to copy and enable by
# hand: asking at every boot is the machine owner's choice, not the
# package's.
install(FILES ${PROJECT_SOURCE_DIR}/contrib/askdate.service
  ${PROJECT_SOURCE_DIR}/contrib/askdate.init
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME askdate)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "ask for the date and the time on the console, with a time limit")
# The summary becomes the first line of the Description field, this the rest.
set(CPACK_PACKAGE_DESCRIPTION
  "askdate shows today's date and asks for a new one; asktime does the same
for the time of day. Each sets the system clock from a valid answer, and
leaves it as it was when nobody starts typing within the time limit, so
that they can run unattended at boot on a machine whose clock cannot be
trusted. The messages are Japanese.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "askdate developers <root@localhost>"
  CACHE STRING "The Maintainer field of the Debian package: Name <address>")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Depends field comes from the libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
find_program(DPKG_PROGRAM dpkg)
if(DPKG_PROGRAM)
  execute_process(COMMAND ${DPKG_PROGRAM} --print-architecture
    OUTPUT_VARIABLE ASKDATE_DEB_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ASKDATE_DEB_ARCHITECTURE})
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

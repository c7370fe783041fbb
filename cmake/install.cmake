# Installation in the usual places:
#
#   cmake --install build --prefix /usr/local
#   DESTDIR=/tmp/stage cmake --install build --prefix /usr
#
# The Debian package (debian/, dpkg-buildpackage) is made from these rules.
# The message catalogues are installed by po/CMakeLists.txt.
include(GNUInstallDirs)

install(TARGETS askdate asktime RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/man/askdate.1 ${PROJECT_SOURCE_DIR}/man/asktime.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/man/ja/askdate.1 ${PROJECT_SOURCE_DIR}/man/ja/asktime.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/NEWS
  ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The pages the README links to, where its links find them.
file(GLOB doc_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/*.md
  ${PROJECT_SOURCE_DIR}/doc/*.png)
install(FILES ${doc_pages} DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc)
# The boot-time unit and init script are examples to copy and enable by
# hand: asking at every boot is the machine owner's choice, not the
# package's. The init script is executable, to be copied as it is to
# /etc/init.d; the unit runs askdate-boot, which asks both questions and
# records them in the journal.
install(FILES ${PROJECT_SOURCE_DIR}/contrib/askdate.service
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/contrib/askdate.init
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/contrib/askdate-boot
  DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/askdate)

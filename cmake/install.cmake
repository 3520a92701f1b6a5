# What `cmake --install` puts on a desktop system, and the Debian package
# `cpack -G DEB` makes of it. Only the program and its desktop integration
# are installed; the test executables have no install rules.
include(GNUInstallDirs)

set(TARNEL_RES ${PROJECT_SOURCE_DIR}/resources)
set(TARNEL_APPID org.example.tarnel)

install(TARGETS tarnel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's) also drops the compilers' notes, as
# Debian's own packages do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tarnel\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")
install(FILES ${TARNEL_RES}/tarnel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TARNEL_RES}/${TARNEL_APPID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128 256)
  install(FILES ${TARNEL_RES}/icons/hicolor/${size}x${size}/apps/tarnel.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${TARNEL_RES}/icons/hicolor/scalable/apps/tarnel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Debian wants manual pages and changelogs compressed; -n keeps the archive
# free of time stamps so that rebuilding gives the same bytes.
function(tarnel_gzip src out)
  add_custom_command(OUTPUT ${out}
    COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${src} ${out}
    DEPENDS ${src}
    VERBATIM)
endfunction()
set(TARNEL_MAN ${CMAKE_CURRENT_BINARY_DIR}/tarnel.1.gz)
set(TARNEL_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
# The manual page in English where man looks first, and in German where it
# looks under a German LANG.
set(TARNEL_MAN_DE ${CMAKE_CURRENT_BINARY_DIR}/de/tarnel.1.gz)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/de)
tarnel_gzip(${TARNEL_RES}/man/man1/tarnel.1 ${TARNEL_MAN})
tarnel_gzip(${TARNEL_RES}/man/de/man1/tarnel.1 ${TARNEL_MAN_DE})
tarnel_gzip(${TARNEL_RES}/changelog ${TARNEL_CHANGELOG})
add_custom_target(tarnel_docs ALL DEPENDS ${TARNEL_MAN} ${TARNEL_MAN_DE} ${TARNEL_CHANGELOG})
install(FILES ${TARNEL_MAN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TARNEL_MAN_DE} DESTINATION ${CMAKE_INSTALL_MANDIR}/de/man1)
install(FILES ${TARNEL_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarnel)

# The copyright file in Debian's machine-readable form, made from LICENSE so
# that the licence text stays in one place.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE TARNEL_LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" TARNEL_HOLDER "${TARNEL_LICENSE}")
set(TARNEL_HOLDER "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*\n(Permission)" "\\1" TARNEL_LICENSE "${TARNEL_LICENSE}")
string(REGEX REPLACE "\n+$" "" TARNEL_LICENSE "${TARNEL_LICENSE}")
string(REGEX REPLACE "\n\n" "\n.\n" TARNEL_LICENSE "${TARNEL_LICENSE}")
string(REGEX REPLACE "\n" "\n " TARNEL_LICENSE "${TARNEL_LICENSE}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: tarnel
Upstream-Contact: kessow <tarnel@example.org>
Source: https://example.org/tarnel

Files: *
Copyright: ${TARNEL_HOLDER}
License: MIT

License: MIT
 ${TARNEL_LICENSE}
")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarnel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnel)
set(CPACK_PACKAGE_VENDOR kessow)
set(CPACK_PACKAGE_CONTACT "kessow <tarnel@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://example.org/tarnel)
# dpkg-shlibdeps reads the libraries the binary links against and names
# the packages that ship them, wxWidgets' GTK runtime among them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"editor for delimited text tables (CSV)
tarnel opens one delimited text file (.csv, .txt) into a grid, lets you
edit cells, insert, delete and append rows and columns, copy, clear, paste
and restore blocks through the clipboard as tab-separated text, and total
the numbers of a block. It saves the table back in the same form and keeps
a .bak copy of the file it replaces. The user interface is German.")
include(CPack)

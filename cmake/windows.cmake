# What the Windows build adds to the program and its tests: the resources
# (icon, version, manifest), a GUI-subsystem entry, static linking, and the
# two things a Windows user gets: a portable zip and an installer.
# Built by scripts/windows.sh (cross build with MinGW-w64, see
# cmake/mingw-w64-x86_64.cmake).
enable_language(RC)

# The version as the resource compiler wants it: four plain numbers, with
# "1.02" read as 1, 2.
math(EXPR TARNEL_VERSION_MAJOR "${PROJECT_VERSION_MAJOR} + 0")
math(EXPR TARNEL_VERSION_MINOR "${PROJECT_VERSION_MINOR} + 0")
if(PROJECT_VERSION_PATCH)
  math(EXPR TARNEL_VERSION_PATCH "${PROJECT_VERSION_PATCH} + 0")
else()
  set(TARNEL_VERSION_PATCH 0)
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE TARNEL_COPYRIGHT REGEX "^Copyright" LIMIT_COUNT 1)
set(TARNEL_WIN_GEN ${PROJECT_BINARY_DIR}/windows)
configure_file(${PROJECT_SOURCE_DIR}/cmake/tarnel_version.h.in ${TARNEL_WIN_GEN}/tarnel_version.h @ONLY)

set(TARNEL_WIN_RES ${PROJECT_SOURCE_DIR}/resources/windows)
set(TARNEL_RC ${TARNEL_WIN_RES}/tarnel.rc)
set_property(SOURCE ${TARNEL_RC} APPEND PROPERTY OBJECT_DEPENDS
             ${TARNEL_WIN_RES}/tarnel.ico ${TARNEL_WIN_RES}/tarnel.manifest
             ${TARNEL_WIN_GEN}/tarnel_version.h)

# Every program of the build: the resources (the tests run with the same
# manifest, so with the same common controls, as the program), and the
# compiler's own libraries linked in, so that no MinGW DLL is needed.
function(tarnel_windows_program target)
  target_sources(${target} PRIVATE ${TARNEL_RC})
  target_include_directories(${target} PRIVATE ${TARNEL_WIN_RES} ${TARNEL_WIN_GEN})
  if(MINGW)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()

tarnel_windows_program(tarnel)
set_target_properties(tarnel PROPERTIES WIN32_EXECUTABLE ON)
if(TARGET tarnel_tests)
  tarnel_windows_program(tarnel_unit)
  tarnel_windows_program(tarnel_tests)
  tarnel_windows_program(tarnel_savechild)
endif()

# The portable zip and the installer, into the build folder:
#   tarnel-<version>-win64.zip   the program, its licence, a German read-me
#   tarnel-<version>-setup.exe   NSIS installer
set(TARNEL_WIN_NAME tarnel-${PROJECT_VERSION}-win64)
set(TARNEL_WIN_STAGE ${TARNEL_WIN_GEN}/${TARNEL_WIN_NAME})
set(TARNEL_WIN_ZIP ${PROJECT_BINARY_DIR}/${TARNEL_WIN_NAME}.zip)
set(TARNEL_WIN_SETUP ${PROJECT_BINARY_DIR}/tarnel-${PROJECT_VERSION}-setup.exe)
# Texts for Notepad: CR LF line ends.
configure_file(${TARNEL_WIN_RES}/LIESMICH.txt.in ${TARNEL_WIN_STAGE}/LIESMICH.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${TARNEL_WIN_STAGE}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

find_program(TARNEL_MAKENSIS makensis)
add_custom_command(
  OUTPUT ${TARNEL_WIN_ZIP} ${TARNEL_WIN_SETUP}
  COMMAND ${CMAKE_STRIP} -o ${TARNEL_WIN_STAGE}/tarnel.exe $<TARGET_FILE:tarnel>
  COMMAND ${CMAKE_COMMAND} -E rm -f ${TARNEL_WIN_ZIP}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${TARNEL_WIN_ZIP} --format=zip ${TARNEL_WIN_NAME}
  COMMAND ${TARNEL_MAKENSIS} -V2 -INPUTCHARSET UTF8
          -DVERSION=${PROJECT_VERSION}
          -DVERSION4=${TARNEL_VERSION_MAJOR}.${TARNEL_VERSION_MINOR}.${TARNEL_VERSION_PATCH}.0
          -DSTAGE=${TARNEL_WIN_STAGE}
          -DICON=${TARNEL_WIN_RES}/tarnel.ico
          -DOUTFILE=${TARNEL_WIN_SETUP}
          ${TARNEL_WIN_RES}/tarnel.nsi
  WORKING_DIRECTORY ${TARNEL_WIN_GEN}
  DEPENDS tarnel ${TARNEL_WIN_RES}/tarnel.nsi ${TARNEL_WIN_RES}/LIESMICH.txt.in ${TARNEL_WIN_RES}/tarnel.ico
  VERBATIM)
add_custom_target(windows_package DEPENDS ${TARNEL_WIN_ZIP} ${TARNEL_WIN_SETUP})

# The installer, installed and removed again under Wine (tests/wine).
if(TARNEL_TESTS)
  add_test(NAME wine_installer
           COMMAND ${PROJECT_SOURCE_DIR}/tests/xrun.sh bash ${PROJECT_SOURCE_DIR}/tests/wine/installer.sh
                   ${TARNEL_WIN_SETUP} ${TARNEL_WIN_STAGE}/tarnel.exe)
  set_tests_properties(wine_installer PROPERTIES
                       ENVIRONMENT TARNEL_WINE_TEMPLATE=${PROJECT_BINARY_DIR}/wine-prefix TIMEOUT 600)
endif()

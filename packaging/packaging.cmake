# Installing the tool, the identity record inside the Linux executable, and the Debian package.
include(GNUInstallDirs)

# On ELF the executable carries the identity record in a section of its own, where macOS
# executables carry theirs in __TEXT,__info_plist.
if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  enable_language(ASM)
  set(PEMBERIX_INFO_PLIST_SECTION .info_plist)
  set(infoPlistSection ${PEMBERIX_GENERATED_DIR}/info_plist_section.S)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/info_plist_section.S.in ${infoPlistSection} @ONLY)
  target_sources(pemberix-locate PRIVATE ${infoPlistSection})
  # The dependency scanner does not see through .incbin.
  set_source_files_properties(${infoPlistSection} PROPERTIES OBJECT_DEPENDS ${PEMBERIX_INFO_PLIST})
endif()

# The host application starts the tool; it is not a command for the search path. On a Mac the
# tool ships inside Pemberix.app, where the app's signature and notarisation cover it: this names
# that bundle, under the install prefix, and the install then puts the tool alone into the
# bundle's folder for helper tools, Contents/MacOS, next to the app's own executable.
if(APPLE)
  set(PEMBERIX_APP_BUNDLE "" CACHE STRING
      "Application bundle to install the tool into, such as Pemberix.app; empty installs it under libexec")
  if(PEMBERIX_APP_BUNDLE)
    install(TARGETS pemberix-locate RUNTIME DESTINATION ${PEMBERIX_APP_BUNDLE}/Contents/MacOS)
    return()
  endif()
endif()
set(PEMBERIX_TOOL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/pemberix)
install(TARGETS pemberix-locate RUNTIME DESTINATION ${PEMBERIX_TOOL_DIR})

# The desktop entry names the installed tool, so it is made by the build for the prefix this build
# tree is configured with. An install under another prefix (cpack installs under its own,
# `cmake --install --prefix` under the one given) writes the entry with the tool's path there
# straight to its destination; the build tree is never written to when installing. file(WRITE)
# would leave the entry's mode to the umask of the one installing: it is set as for every file.
set(desktopEntryName ${PEMBERIX_BUNDLE_IDENTIFIER}.desktop)
set(desktopEntry ${PEMBERIX_GENERATED_DIR}/${desktopEntryName})
set(configuredTool ${CMAKE_INSTALL_PREFIX}/${PEMBERIX_TOOL_DIR}/pemberix-locate)
add_custom_command(
  OUTPUT ${desktopEntry}
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${CMAKE_CURRENT_LIST_DIR}/desktop_entry.desktop.in
          -DOUTPUT=${desktopEntry} -DPEMBERIX_BUNDLE_NAME=${PEMBERIX_BUNDLE_NAME}
          -DPEMBERIX_PERMISSION_TEXT=${PEMBERIX_PERMISSION_TEXT} -DPEMBERIX_TOOL=${configuredTool}
          -P ${CMAKE_CURRENT_LIST_DIR}/configure_template.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/desktop_entry.desktop.in
          ${CMAKE_CURRENT_LIST_DIR}/configure_template.cmake
  COMMENT "Generating the desktop entry ${desktopEntryName}"
  VERBATIM)
set(desktopDestination ${CMAKE_INSTALL_DATADIR}/applications)
install(CODE "
  set(tool \"\${CMAKE_INSTALL_PREFIX}/${PEMBERIX_TOOL_DIR}/pemberix-locate\")
  set(destination \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${desktopDestination}/${desktopEntryName}\")
  file(READ [[${desktopEntry}]] entry)
  string(REPLACE [[Exec=${configuredTool}]] \"Exec=\${tool}\" entry \"\${entry}\")
  message(STATUS \"Installing: \${destination}\")
  file(WRITE \"\${destination}\" \"\${entry}\")
  file(CHMOD \"\${destination}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${destination}\")")

set(CPACK_PACKAGE_VERSION ${PEMBERIX_VERSION})
set(CPACK_PACKAGE_VENDOR ${PEMBERIX_BUNDLE_NAME})
set(CPACK_PACKAGE_CONTACT "${PEMBERIX_BUNDLE_NAME} <packages@pemberix.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "location helper of ${PEMBERIX_BUNDLE_NAME}")
# Lines shorter than 80 characters: the package's description shows them as they are.
set(CPACK_PACKAGE_DESCRIPTION "\
${PEMBERIX_BUNDLE_NAME}, the application in which people talk to bots, starts this
helper when a bot asks for the computer's location and the person agrees. It
asks GeoClue, the desktop's location service, for the position at about three
kilometres of accuracy and prints it as one line of JSON. A GeoClue agent must
run in the person's session; desktops such as GNOME bring one.
The package also holds a desktop entry with the reason the agent shows, a
manual page, the guide for the application that starts the helper, and an
example GeoClue configuration for administrators.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS geoclue-2.0)
# Debian wants executables stripped; on macOS stripping would break the tool's signature.
if(NOT APPLE)
  set(CPACK_STRIP_FILES ON)
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/manual_page.1.in ${PEMBERIX_GENERATED_DIR}/pemberix-locate.1 @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${PEMBERIX_GENERATED_DIR}/changelog @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${PEMBERIX_GENERATED_DIR}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/geoclue_example.conf.in ${PEMBERIX_GENERATED_DIR}/geoclue.conf @ONLY)
# The guide for the application that starts the tool, which the manual page points to.
configure_file(${PROJECT_SOURCE_DIR}/docs/integrating.md ${PEMBERIX_GENERATED_DIR}/integrating.md COPYONLY)
# Debian wants manual pages, changelogs and longer documents compressed, with no name or time in
# the gzip header.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(compressed)
foreach(document IN ITEMS pemberix-locate.1 changelog integrating.md)
  add_custom_command(
    OUTPUT ${PEMBERIX_GENERATED_DIR}/${document}.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${document}
    WORKING_DIRECTORY ${PEMBERIX_GENERATED_DIR}
    DEPENDS ${PEMBERIX_GENERATED_DIR}/${document}
    COMMENT "Compressing ${document}"
    VERBATIM)
  list(APPEND compressed ${PEMBERIX_GENERATED_DIR}/${document}.gz)
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${desktopEntry} ${compressed})
install(FILES ${PEMBERIX_GENERATED_DIR}/pemberix-locate.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PEMBERIX_GENERATED_DIR}/copyright ${PEMBERIX_GENERATED_DIR}/changelog.gz
              ${PEMBERIX_GENERATED_DIR}/integrating.md.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PEMBERIX_GENERATED_DIR}/geoclue.conf DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

include(CPack)

# The Windows executable's identity (a version resource and an application manifest, both
# generated from identity.cmake), its Authenticode signature, and the ZIP that carries it.
enable_language(RC)

# The binary version has four 16-bit parts (0,1,4,0); the manifest's has four dotted ones.
string(REPLACE "." ";" versionParts "${PEMBERIX_VERSION}")
list(LENGTH versionParts versionLength)
while(versionLength LESS 4)
  list(APPEND versionParts 0)
  list(LENGTH versionParts versionLength)
endwhile()
list(JOIN versionParts "," PEMBERIX_VERSION_BINARY)
list(JOIN versionParts "." PEMBERIX_VERSION_QUAD)
# Task Manager and the file's properties show this as the program's name, so it starts with
# the product's.
set(PEMBERIX_FILE_DESCRIPTION "${PEMBERIX_BUNDLE_NAME} location helper")
set(PEMBERIX_ORIGINAL_FILENAME "pemberix-locate${CMAKE_EXECUTABLE_SUFFIX}")

set(PEMBERIX_WINDOWS_MANIFEST ${PEMBERIX_GENERATED_DIR}/pemberix-locate.exe.manifest)
set(versionResource ${PEMBERIX_GENERATED_DIR}/version.rc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/application.manifest.in
               ${PEMBERIX_WINDOWS_MANIFEST} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/version.rc.in ${versionResource} @ONLY)
target_sources(pemberix-locate PRIVATE ${versionResource})
# MinGW's linker writes the time stamp of the PE header from SOURCE_DATE_EPOCH, and otherwise from
# the clock: the build's date is handed to it.
set_property(TARGET pemberix-locate PROPERTY CXX_LINKER_LAUNCHER
             ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${PEMBERIX_SOURCE_DATE_EPOCH})
# The resource compiler's dependency scan does not follow the manifest's file name.
set_source_files_properties(${versionResource} PROPERTIES
                            OBJECT_DEPENDS ${PEMBERIX_WINDOWS_MANIFEST})
# Visual Studio's linker writes a manifest of its own into resource 1 unless told not to; the
# generated one is the executable's only manifest.
if(MSVC)
  target_link_options(pemberix-locate PRIVATE /MANIFEST:NO)
endif()

# The ZIP: the executable, the guide for the application that starts it, and the copyright
# notice, side by side.
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${PEMBERIX_GENERATED_DIR}/copyright @ONLY)
install(TARGETS pemberix-locate RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/docs/integrating.md DESTINATION .)
install(FILES ${PEMBERIX_GENERATED_DIR}/copyright DESTINATION . RENAME copyright.txt)

# Signing happens when installing, after the strip, with the certificate the environment names
# (windows/sign.cmake says which settings).
find_program(PEMBERIX_OSSLSIGNCODE osslsigncode NO_CMAKE_FIND_ROOT_PATH)
install(CODE "
  set(PEMBERIX_SIGN_FILE
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:pemberix-locate>\")
  set(PEMBERIX_SIGN_DESCRIPTION [[${PEMBERIX_FILE_DESCRIPTION}]])
  set(PEMBERIX_OSSLSIGNCODE [[${PEMBERIX_OSSLSIGNCODE}]])
  include([[${CMAKE_CURRENT_LIST_DIR}/windows/sign.cmake]])")

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_VERSION ${PEMBERIX_VERSION})
set(CPACK_PACKAGE_VENDOR ${PEMBERIX_BUNDLE_NAME})
# Windows has no use for the DWARF debugging data MinGW leaves in the executable.
set(CPACK_STRIP_FILES ON)
include(CPack)

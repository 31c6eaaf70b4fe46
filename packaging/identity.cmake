# The tool's identity, defined once. Every file that names the tool, its version or its
# permission text is generated from these values; none repeats them by hand.
set(PEMBERIX_BUNDLE_NAME "Pemberix")
set(PEMBERIX_VERSION "${PROJECT_VERSION}")
# The maker's domain reversed, then the product name: GeoClue's DesktopId, the desktop entry's
# name and the code-signing identifier.
set(PEMBERIX_BUNDLE_IDENTIFIER "com.pemberix.pemberix")
# What the person is told when the system asks whether the tool may read the location.
set(PEMBERIX_PERMISSION_TEXT
    "Pemberix reads where this Mac is, to about a kilometre, only when a bot you are talking to asks for it and you say yes.")
# The notice every package carries (its copyright file, the Windows version resource).
set(PEMBERIX_COPYRIGHT "Copyright 2026 ${PEMBERIX_BUNDLE_NAME} (pemberix.com). All rights reserved.")

set(PEMBERIX_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
# The identity record (an XML property list) that the executable carries.
set(PEMBERIX_INFO_PLIST ${PEMBERIX_GENERATED_DIR}/info.plist)
# The entitlements the macOS executable is signed with.
set(PEMBERIX_ENTITLEMENTS ${PEMBERIX_GENERATED_DIR}/entitlements.plist)

configure_file(${CMAKE_CURRENT_LIST_DIR}/identity.h.in ${PEMBERIX_GENERATED_DIR}/identity.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/info.plist.in ${PEMBERIX_INFO_PLIST} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/entitlements.plist.in ${PEMBERIX_ENTITLEMENTS} COPYONLY)

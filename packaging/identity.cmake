set(PEMBERIX_BUNDLE_NAME "Pemberix")
set(PEMBERIX_BUNDLE_IDENTIFIER "com.pemberix.pemberix")
configure_file(${CMAKE_CURRENT_LIST_DIR}/identity.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/identity.h @ONLY)
set(PEMBERIX_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)

# Copies of the backend's sources with one change, for tests that must fail on that change.
include_guard(GLOBAL)

# Writes to `output` the backend source `file` (in platform/corelocation) with `text` replaced by
# `replacement`. Configuring fails when the source no longer holds `text`, so that a copy never
# silently stays the unchanged backend; a change to the source configures again.
function(write_patched_backend_source output file text replacement)
  set(source ${PROJECT_SOURCE_DIR}/platform/corelocation/${file})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} backend)
  string(REPLACE "${text}" "${replacement}" patched "${backend}")
  if(patched STREQUAL backend)
    message(FATAL_ERROR "${source} no longer holds \"${text}\"; change the copy made for "
                        "${output} to match")
  endif()
  file(WRITE ${output} "${patched}")
endfunction()

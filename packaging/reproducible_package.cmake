# Run by cpack after it has made each package and before it copies it out
# (CPACK_POST_BUILD_SCRIPTS): what cpack takes from the file system's order and from the umask is
# made the same for every builder. Member times already come from SOURCE_DATE_EPOCH, which the
# build hands to cpack (cmake/reproducible.cmake).

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.zip$")
    # cpack adds the files in the order the file system lists them, with the packager's user and
    # group: written again, in name order, without either.
    find_program(PYTHON3 python3 REQUIRED)
    file(GLOB_RECURSE members LIST_DIRECTORIES false RELATIVE "${CPACK_TOPLEVEL_DIRECTORY}"
         "${CPACK_TEMPORARY_DIRECTORY}/*")
    execute_process(
      COMMAND "${PYTHON3}" "${CMAKE_CURRENT_LIST_DIR}/write_zip.py" "${package}"
              "${CPACK_TOPLEVEL_DIRECTORY}" ${members}
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "could not write ${package} again in name order")
    endif()
  elseif(package MATCHES "\\.deb$")
    # The package's own members (debian-binary, control.tar.*, data.tar.*) carry the modes of the
    # files cpack wrote them from, which the umask decides; dpkg-deb gives them 0644. Each member
    # has a 60-byte header of text, its mode in octal at offset 40 (8 bytes), its size in decimal
    # at offset 48 (10 bytes); a member of odd size is followed by one byte of padding.
    set(modeField "${CPACK_TOPLEVEL_DIRECTORY}/deb-member-mode")
    file(WRITE "${modeField}" "100644  ")
    file(SIZE "${package}" packageSize)
    set(offset 8) # past "!<arch>\n"
    while(offset LESS packageSize)
      file(READ "${package}" header OFFSET ${offset} LIMIT 60)
      string(SUBSTRING "${header}" 48 10 memberSize)
      string(STRIP "${memberSize}" memberSize)
      if(NOT memberSize MATCHES "^[0-9]+$")
        message(FATAL_ERROR "${package}: no ar member header at offset ${offset}")
      endif()
      math(EXPR modeOffset "${offset} + 40")
      execute_process(
        COMMAND dd "of=${package}" bs=1 seek=${modeOffset} conv=notrunc status=none
        INPUT_FILE "${modeField}"
        RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "could not set the mode of a member of ${package}")
      endif()
      math(EXPR offset "${offset} + 60 + ${memberSize} + ${memberSize} % 2")
    endwhile()
  endif()
endforeach()

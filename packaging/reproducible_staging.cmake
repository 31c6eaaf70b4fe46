# Run by cpack after it has installed into its staging directory and before it packs it
# (CPACK_PRE_BUILD_SCRIPTS): the directories the install made have the umask's mode, whatever
# CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS says; in a package they are 0755.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
               GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()

# Run by CPack once it has staged the packages' files: an installed program or library finds
# the project's libraries through the system's own search path, so no run path stays in
# them (the build's own install rules keep $ORIGIN for a copy installed anywhere).
file(GLOB_RECURSE _zt_files LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(_zt_file IN LISTS _zt_files)
  if(IS_SYMLINK "${_zt_file}" OR NOT (_zt_file MATCHES "/usr/bin/[^/]+$" OR _zt_file MATCHES "\\.so(\\.[0-9]+)*$"))
    continue()
  endif()
  file(READ "${_zt_file}" _zt_magic LIMIT 4 HEX)
  if(_zt_magic STREQUAL "7f454c46")
    file(RPATH_REMOVE FILE "${_zt_file}")
  endif()
endforeach()

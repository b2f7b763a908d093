# Removes every file an install put in place, as listed in its install_manifest.txt, and then
# the program's own folders (named kagirio) once they are empty. Shared folders such as
# share/applications or bin stay: other programs may use them, and an empty one harms nothing.
#   cmake -DKAGIRIO_MANIFEST=build/install_manifest.txt -P scripts/uninstall.cmake
# (the build's `uninstall` target runs this with its own manifest).
if(NOT KAGIRIO_MANIFEST)
  message(FATAL_ERROR "uninstall: say which install to remove: -DKAGIRIO_MANIFEST=<build>/install_manifest.txt")
endif()
if(NOT EXISTS "${KAGIRIO_MANIFEST}")
  message(FATAL_ERROR "uninstall: ${KAGIRIO_MANIFEST} is missing: nothing was installed from this build")
endif()

file(STRINGS "${KAGIRIO_MANIFEST}" installed_files)
set(own_folders)
foreach(installed IN LISTS installed_files)
  if(IS_SYMLINK "${installed}" OR EXISTS "${installed}")
    message(STATUS "Removing ${installed}")
    file(REMOVE "${installed}")
    if(EXISTS "${installed}" OR IS_SYMLINK "${installed}")
      message(FATAL_ERROR "uninstall: cannot remove ${installed}")
    endif()
  else()
    message(STATUS "Already gone: ${installed}")
  endif()
  get_filename_component(folder "${installed}" DIRECTORY)
  get_filename_component(folder_name "${folder}" NAME)
  if(folder_name STREQUAL "kagirio")
    list(APPEND own_folders "${folder}")
  endif()
endforeach()

list(REMOVE_DUPLICATES own_folders)
foreach(folder IN LISTS own_folders)
  file(GLOB left_over LIST_DIRECTORIES true "${folder}/*")
  if(IS_DIRECTORY "${folder}" AND NOT left_over)
    message(STATUS "Removing folder ${folder}")
    file(REMOVE_RECURSE "${folder}")
  endif()
endforeach()

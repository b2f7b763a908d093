# Removes every file an install put in place, as listed in its install_manifest.txt, and then
# each folder that this leaves empty, such as libexec/kagirio or the icon theme's size folders.
# The shared folders a desktop looks into (bin, share, share/applications, the hicolor theme,
# share/man/man1, ...) stay even when empty: other programs use them. The user's data folder is never touched.
#   cmake -DKAGIRIO_MANIFEST=build/install_manifest.txt -P scripts/uninstall.cmake
# (the build's `uninstall` target runs this with its own manifest).
cmake_minimum_required(VERSION 3.25)
if(NOT KAGIRIO_MANIFEST)
  message(FATAL_ERROR "uninstall: say which install to remove: -DKAGIRIO_MANIFEST=<build>/install_manifest.txt")
endif()
if(NOT EXISTS "${KAGIRIO_MANIFEST}")
  message(FATAL_ERROR "uninstall: ${KAGIRIO_MANIFEST} is missing: nothing was installed from this build")
endif()

set(shared_folder_names bin lib libexec share applications metainfo doc icons hicolor man man1)

file(STRINGS "${KAGIRIO_MANIFEST}" installed_files)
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
  while(IS_DIRECTORY "${folder}")
    get_filename_component(folder_name "${folder}" NAME)
    file(GLOB left_over LIST_DIRECTORIES true "${folder}/*")
    if(folder_name IN_LIST shared_folder_names OR left_over)
      break()
    endif()
    message(STATUS "Removing folder ${folder}")
    file(REMOVE_RECURSE "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()

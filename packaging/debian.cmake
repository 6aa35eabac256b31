# Run by cpack on the files staged for the Debian package, before the package is made of them.

# Every date in the package is SOURCE_DATE_EPOCH, so that two builds of one commit give the same
# bytes. Unset, it is the time of the last commit, or outside a git clone the changelog's date.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  execute_process(COMMAND git -C "${CPACK_TESSALOAM_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE failed)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    file(STRINGS "${CPACK_TESSALOAM_SOURCE_DIR}/packaging/changelog.in" signatures REGEX "^ -- ")
    list(GET signatures 0 signature)
    string(REGEX REPLACE "^.*>  " "" date "${signature}")
    execute_process(COMMAND date -d "${date}" +%s OUTPUT_VARIABLE epoch
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed OR NOT epoch MATCHES "^[0-9]+$")
      message(FATAL_ERROR "cannot read the date of the changelog: ${signature}")
    endif()
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${root}/bin")
  return()
endif()
# Debian keeps the programs of section games in /usr/games; they find their data in
# ../share/tessaloam from there just as well.
file(MAKE_DIRECTORY "${root}/games")
file(GLOB programs "${root}/bin/*")
foreach(program ${programs})
  get_filename_component(name "${program}" NAME)
  # What cpack's own strip leaves behind is of no use in a package either.
  execute_process(COMMAND "${CPACK_TESSALOAM_STRIP}" --remove-section=.comment
                          --remove-section=.note "${program}"
                  RESULT_VARIABLE stripped)
  if(NOT stripped EQUAL 0)
    message(FATAL_ERROR "cannot strip ${program}")
  endif()
  file(RENAME "${program}" "${root}/games/${name}")
endforeach()
file(REMOVE_RECURSE "${root}/bin")

# cpack makes the directories with the builder's umask, whatever CMake is told: under 077 no user
# but root could enter them once installed. Files have their modes from install() already.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
set(directories "${root}")
foreach(entry ${entries})
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    list(APPEND directories "${entry}")
  endif()
endforeach()
file(CHMOD ${directories} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
           GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Run by cpack on the files staged for the Debian package, before the package is made of them.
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

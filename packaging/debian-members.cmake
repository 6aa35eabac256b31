# Run by cpack on the Debian package once it is made, before it is copied to the build directory.

# cpack gives each member of the package's ar archive (debian-binary, control.tar.gz,
# data.tar.gz) the mode of the file it wrote, which the builder's umask decides; dpkg-deb gives
# them 0644. So does this: the ar header is text, and its mode field is 8 bytes at offset 40.
foreach(deb ${CPACK_PACKAGE_FILES})
  file(READ "${deb}" magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${deb} is not an ar archive")
  endif()
  file(SIZE "${deb}" size)
  set(header 8)
  while(header LESS size)
    file(READ "${deb}" fields OFFSET ${header} LIMIT 60)
    string(SUBSTRING "${fields}" 48 10 length)
    string(STRIP "${length}" length)
    if(NOT length MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${deb}: bad ar member header at byte ${header}")
    endif()
    math(EXPR mode "${header} + 40")
    execute_process(COMMAND printf "%-8s" 100644
                    COMMAND dd "of=${deb}" bs=1 "seek=${mode}" conv=notrunc status=none
                    RESULT_VARIABLE failed)
    if(NOT failed EQUAL 0)
      message(FATAL_ERROR "cannot set the mode of a member of ${deb}")
    endif()
    # Members start at even offsets.
    math(EXPR header "${header} + 60 + ${length} + ${length} % 2")
  endwhile()
endforeach()

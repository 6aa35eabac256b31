# Writes a C++ source that defines each NAME as a std::string_view of the bytes of its FILE, so
# that a program carries those files in itself:
#   cmake -P embed.cmake OUTPUT NAME FILE [NAME FILE]...
math(EXPR last "${CMAKE_ARGC} - 1")
set(output "${CMAKE_ARGV3}")
set(source "// Made by embed.cmake from the files it names; edit those instead.\n#include <string_view>\n")
foreach(i RANGE 4 ${last} 2)
  math(EXPR next "${i} + 1")
  set(name "${CMAKE_ARGV${i}}")
  set(file "${CMAKE_ARGV${next}}")
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR length "${digits} / 2")
  # A string literal of eight bytes a line, each as \xHH, which no character that follows it can
  # lengthen since the next is a backslash or a quote.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" bytes "${hex}")
  string(REGEX REPLACE "((\\\\x..)(\\\\x..)?(\\\\x..)?(\\\\x..)?(\\\\x..)?(\\\\x..)?(\\\\x..)?(\\\\x..)?)" "\"\\1\"\n" bytes "${bytes}")
  get_filename_component(shown "${file}" NAME)
  string(APPEND source
    "\n// ${shown}\nstatic const char ${name}_BYTES[] =\n\"\"\n${bytes};\n"
    "extern const std::string_view ${name}(${name}_BYTES, ${length});\n")
endforeach()
file(WRITE "${output}" "${source}")

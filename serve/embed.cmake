# Writes a source file that defines NAME as the text of INPUT, so that a script kept as a file of
# its own language is part of the program.
file(READ "${INPUT}" content)
if(content MATCHES "\\)embedded\"")
  message(FATAL_ERROR "${INPUT} holds the end of the literal that embeds it")
endif()
file(WRITE "${OUTPUT}.new"
  "extern const char* const ${NAME};\nconst char* const ${NAME} = R\"embedded(${content})embedded\";\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")

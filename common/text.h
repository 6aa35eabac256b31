#ifndef TESSALOAM_TEXT_H
#define TESSALOAM_TEXT_H

#include <string>

// The bytes as one printable line: anything outside printable ASCII, and the backslash, is
// written as \xHH.
std::string escaped(const std::string& bytes);

// The bytes as text to read where UTF-8 is shown: valid UTF-8 as its characters; control
// characters (C1 too), bytes that are not UTF-8 and the backslash, so that the escape is
// unambiguous, as \xHH, as escaped() writes them.
std::string readable(const std::string& bytes);

// The value of a hexadecimal digit of either case, -1 for any other byte.
int hexDigit(char c);

#endif

#ifndef TESSALOAM_TEXT_H
#define TESSALOAM_TEXT_H

#include <string>

// The bytes as one printable line: anything outside printable ASCII, and the backslash, is
// written as \xHH.
std::string escaped(const std::string& bytes);

#endif

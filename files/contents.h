#ifndef TESSALOAM_CONTENTS_H
#define TESSALOAM_CONTENTS_H

#include <string>
#include <string_view>

// What a file that begins with these bytes holds, as a refusal names it: "text" when there are
// no control characters but those of lines and pages, else "data".
const char* contentsOf(std::string_view bytes);

// The first bytes of the regular file at path, enough to tell what it holds; false, with errno
// set, when they cannot be read.
bool readStart(const std::string& path, std::string& bytes);

#endif

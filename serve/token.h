#ifndef TESSALOAM_SERVE_TOKEN_H
#define TESSALOAM_SERVE_TOKEN_H

#include <string>

// The secret that the printed URL carries: 128 bits from getrandom as 32 hexadecimal digits.
// False, with errno set, when the kernel gives no random bytes.
bool makeToken(std::string& token);

// Whether given is the token, in a time that does not tell how much of it matched.
bool sameToken(const std::string& given, const std::string& token);

#endif

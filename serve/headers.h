#ifndef TESSALOAM_SERVE_HEADERS_H
#define TESSALOAM_SERVE_HEADERS_H

// What the server makes of a request's header fields before anything else reads them: whether
// the request says unambiguously where it ends and whom it is for, and what its body is.

#include <string>
#include <utility>
#include <vector>

// The header fields as they came, names as the client wrote them.
using HeaderFields = std::vector<std::pair<std::string, std::string>>;

// Why the request's framing cannot be trusted, or "": a body framed both by Content-Length and
// by Transfer-Encoding, Content-Length values that differ, or more than one Host. Anything
// between the client and this server could read such a request as another one, so it is refused
// and its connection closed.
std::string framingFault(const HeaderFields& fields);

// Whether a Content-Type names JSON: the media type application/json, in any case, with no
// parameter but a charset of UTF-8, which JSON is.
bool isJsonType(const std::string& contentType);

#endif

/*
 * Scans a request's header fields for contradictions about where its body ends or which host it is
 * for, and takes a Content-Type apart by hand. Names are compared without regard to case, and
 * lengths and types are stripped of outer spaces and tabs before they are compared.
 */
#include "headers.h"

#include <strings.h>

namespace {

bool sameName(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

std::string trimmed(const std::string& text) {
    const std::size_t from = text.find_first_not_of(" \t");
    if (from == std::string::npos)
        return "";
    return text.substr(from, text.find_last_not_of(" \t") + 1 - from);
}

} // namespace

std::string framingFault(const HeaderFields& fields) {
    int hosts = 0;
    bool chunked = false;
    const std::string* length = nullptr;
    for (const auto& [name, value] : fields) {
        if (sameName(name, "Host")) {
            hosts++;
        } else if (sameName(name, "Transfer-Encoding")) {
            chunked = true;
        } else if (sameName(name, "Content-Length")) {
            // The text is compared, not the number: "5" and " 5 " agree and pass, while "5" and
            // "05" are refused.
            if (length != nullptr && trimmed(*length) != trimmed(value))
                return "two different Content-Length values";
            length = &value;
        }
    }
    if (hosts > 1)
        return "more than one Host";
    if (chunked && length != nullptr)
        return "both Content-Length and Transfer-Encoding";
    return "";
}

bool isJsonType(const std::string& contentType) {
    const std::size_t semicolon = contentType.find(';');
    if (!sameName(trimmed(contentType.substr(0, semicolon)), "application/json"))
        return false;
    if (semicolon == std::string::npos)
        return true;
    // All that follows the first semicolon is read as one parameter, so "charset=utf-8; q=1" gives
    // the charset "utf-8; q=1" and fails, as does a bare trailing semicolon.
    const std::string parameter = trimmed(contentType.substr(semicolon + 1));
    const std::size_t equals = parameter.find('=');
    if (equals == std::string::npos || !sameName(trimmed(parameter.substr(0, equals)), "charset"))
        return false;
    std::string charset = trimmed(parameter.substr(equals + 1));
    if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
        charset = charset.substr(1, charset.size() - 2);
    return sameName(charset, "utf-8");
}

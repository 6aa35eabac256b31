/*
 * Turns a directory tree of case files into CheckCase records. readCheckCases gathers and sorts
 * the names, then readCase parses each file line by line: a line's prefix chooses the step, and
 * "|" lines feed the step or expectation that is open. Those lines and replacement texts go
 * through expandCaseText, which runs the recursive expand over one shared position. Malformed
 * input is thrown as an exception, and for an error inside a case the file's name is put in front.
 */
#include "check_cases.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    throw std::runtime_error(std::string("not a lower-case hexadecimal digit: ") + c);
}

// Expands text[at...] up to an unmatched "}" or the end; index is the count of the innermost
// repetition.
std::string expand(const std::string& text, std::size_t& at, bool expected, long index) {
    std::string out;
    while (at < text.size()) {
        const char c = text[at];
        // The "}" is left unconsumed: at stays on it, so the caller can tell a closed repetition
        // from text that ran out.
        if (c == '}')
            return out;
        // In expected text a backslash counts only before a brace. Before anything else it is
        // copied as it stands, so \x0d stays four characters there but becomes one byte in a
        // file's line.
        if (c == '\\' && at + 1 < text.size() &&
            (!expected || text[at + 1] == '{' || text[at + 1] == '}')) {
            const char e = text[at + 1];
            at += 2;
            switch (e) {
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case '0':
                out += '\0';
                break;
            case 'n':
                out += '\n';
                break;
            case 'x':
                if (at + 2 > text.size())
                    throw std::runtime_error("\\x needs two digits");
                out += static_cast<char>(hexValue(text[at]) * 16 + hexValue(text[at + 1]));
                at += 2;
                break;
            case '\\':
            case '{':
            case '}':
                out += e;
                break;
            default:
                throw std::runtime_error(std::string("unknown escape \\") + e);
            }
            continue;
        }
        // Outside a repetition this writes 0, the index that expandCaseText starts with.
        if (c == '{' && text.compare(at, 3, "{i}") == 0) {
            out += std::to_string(index);
            at += 3;
            continue;
        }
        const std::size_t colon = text.find(':', at);
        // Only digits between "{" and ":" make a repetition; "{x" and "{-1:" are copied as plain
        // text.
        if (c == '{' && colon != std::string::npos && colon > at + 1 &&
            text.find_first_not_of("0123456789", at + 1) == colon) {
            const long count = std::stol(text.substr(at + 1, colon - at - 1));
            std::size_t end = colon + 1;
            // The body is expanded anew for each count, since {i} may change it: "{3:n{i} }" gives
            // "n0 n1 n2 ". A count of 0 still expands it once and drops the result, because that
            // pass is what finds the closing "}".
            for (long i = 0; i < count || (count == 0 && i == 0); i++) {
                end = colon + 1;
                const std::string once = expand(text, end, expected, i);
                if (count > 0)
                    out += once;
            }
            if (end >= text.size())
                throw std::runtime_error("a repetition without its \"}\"");
            at = end + 1;
            continue;
        }
        out += c;
        at++;
    }
    return out;
}

bool startsWith(const std::string& line, const std::string& start) {
    return line.compare(0, start.size(), start) == 0;
}

CheckCase readCase(const std::string& name, std::istream& in) {
    CheckCase c;
    c.name = name;
    std::string line;
    // The bytes of the file or map line being read, and whether they go on.
    std::string* text = nullptr;
    // Once set it stays set, so the expected lines must be the last part of a case.
    std::vector<std::string>* expected = nullptr;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '|') {
            if (expected != nullptr) {
                expected->push_back(expandCaseText(line.substr(1), true));
                continue;
            }
            if (text == nullptr)
                throw std::runtime_error("a \"|\" line outside a file: " + line);
            std::string body = line.substr(1);
            // An odd number of backslashes at the end: the last one keeps the newline out.
            const std::size_t kept = body.find_last_not_of('\\');
            const std::size_t backslashes =
                body.size() - (kept == std::string::npos ? 0 : kept + 1);
            // With two at the end, the pair is an escaped backslash and the newline stays. With
            // one or three, the last is removed here, as expand would copy a lone final backslash
            // into the bytes.
            const bool ended = backslashes % 2 == 0;
            if (!ended)
                body.pop_back();
            *text += expandCaseText(body, false) + (ended ? "\n" : "");
            continue;
        }
        // Any other line, even a blank one or a comment, ends the file's bytes; a "|" line after
        // it needs a new file: or map line: first.
        text = nullptr;
        if (line.empty() || line[0] == '#')
            continue;
        if (expected != nullptr)
            throw std::runtime_error("only \"|\" lines may follow expect: " + line);
        if (startsWith(line, "check:")) {
            std::istringstream words(line.substr(6));
            // Several check: lines add up.
            for (std::string word; words >> word;)
                c.checks.push_back(word);
        } else if (line == "only") {
            c.only = true;
        } else if (line == "expect:") {
            expected = &c.expected;
        } else if (startsWith(line, "file: ") || startsWith(line, "map line: ")) {
            const bool file = line[0] == 'f';
            c.steps.push_back({file ? "file" : "map line", line.substr(file ? 6 : 10), ""});
            // Points into the vector's last element, which a later push_back may move; text is
            // cleared above before any other step is added.
            text = &c.steps.back().text;
        } else if (startsWith(line, "remove: ")) {
            c.steps.push_back({"remove", line.substr(8), ""});
        } else if (startsWith(line, "run: ")) {
            c.steps.push_back({"run", "", line.substr(5)});
        } else if (startsWith(line, "replace: ")) {
            const std::string rest = line.substr(9);
            // The first space ends the path: "world/map -3 1 0" gives the path "world/map" and the
            // text "-3 1 0".
            const std::size_t space = rest.find(' ');
            c.steps.push_back(
                {"replace", rest.substr(0, space), expandCaseText(rest.substr(space + 1), false)});
        } else {
            throw std::runtime_error("not a line of a case: " + line);
        }
    }
    // A file that could not be opened ends here too, since it yields no lines.
    if (c.checks.empty())
        throw std::runtime_error("no check: line");
    return c;
}

void findCases(const std::string& root, const std::string& sub, std::vector<std::string>& names) {
    DIR* dir = opendir((root + "/" + sub).c_str());
    if (dir == nullptr)
        throw std::runtime_error("cannot read " + root + "/" + sub);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Besides hidden files this skips "." and "..", which would make the recursion endless.
        if (name[0] == '.')
            continue;
        const std::string path = sub.empty() ? name : sub + "/" + name;
        if (entry->d_type == DT_DIR)
            findCases(root, path, names);
        else if (name.size() > 5 && name.compare(name.size() - 5, 5, ".case") == 0)
            names.push_back(path.substr(0, path.size() - 5));
    }
    closedir(dir);
}

} // namespace

std::string expandCaseText(const std::string& text, bool expected) {
    std::size_t at = 0;
    std::string out = expand(text, at, expected, 0);
    // expand stops before the end only at a "}" that no repetition opened.
    if (at != text.size())
        throw std::runtime_error("an unmatched \"}\" in: " + text);
    return out;
}

std::vector<CheckCase> readCheckCases(const std::string& dir) {
    std::vector<std::string> names;
    findCases(dir, "", names);
    // readdir promises no order, so sorting keeps the cases in the same order on each machine.
    std::sort(names.begin(), names.end());
    std::vector<CheckCase> cases;
    for (const std::string& name : names) {
        std::ifstream in(dir + "/" + name + ".case", std::ios::binary);
        try {
            cases.push_back(readCase(name, in));
        } catch (const std::exception& error) {
            throw std::runtime_error(name + ".case: " + error.what());
        }
    }
    return cases;
}

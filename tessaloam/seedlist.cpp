/*
 * Reads a list of seeds from a file or standard input. readSeedList takes the whole stream into
 * memory, cuts it at newlines and hands each line to readListedLine, which yields a seed, finds
 * nothing, or refuses the line. The first refused line ends the reading, and seeds appended before
 * it stay in the caller's vector.
 */
#include "seedlist.h"

#include "command.h"
#include "messages.h"
#include "regularfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The whole stream, read in large pieces: a list of a million seeds is some 11 MB.
bool readAll(std::FILE* stream, std::string& text) {
    char buffer[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, stream);
        text.append(buffer, got);
        // A short count means the end or an error, and ferror tells the two apart.
        if (got < sizeof buffer)
            return std::ferror(stream) == 0;
    }
}

} // namespace

ListedLine readListedLine(std::string_view line, std::int32_t& seed) {
    // A tab ends the seed of a line as find prints it; what follows is its columns.
    const std::string_view::size_type tab = line.find('\t', line.find_first_not_of(" \t"));
    const std::string_view::size_type hash = line.find('#');
    // Either position may be npos, the largest value, so min picks the mark that comes first, or
    // the whole line when there is neither: "12\t3 # x" leaves "12".
    std::string_view field = trimmed(line.substr(0, std::min(tab, hash)));
    if (field.empty())
        return ListedLine::nothing;
    const bool negative = field.front() == '-';
    if (negative)
        field.remove_prefix(1);
    // A lone "-" is empty by now, and a second sign or a "+" is not a digit.
    if (field.empty() || field.find_first_not_of("0123456789") != field.npos)
        return ListedLine::bad;
    // Leading zeros are only zeros; what is left must fit before the sum can overflow.
    field.remove_prefix(std::min(field.find_first_not_of('0'), field.size() - 1));
    // Ten digits can be at most 9999999999, which 64 bits hold, so the exact range can wait until
    // after the sum.
    if (field.size() > 10)
        return ListedLine::bad;
    std::int64_t value = 0;
    for (const char digit : field)
        value = value * 10 + (digit - '0');
    if (negative)
        value = -value;
    // Checked with the sign applied, as the range is lopsided: -2147483648 passes, 2147483648 does
    // not.
    if (value < INT32_MIN || value > INT32_MAX)
        return ListedLine::bad;
    seed = static_cast<std::int32_t>(value);
    return ListedLine::seed;
}

int readSeedList(const std::string& path, std::vector<std::int32_t>& seeds) {
    const bool standardInput = path == "-";
    const std::string name = standardInput ? "standard input" : path;
    std::FILE* stream = standardInput ? stdin : openRegular(path.c_str());
    if (stream == nullptr) {
        const int error = errno;
        (void)cannot(PROGRAM, "open", path, openFailure(path.c_str(), error));
        return 2;
    }
    std::string text;
    const bool whole = readAll(stream, text);
    // Kept before fclose, which may change errno.
    const int error = errno;
    if (!standardInput)
        (void)std::fclose(stream);
    if (!whole) {
        (void)cannot(PROGRAM, "read", name, std::strerror(error));
        return 2;
    }
    std::size_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        number++;
        const std::string_view line(text.data() + start, end - start);
        std::int32_t seed = 0;
        switch (readListedLine(line, seed)) {
        case ListedLine::seed:
            seeds.push_back(seed);
            break;
        case ListedLine::nothing:
            break;
        case ListedLine::bad:
            (void)fail(PROGRAM, name + ":" + std::to_string(number) + ": '" + std::string(line) +
                                    "' is not a seed from -2147483648 to 2147483647");
            return 2;
        }
        // Steps over the newline, so a final one adds no empty line to the count.
        start = end + 1;
    }
    return 0;
}

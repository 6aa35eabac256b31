#include "mods.h"

#include "messages.h"
#include "node.h"
#include "regularfile.h"
#include "text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

// A field is converted exactly as sscanf's %x reads those two characters, sign and 0x prefix
// included; a field that yields no number keeps the value of the line before, and the result
// is false. Two hex digits, the usual case, are read directly: sscanf costs a thousand
// instructions a call.
static bool readColourField(const std::string& token, std::string::size_type pos, int& value) {
    char field[3] = {'\0', '\0', '\0'};
    for (std::string::size_type i = 0; i < 2 && pos + i < token.size(); i++)
        field[i] = token[pos + i];
    const int high = hexDigit(field[0]);
    const int low = hexDigit(field[1]);
    if (high >= 0 && low >= 0) {
        value = high * 16 + low;
        return true;
    }
    unsigned int parsed = 0;
    if (std::sscanf(field, "%x", &parsed) != 1)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

bool noModAt(const std::string& path, int error) {
    // A name that cannot lead to a file, through a component too long or a file where a folder
    // should be, names a mod that is not there, as one without a file does.
    return error == ENOTDIR || error == ENAMETOOLONG || nothingAt(path.c_str(), error);
}

void unreadableMod(const std::string& mod, const std::string& reason, ModsRead* read,
                   const char* program, bool said) {
    // The user would otherwise take the missing nodes for a fault of the mod's lines.
    if (read != nullptr && !read->unreadable.emplace(mod, reason).second)
        return;
    if (said)
        (void)cannot(program != nullptr ? program : program_invocation_short_name, "read",
                     "mods/" + mod, reason);
}

Node* registerDefinition(const std::string& mod, const DefinitionLine& line) {
    if (nextid >= NODELIST_SIZE)
        return nullptr;
    // The registry keeps the node for the life of the process.
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks)
    return new Node(mod + ":" + line.shortName, line.components[0], line.components[1],
                    line.components[2]);
}

bool readDefinitions(std::FILE* file, bool (*line)(void* context, DefinitionLine& line),
                     void* context) {
    std::string token;
    bool tokenCut = false;
    // Not reset at the end of a line: a line without a space reuses the name of the line before.
    std::string shortName;
    int components[3] = {0, 0, 0}; // red, green, blue
    DefinitionLine seen;
    seen.line = 1;
    bool lineStarted = false;
    bool stopped = false;
    // The stream is the caller's alone, so reading it needs no lock.
    int c;
    while ((c = getc_unlocked(file)) != EOF) {
        if (c == ' ') {
            if (seen.nameLine == seen.line && seen.dropped.size() < SHORT_NAME_MAX) {
                seen.dropped += shortName;
                seen.dropped += ' ';
                seen.dropped.resize(std::min(seen.dropped.size(), SHORT_NAME_MAX));
            }
            seen.spaces++;
            seen.nameLine = seen.line;
            seen.shortNameCut = tokenCut;
            lineStarted = true;
            shortName = token;
            token.clear();
            tokenCut = false;
        } else if (c == '\n') {
            for (std::string::size_type i = 0; i < 3; i++)
                seen.fieldRead[i] = readColourField(token, 1 + 2 * i, components[i]);
            std::copy(components, components + 3, seen.components);
            seen.shortName = shortName;
            seen.colour = token;
            seen.node = nullptr;
            if (!line(context, seen)) {
                stopped = true;
                break;
            }
            seen.line++;
            seen.spaces = 0;
            seen.dropped.clear();
            lineStarted = false;
            token.clear();
            tokenCut = false;
        } else {
            // Only the first seven characters of a colour token are read, and a short name is
            // cut at the same bound, so nothing past it needs keeping.
            if (c != '\0' && token.size() < SHORT_NAME_MAX)
                token += static_cast<char>(c);
            else if (c != '\0')
                tokenCut = true;
            lineStarted = true;
        }
    }
    if (std::ferror(file) != 0)
        return false;
    if (!stopped && lineStarted) {
        seen.ended = false;
        seen.shortName = shortName;
        seen.colour = token;
        seen.node = nullptr;
        (void)line(context, seen);
    }
    return true;
}

namespace {

// What parseFile's reading of one file needs at each line.
struct Parsing {
    const char* mod;
    const ModObserver* observer;
};

} // namespace

void parseFile(const char* mod, const ModLoading& loading) {
    // A mod name can lead the path anywhere, "../../dev/zero" or a pipe included: only a regular
    // file is read.
    if (nextid >= NODELIST_SIZE)
        return;
    const std::string path = std::string("mods/") + mod;
    FILE* file = openRegular(path.c_str());
    const int openError = file == nullptr ? errno : 0;
    const ModObserver* observer = loading.observer;
    if (observer != nullptr && observer->definitions != nullptr)
        observer->definitions(observer->context, mod, openError);
    if (file == nullptr) {
        // An empty line names no mod, though "mods/" is a folder.
        if (mod[0] != '\0' && !noModAt(path, openError))
            unreadableMod(mod, openFailure(path.c_str(), openError), loading.read, loading.program,
                          true);
        return;
    }
    Parsing parsing = {mod, observer != nullptr && observer->definitionLine != nullptr ? observer
                                                                                       : nullptr};
    const bool read = readDefinitions(
        file,
        [](void* context, DefinitionLine& line) {
            const Parsing& parsing = *static_cast<const Parsing*>(context);
            if (line.ended)
                line.node = registerDefinition(parsing.mod, line);
            if (parsing.observer != nullptr)
                parsing.observer->definitionLine(parsing.observer->context, parsing.mod, line);
            return nextid < NODELIST_SIZE;
        },
        &parsing);
    const int readError = errno;
    (void)std::fclose(file);
    if (!read) {
        if (loading.read != nullptr)
            loading.read->cutShort++;
        unreadableMod(mod, std::strerror(readError), loading.read, loading.program, true);
    }
}

#include "mods.h"

#include "messages.h"
#include "node.h"
#include "regularfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

static int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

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

// A mod listed again registers what it defined when it was read.
static bool registerAgain(const char* mod, const ModLoading& loading) {
    const auto found = loading.learnt->find(mod);
    if (found == loading.learnt->end())
        return false;
    const ModObserver* observer = loading.observer;
    if (observer != nullptr && observer->definitions != nullptr)
        observer->definitions(observer->context, mod, 0);
    long registered = 0;
    // NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
    for (const auto& node : found->second.nodes) {
        if (nextid >= NODELIST_SIZE)
            break;
        new Node(node.name, node.components[0], node.components[1], node.components[2]);
        registered++;
    }
    // NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)
    if (observer != nullptr && observer->definitionsAgain != nullptr)
        observer->definitionsAgain(observer->context, mod, found->second.definitions, registered);
    return true;
}

// A name that cannot lead to a file, through a component too long or a file where a folder
// should be, names a mod that is not there, as one without a file does.
static bool noModAt(const std::string& path, int error) {
    return error == ENOTDIR || error == ENAMETOOLONG || nothingAt(path.c_str(), error);
}

// A mod whose file is there but kept its nodes, or some of them, from the registry: the user
// would otherwise take the missing nodes for a fault of the mod's lines.
static void unreadable(const char* mod, const std::string& reason, const ModLoading& loading,
                       bool say) {
    if (loading.read != nullptr && !loading.read->unreadable.emplace(mod, reason).second)
        return;
    if (say)
        (void)cannot(loading.program != nullptr ? loading.program : program_invocation_short_name,
                     "read", std::string("mods/") + mod, reason);
}

void parseFile(const char* mod, const ModLoading& loading) {
    if (loading.learnt != nullptr && registerAgain(mod, loading))
        return;
    // A full registry keeps nothing more that a file could add. A mod name can lead the path
    // anywhere, "../../dev/zero" or a pipe included: only a regular file is read.
    const bool bounded = !loading.readPastFullRegistry;
    if (bounded && nextid >= NODELIST_SIZE)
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
            unreadable(mod, openFailure(path.c_str(), openError), loading, loading.nameUnopenable);
        return;
    }
    const bool watched = observer != nullptr && observer->definitionLine != nullptr;
    LearntMod* learning = loading.learnt != nullptr ? &(*loading.learnt)[mod] : nullptr;

    std::string token;
    bool tokenCut = false;
    // Not reset at the end of a line: a line without a space reuses the name of the line before.
    std::string shortName;
    int components[3] = {0, 0, 0}; // red, green, blue
    DefinitionLine seen;
    seen.line = 1;
    bool lineStarted = false;
    // The stream is this function's alone, so reading it needs no lock.
    int c;
    while ((c = getc_unlocked(file)) != EOF) {
        if (c == ' ') {
            if (watched) {
                if (seen.nameLine == seen.line && seen.dropped.size() < SHORT_NAME_MAX) {
                    seen.dropped += shortName;
                    seen.dropped += ' ';
                    seen.dropped.resize(std::min(seen.dropped.size(), SHORT_NAME_MAX));
                }
                seen.spaces++;
                seen.nameLine = seen.line;
                seen.shortNameCut = tokenCut;
                lineStarted = true;
            }
            shortName = token;
            token.clear();
            tokenCut = false;
        } else if (c == '\n') {
            bool read[3];
            for (std::string::size_type i = 0; i < 3; i++)
                read[i] = readColourField(token, 1 + 2 * i, components[i]);
            Node* node = nullptr;
            // The registry keeps the node for the life of the process.
            // NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
            if (nextid < NODELIST_SIZE)
                node = new Node(std::string(mod) + ":" + shortName, components[0], components[1],
                                components[2]);
            if (watched) {
                seen.shortName = shortName;
                seen.colour = token;
                seen.node = node;
                std::copy(read, read + 3, seen.fieldRead);
                std::copy(components, components + 3, seen.components);
                observer->definitionLine(observer->context, mod, seen);
                seen.line++;
                seen.spaces = 0;
                seen.dropped.clear();
                lineStarted = false;
            }
            if (learning != nullptr) {
                learning->definitions++;
                if (node != nullptr)
                    learning->nodes.push_back(
                        {node->name, {components[0], components[1], components[2]}});
            }
            token.clear();
            tokenCut = false;
            if (bounded && nextid >= NODELIST_SIZE)
                break;
            // NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)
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
    const bool readFailed = std::ferror(file) != 0;
    const int readError = errno;
    (void)std::fclose(file);
    if (readFailed) {
        if (loading.read != nullptr)
            loading.read->cutShort++;
        unreadable(mod, std::strerror(readError), loading, true);
        return;
    }
    if (watched && lineStarted) {
        seen.ended = false;
        seen.shortName = shortName;
        seen.colour = token;
        seen.node = nullptr;
        observer->definitionLine(observer->context, mod, seen);
    }
}

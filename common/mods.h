#ifndef TESSALOAM_MODS_H
#define TESSALOAM_MODS_H

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>

class Node;

// A short name longer than this is cut here: no lookup can name it anyway, and the cut keeps a
// definition file of one endless line from taking all memory.
constexpr std::size_t SHORT_NAME_MAX = 4096;

// What parseFile made of one line of a definition file.
struct DefinitionLine {
    long line = 0; // from 1
    // False for a last line without "\n", which registers nothing.
    bool ended = true;
    long spaces = 0;
    // The space-ended words that a later one on the same line replaced as the short name, each
    // followed by a space; cut at SHORT_NAME_MAX.
    std::string dropped;
    // The line whose last space set the short name: this one when it has a space, an earlier
    // one when it has none, 0 when no line of the file has had one.
    long nameLine = 0;
    std::string shortName;
    bool shortNameCut = false;                 // the short name was longer than SHORT_NAME_MAX
    std::string colour;                        // the colour token, cut at SHORT_NAME_MAX
    bool fieldRead[3] = {false, false, false}; // whether the field gave its component a value
    int components[3] = {0, 0, 0};             // red, green, blue as registered
    const Node* node = nullptr;                // nullptr when the registry was full
};

struct ModListLine; // game.h

// Lets a caller follow the loaders line by line, so that what it reports is what the programs
// read: each callback is given context, and one left null is not called. The programs pass
// none.
struct ModObserver {
    void* context = nullptr;
    // A line of the mod list, before its mod is loaded.
    void (*listLine)(void* context, const ModListLine& line) = nullptr;
    // parseFile opened the mod's definition file (error 0) or could not (the errno).
    void (*definitions)(void* context, const std::string& mod, int error) = nullptr;
    void (*definitionLine)(void* context, const std::string& mod,
                           const DefinitionLine& line) = nullptr;
};

// What GameInit met that its result does not say.
struct ModsRead {
    bool listOpened = false; // so a failure was a read of the list, not its open
    long cutShort = 0;       // mod files that a read error cut short
    // Each mod whose file is there but could not be opened, or was cut short, with the reason,
    // so that it is named once however often it is listed, and a name it left undefined can be
    // explained.
    std::map<std::string, std::string> unreadable;
};

struct ModLoading {
    const ModObserver* observer = nullptr;
    // The program that names a mod file that cannot be read, on standard error; null: the
    // process's own name.
    const char* program = nullptr;
    // When set, told what the loading met beyond what it returns.
    ModsRead* read = nullptr;
};

// The format of a definition file, which every program reads through this alone: calls line
// for each line that "\n" ends, in order, its node left null, until line returns false; then,
// when the file was read to its end, for a last line without "\n" (ended false). False, with
// errno set, when a read fails.
bool readDefinitions(std::FILE* file, bool (*line)(void* context, DefinitionLine& line),
                     void* context);
// Registers the node that an ended line defines for mod; nullptr when the registry is full.
Node* registerDefinition(const std::string& mod, const DefinitionLine& line);
// Whether "mods/" + mod, which could not be opened with error, names no mod at all, as a name
// that leads to no file does; such a mod is skipped in silence.
bool noModAt(const std::string& path, int error);
// A mod whose file is there but kept its nodes, or some of them, from the registry: recorded
// in read, when given, and named on standard error when said, once a loading.
void unreadableMod(const std::string& mod, const std::string& reason, ModsRead* read,
                   const char* program, bool said);

// Registers one node per definition line of "mods/" + mod, in line order. A mod whose file
// cannot be opened, or is not a regular file, adds no nodes; one whose read fails keeps the nodes
// of the lines before, so that the ids of every later mod are what they would be. Either is
// named on standard error, "PROGRAM: cannot read mods/MOD: REASON", once a loading when it has
// a ModsRead; a mod with no file at all is skipped in silence. A full registry keeps nothing
// more, so then no more of the file is read.
void parseFile(const char* mod, const ModLoading& loading = ModLoading());

#endif

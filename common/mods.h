#ifndef TESSALOAM_MODS_H
#define TESSALOAM_MODS_H

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class Node;

// A short name longer than this is cut here: no lookup can name it anyway, and the cut keeps a
// definition file of one endless line from taking all memory.
constexpr std::size_t SHORT_NAME_MAX = 4096;

// Registers one node per definition line of "mods/" + mod, in line order. A mod whose file
// cannot be opened, or is not a regular file, adds no nodes; one whose read fails keeps the nodes
// of the lines before, and is reported (see modCutShort).
void parseFile(const char* mod);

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

// Lets the checker follow the loader line by line, so that what it reports is what the programs
// read. The programs set nothing here; unset, it costs the loader one test a line.
struct ModWatch {
    // parseFile opened the mod's definition file (error 0) or could not (the errno).
    std::function<void(const std::string& mod, int error)> definitions;
    std::function<void(const std::string& mod, const DefinitionLine& line)> definitionLine;
    // When set, a mod is read once: listed again, it registers what its file defined the first
    // time, without reading the file, and this is called instead of definitionLine with the
    // number of its definitions and how many of them found room in the registry.
    std::function<void(const std::string& mod, long definitions, long registered)> definitionsAgain;

    // What a mod read under definitionsAgain defined, for its next listings: no more nodes than
    // the registry holds, and the count of all its definitions.
    struct Learnt {
        struct Definition {
            std::string name;
            int components[3];
        };
        std::vector<Definition> nodes;
        long definitions = 0;
    };
    std::unordered_map<std::string, Learnt> learnt;
};
extern ModWatch modWatch;

#endif

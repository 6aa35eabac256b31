#ifndef TESSALOAM_CHECK_LOADING_H
#define TESSALOAM_CHECK_LOADING_H

// The mods loaded as the programs load them, through the same readers of the formats, for
// check: every line of every file is read, past a full registry too, so that the report names
// each definition the registry drops; each mod is read once, and listed again registers what
// it defined the first time; and a mod that cannot be opened is left to the report to name.
#include "check_definitions.h"
#include "check_modlist.h"
#include "mods.h"

#include <string>
#include <unordered_map>
#include <vector>

class CheckLoading {
  public:
    // program is the name that messages on standard error begin with.
    CheckLoading(const char* program, ModListCheck& list, DefinitionsCheck& definitions,
                 ModsRead& read)
        : program(program), list(list), definitions(definitions), read(read) {}

    // Loads the mods that game/mods lists, telling the checkers each line; false, with the
    // reason said on standard error as every program says it, when the list cannot be read.
    bool loadList();
    // Loads one mod, as a line of the list names it.
    void loadMod(const std::string& mod);

  private:
    // What a mod defined, so that listed again it registers the same without its file being
    // read: no more nodes than found room, and the count of all its definitions.
    struct Learnt {
        struct Definition {
            std::string name;
            int components[3];
        };
        std::vector<Definition> nodes;
        long definitions = 0;
    };

    void registerAgain(const std::string& mod, const Learnt& learnt);

    const char* program;
    ModListCheck& list;
    DefinitionsCheck& definitions;
    ModsRead& read;
    std::unordered_map<std::string, Learnt> learnt;
};

#endif

#ifndef TESSALOAM_CHECK_DEFINITIONS_H
#define TESSALOAM_CHECK_DEFINITIONS_H

// What check says about the definition files, line by line as parseFile read them, and about
// the names the programs need once every mod is loaded.
#include "check_modlist.h"
#include "mods.h"
#include "report.h"

#include <set>
#include <string>
#include <unordered_map>

class DefinitionsCheck {
  public:
    // The lines are those of the mod that the list loaded last.
    DefinitionsCheck(Report& report, const ModListCheck& list) : report(report), list(list) {}

    // The loader turns to the definition file of mod, whether or not it opens.
    void beginFile(const std::string& mod);
    void line(const DefinitionLine& line);
    // The mod was registered again from what was learnt of it: registered of its definitions
    // fitted the registry, and the rest are counted as dropped.
    void countDropped(long definitions, long registered);
    // Once every mod is loaded.
    void finish();

    // Whether a byte order mark kept the name from being defined; it was said where it stands.
    bool bomHid(const std::string& name) const { return bomNames.count(name) > 0; }

  private:
    // A line of a definition file; the mod's name is the mod list's, which stays put.
    struct Place {
        const std::string* mod;
        long line;
    };
    static std::string where(const Place& place);
    // Sums up the file begun last.
    void endFile();
    void byteOrderMark(const std::string& at, const DefinitionLine& line);

    Report& report;
    const ModListCheck& list;
    std::string file; // "mods/" and the mod's name, escaped
    // The line that last gave each component its value, in this file.
    long componentLine[3] = {0, 0, 0};
    // Where each registered name was first defined: later ones are never found by name.
    std::unordered_map<std::string, Place> firstDefinition;
    Place firstDropped = {nullptr, 0}; // the first definition past a full registry
    long dropped = 0;
    // Names that a byte order mark kept from being defined, reported where it stands.
    std::set<std::string> bomNames;
};

// Says which of the names that the programs look up no mod defines, once every mod is loaded;
// whether a name the world needs is missing, said here or where a byte order mark hid it.
bool checkNames(Report& report, const ModListCheck& list, const DefinitionsCheck& definitions);

#endif

#ifndef TESSALOAM_CHECK_MODLIST_H
#define TESSALOAM_CHECK_MODLIST_H

// What check says about "game/mods": each line as GameInit read it, and whether its mod loaded.
#include "game.h"
#include "report.h"

#include <string>
#include <unordered_map>

// One checker lives for one run, so the order of its fields follows their subjects, not their
// sizes.
class ModListCheck { // NOLINT(clang-analyzer-optin.performance.Padding)
  public:
    explicit ModListCheck(Report& report) : report(report) {}

    void line(const ModListLine& line);
    // parseFile opened the definition file of the line's mod (error 0) or could not.
    void loaded(const std::string& mod, int error);
    // Once every mod is loaded.
    void finish();

    // The mod that loaded last, as a name that stays put for the run; nullptr before any.
    const std::string* currentMod() const { return current; }
    // Whether the lines of the mod that loaded last are worth checking: not when they were
    // checked where it was first listed, nor when the file lies outside mods/.
    bool linesChecked() const { return !repeatedMod && !outside; }
    long listedMods() const { return modLines; }
    bool loadedMod(const std::string& mod) const { return listedOn.count(mod) > 0; }
    // Whether a byte order mark before line 1 kept the mod named there from loading.
    bool bomHidMod(const std::string& mod) const {
        return bomInList && !bomModLoaded && bomMod == mod;
    }

  private:
    Report& report;
    long lineNumber = 0;
    // The line each mod was first listed on; a mod listed again was reported there.
    std::unordered_map<std::string, long> listedOn;
    const std::string* current = nullptr; // a key of listedOn
    bool repeatedMod = false;
    bool outside = false;
    // The mod named on line 1 behind a byte order mark, and whether it loaded.
    bool bomInList = false;
    std::string bomMod;
    bool bomModLoaded = false;
    long modLines = 0; // lines that name a mod
};

#endif

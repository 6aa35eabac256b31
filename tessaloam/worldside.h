#ifndef TESSALOAM_WORLDSIDE_H
#define TESSALOAM_WORLDSIDE_H

// Where a side of a comparison of worlds comes from, and the reading of it under its mods.
#include "mods.h"
#include "worlddiff.h"

#include <cstdint>
#include <optional>
#include <string>

// A directory's world is read under that directory's mods; everything else under the mods of
// the working directory.
struct Side {
    enum class Kind {
        map,          // a map file
        directory,    // its world/map
        seed,         // seed:N, seed:N+flora
        recordedSeed, // the world of world/seed, with flowers as chosen
        edits,        // the seed's world of world/edits with its cells
        history,      // @N: the world after entry N of world/history, @0 the one before the first
    };
    Kind kind = Kind::map;
    std::string path; // of a map file or a directory
    std::int32_t seed = 0;
    bool flora = false;
    long entry = 0;
    std::string shown; // how the output names it; the seed's world's, once it is read
};

// world/map of the working directory.
Side worldMap();

// "seed:N", "seed:N+flora", "edits", "@N", or a path: a directory or a map file. A file named like
// one of the words is reached as ./NAME. False, with the reason, for a seed that is not one.
bool parseSide(const std::string& text, Side& side, std::string& reason);

// The registry is the process's one table of nodes: each side's mods are loaded into it afresh,
// unless the side before was read under the same mods.
class Registry {
  public:
    // observer, when given, follows the loading of the working directory's mods.
    explicit Registry(const ModObserver* observer = nullptr) : observer(observer) {}

    // False, once said, when the mod list of dir ("" for the working directory) cannot be read,
    // or a mod it names could not be read whole, since then the side's names would be wrong.
    bool load(const std::string& dir);

  private:
    const ModObserver* observer;
    std::optional<std::string> loaded;
};

// Reads a side under its mods; against, when given, is the other side, read already, for the
// seed's world to be chosen against. The registry then holds the side's mods. False once said.
bool readSide(Side& side, Registry& registry, const NamedWorld* against, NamedWorld& world);
// A map file under the mods loaded; false once said, naming the file as shown.
bool readMapFile(const std::string& path, const std::string& shown, NamedWorld& world);

#endif

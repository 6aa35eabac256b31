#ifndef TESSALOAM_TESTS_SUPPORT_H
#define TESSALOAM_TESTS_SUPPORT_H

#include "map.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// Empties the node registry; tests register the nodes they need.
void resetRegistry();

// What save writes for the map.
std::string savedText(Map& map);
// Fills every cell with the node.
void fill(Map& map, Node* node);

// A fresh temporary directory that is the working directory while the object lives.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string path;

  private:
    std::string previous;
};

void writeFile(const std::string& path, const std::string& contents);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// The names in a directory, "." and ".." left out; empty when it cannot be read.
std::set<std::string> listDir(const std::string& path);
// Everything under a directory by its path relative to it: a file's contents, "/" for a
// directory, "-> TARGET" for a symbolic link; so that two listings compare whole trees.
std::map<std::string, std::string> snapshot(const std::string& path = ".");
// Creates game/mods, mods/ and world/ in the working directory, the mod list naming
// tessaloam, whose definition file holds the given lines.
void makeWorkingDir(const std::string& tessaloamDefinitions);
// The shipped definitions of the base mod.
std::string shippedDefinitions();
// Writes world/.commit as a run stopped in the middle of its commit leaves it, naming each
// temporary file and destination given and, as the new file, the inode of whichever of the two
// holds it now (the destination when newInPlace).
struct Staged {
    std::string temporary;
    std::string destination;
    bool newInPlace;
};
void writeCommitRecord(const std::vector<Staged>& files);
// A distinct colour for each of the first 2^24 nodes, 0xRRGGBB: an odd step has no two multiples
// below 2^24 alike in 24 bits.
unsigned colourfulColour(int i);
// A working directory whose base mod defines that many nodes n0, n1, ..., each in its colourful
// colour, and whose world/map holds them all in turn, down each column.
void makeColourfulWorld(int colours);
// A Unix socket bound at path, closed at once: a file that cannot be opened.
void makeSocket(const char* path);
// A file of tests/data.
std::string testData(const std::string& name);

// A PNG file as three bytes a pixel; false when it cannot be read.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    unsigned pixel(int x, int y) const; // 0xRRGGBB
};
bool readPng(const std::string& path, Picture& picture);

// What render takes for pictures it wrote before, though neither is whole: a PNG's signature, or
// the first lines of one of its pages, and then words that no picture holds, so that a test sees
// whether the file was replaced.
extern const std::string EARLIER_PICTURE;
extern const std::string EARLIER_PAGE;

// The arguments as a message shows them: each quoted, after a space.
std::string shown(const std::vector<std::string>& args);

// tessaloam's command line with args, for the suites that run it.
#ifdef TESSALOAM
inline std::vector<std::string> tessaloam(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TESSALOAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}
#endif

struct Result {
    int status = -1; // exit status, or -1 when the process ended by a signal
    int signal = 0;  // the signal that ended it, or 0
    std::string out;
    std::string err;
};

// Runs argv[0] in the working directory with the environment changed by entries NAME=VALUE,
// killing it after timeoutSeconds.
Result run(const std::vector<std::string>& argv, const std::vector<std::string>& envChanges = {},
           int timeoutSeconds = 30);

// Runs a program with its clock frozen at the given second by the preloaded library fixedClock.
Result runAtClock(const std::vector<std::string>& argv, const char* fixedClock, long long seconds);

#endif

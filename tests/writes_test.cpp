// Every write path of every program under the fault shim. A first run records which calls touch
// the program's output; then each of them is made to fail in turn. Learning the calls from the
// record, rather than naming them here, keeps the table right as the programs change. The reads
// of every file the programs read fail the same way.

// Before Xlib, whose None and Bool macros would break it.
#include <gtest/gtest.h>

#include "support.h"
#include "xsession.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Entry {
    std::string function;
    long ordinal;
    int error;
    bool writing;
    std::string file;
    std::string other; // where rename moves file
};

std::vector<Entry> readLog(const std::string& path) {
    std::vector<Entry> entries;
    if (!fileExists(path))
        return entries;
    std::istringstream lines(readFile(path));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        if (fields.size() < 5)
            throw std::runtime_error("bad record line: " + line);
        entries.push_back({fields[0], std::stol(fields[1]), std::stoi(fields[2]), fields[3] == "w",
                           fields[4], fields.size() > 5 ? fields[5] : ""});
    }
    return entries;
}

std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr)
        throw std::runtime_error("realpath " + path + ": " + std::strerror(errno));
    return resolved;
}

// Whether name is what a file is staged under beside output's name: ".NAME.XXXXXX.tmp".
bool stagedName(const std::string& name, const std::string& output) {
    const std::string base = output.substr(output.rfind('/') + 1);
    const std::string prefix = "." + base + ".";
    return name.size() == prefix.size() + 6 + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - 4, 4, ".tmp") == 0;
}

std::string directoryOf(const std::string& output) {
    const std::string::size_type slash = output.rfind('/');
    return slash == std::string::npos ? "." : output.substr(0, slash);
}

// The output, of those given relative to root, that a recorded file is, or is the temporary
// file of; for the directory of outputs, where their renames are synced, that directory and a
// slash ("world/", "./"); empty when it is none of them.
std::string outputOf(const std::string& file, const std::string& root,
                     const std::vector<std::string>& outputs) {
    std::string found;
    for (const std::string& output : outputs) {
        const std::string full = root + "/" + output;
        const std::string dir = directoryOf(output);
        const std::string fullDir = dir == "." ? root : root + "/" + dir;
        const std::string::size_type slash = file.rfind('/');
        if (file == full || (slash != std::string::npos && file.compare(0, slash, fullDir) == 0 &&
                             slash == fullDir.size() && stagedName(file.substr(slash + 1), output)))
            found = output.size() > found.size() ? output : found;
        else if (file == fullDir && found.empty())
            found = dir + "/";
    }
    return found;
}

// The outputs that a message about a call on the output given may name: for a directory, each
// output in it.
std::vector<std::string> namedFor(const std::string& output,
                                  const std::vector<std::string>& outputs) {
    if (output.empty() || output.back() != '/')
        return {output};
    std::vector<std::string> named;
    for (const std::string& candidate : outputs) {
        if (directoryOf(candidate) + "/" == output)
            named.push_back(candidate);
    }
    return named;
}

// What each function fails with: errors that the disk or the kernel really gives there, and a
// different one for each, so that a message with the reason of another call shows.
int errorFor(const std::string& function) {
    if (function == "write")
        return ENOSPC;
    if (function == "fsync" || function == "rename")
        return EIO;
    if (function == "close")
        return EDQUOT;
    if (function == "fchmod")
        return EPERM;
    if (function == "fdopen")
        return ENOMEM;
    return ENOSPC; // open, mkstemp, mkdir
}

struct Program {
    const char* what;
    std::vector<std::string> argv;
    std::vector<std::string> outputs;
    void (*prepare)();
    // Whether it stages its outputs beside them and renames them into place, rather than making
    // new files.
    bool stages = true;
    // Whether a fatal signal ends it all: a run stopped by one leaves nothing running.
    bool endsBySignal = true;
    // The bytes that each write of the shim's streams takes. Every write of a run is made to fail
    // in turn, each in a run of its own, so a program whose files are big takes a bigger buffer,
    // to make dozens of writes rather than thousands; more than one, so that one fails while the
    // file is still coming.
    int buffer = 1024;
    // What the messages call each output, where the program reaches it through a link.
    std::map<std::string, std::string> names = {};
    // The status of a run that a failed call ends: diff ends trouble with 2, as diff(1) does.
    int failure = 1;
};

std::string nameOf(const Program& program, const std::string& output) {
    const auto found = program.names.find(output);
    return found != program.names.end() ? found->second : output;
}

void worldWithEarlierFiles() {
    makeWorkingDir(shippedDefinitions());
    writeFile("world/seed", "earlier seed");
    writeFile("world/map", "earlier map");
}

// The files of the world in a directory of their own, reached through links; relative ones, so
// that the trees of two cases compare.
void worldWithEarlierFilesThroughLinks() {
    makeWorkingDir(shippedDefinitions());
    if (mkdir("world/store", 0755) != 0)
        throw std::runtime_error(std::string("mkdir: ") + std::strerror(errno));
    // A seed and a map, the only files that a link may lead a run to replace.
    writeFile("world/store/seed", "6");
    writeFile("world/store/map", "0 1 \n");
    if (symlink("store/seed", "world/seed") != 0 || symlink("store/map", "world/map") != 0)
        throw std::runtime_error(std::string("symlink: ") + std::strerror(errno));
}

// Two generations, so that an entry goes back to a world that is not the one on disk.
void worldWithAHistory() {
    makeWorkingDir(shippedDefinitions());
    for (const char* seed : {"5", "6"}) {
        // At one clock, so that every case starts from the same history.
        if (runAtClock({TESSALOAM, "generate", "--seed", seed}, FIXED_CLOCK, 1000000000).status !=
            0)
            throw std::runtime_error("generate failed");
    }
}

// The history grows at its end in place, as a log does, rather than being staged and renamed.
bool appendedInPlace(const std::string& output) {
    return output == "world/history";
}

void worldWithEarlierPicture() {
    makeWorkingDir(shippedDefinitions());
    // At one clock, so that every case renders the same picture.
    if (runAtClock({WORLDGEN}, FIXED_CLOCK, 1000000000).status != 0)
        throw std::runtime_error("worldgen failed");
    writeFile("world/map.png", EARLIER_PICTURE);
    writeFile("world/map.html", EARLIER_PAGE);
    writeFile("big picture.png", EARLIER_PICTURE + "big");
}

// A thousand colours, so that the picture of the world is too big for one write.
void colourfulWorld() {
    makeColourfulWorld(1000);
    writeFile("world/screenshot.png", "earlier screenshot");
}

const Program PROGRAMS[] = {
    {"worldgen", {WORLDGEN}, {"world/seed", "world/map", "world/.commit"}, worldWithEarlierFiles},
    {"tessaloam generate",
     {TESSALOAM, "generate", "--seed", "7"},
     {"world/seed", "world/map", "world/.commit", "world/history"},
     worldWithEarlierFiles},
    // An entry appended to a history there was: a failure cuts it back.
    {"tessaloam generate after another",
     {TESSALOAM, "generate", "--seed", "8"},
     {"world/seed", "world/map", "world/.commit", "world/history"},
     worldWithAHistory},
    // The world after entry 1 is seed 5's, which is seed 6's world plus the cells in between.
    {"tessaloam generate --at",
     {TESSALOAM, "generate", "--at", "1"},
     {"world/seed", "world/map", "world/edits", "world/.commit", "world/history"},
     worldWithAHistory},
    {"worldgen through links",
     {WORLDGEN},
     {"world/store/seed", "world/store/map"},
     worldWithEarlierFilesThroughLinks,
     true,
     true,
     1024,
     {{"world/store/seed", "world/seed"}, {"world/store/map", "world/map"}}},
    {"tessaloam render", {TESSALOAM, "render"}, {"world/map.png"}, worldWithEarlierPicture},
    // Big enough that the picture takes several writes, so that a write fails while rows are
    // still coming, not only when the stream is flushed.
    {"tessaloam render --scale 8",
     {TESSALOAM, "render", "--scale", "8", "big picture.png"},
     {"big picture.png"},
     worldWithEarlierPicture},
    // The page is made in memory and then written like the picture, in several writes.
    {"tessaloam render page",
     {TESSALOAM, "render", "world/map.html"},
     {"world/map.html"},
     worldWithEarlierPicture},
    // The same world on both sides, so that a run that writes its picture ends with 0.
    {"tessaloam diff -o",
     {TESSALOAM, "diff", "-o", "world/map.png", "world/map", "world/map"},
     {"world/map.png"},
     worldWithEarlierPicture,
     true,
     true,
     1024,
     {},
     2},
    // The page is big enough to take several writes, so that one fails while it is coming.
    {"tessaloam diff -o page",
     {TESSALOAM, "diff", "-o", "world/map.html", "world/map", "world/map"},
     {"world/map.html"},
     worldWithEarlierPicture,
     true,
     true,
     1024,
     {},
     2},
    {"tessaloam new",
     {TESSALOAM, "new", "a/w"},
     {"a", "a/w", "a/w/game", "a/w/mods", "a/w/game/mods", "a/w/mods/tessaloam", "a/w/world"},
     [] { writeFile("notes", "mine"); },
     false},
    // Its X server would outlive a run that a signal ends.
    {"screenshot", {SCREENSHOT}, {"world/screenshot.png"}, colourfulWorld, true, false},
};

class WritesTest : public ::testing::Test {
  protected:
    TempDir logs;

    Result runShimmed(const Program& program, const std::string& log,
                      const std::string& faults = "") {
        return run(program.argv, {std::string("LD_PRELOAD=") + FAULTS + ":" + FIXED_CLOCK,
                                  "TESSALOAM_TEST_TIME=1000000000", "TESSALOAM_FAULT_LOG=" + log,
                                  "TESSALOAM_FAULTS=" + faults,
                                  "TESSALOAM_FAULT_BUFFER=" + std::to_string(program.buffer),
                                  "ASAN_OPTIONS=verify_asan_link_order=0"});
    }

    // The record of a run that succeeds.
    std::vector<Entry> record(const Program& program, const std::string& name) {
        const std::string log = logs.path + "/" + name;
        const Result result = runShimmed(program, log);
        EXPECT_EQ(result.status, 0) << program.what << ": " << result.err;
        return readLog(log);
    }
};

TEST_F(WritesTest, EveryFailingCallIsReportedAndLeavesTheEarlierFiles) {
    int runs = 0;
    for (const Program& program : PROGRAMS) {
        std::vector<Entry> calls;
        {
            TempDir caseDir;
            program.prepare();
            const std::string root = realPath(caseDir.path);
            // A directory is only written by the sync of its names. A file that is removed is no
            // longer needed, and when that fails the next run removes it: there is nothing to
            // report.
            for (const Entry& entry : record(program, "record" + std::to_string(runs++))) {
                // Removing what an exchange moved aside comes after the run's files are in
                // place: a failure leaves a temporary name behind, which check names.
                const std::string output = outputOf(entry.file, root, program.outputs);
                if (entry.writing && !output.empty() && entry.function != "unlink" &&
                    (output.back() != '/' || entry.function == "fsync"))
                    calls.push_back(entry);
            }
            for (Entry& entry : calls)
                entry.file = outputOf(entry.file, root, program.outputs);
        }
        EXPECT_FALSE(calls.empty()) << program.what << " touched none of its outputs";

        for (const Entry& call : calls) {
            const std::string what = std::string(program.what) + ", " + call.function + " " +
                                     std::to_string(call.ordinal) + " on " + call.file;
            TempDir caseDir;
            program.prepare();
            const std::string root = realPath(caseDir.path);
            const auto before = snapshot();
            const int error = errorFor(call.function);
            const std::string log = logs.path + "/fault" + std::to_string(runs++);
            const Result result = runShimmed(program, log,
                                             call.function + ":" + std::to_string(call.ordinal) +
                                                 ":" + std::to_string(error));

            // The fault must have hit the call it was meant for, or the case proves nothing.
            bool hit = false;
            for (const Entry& entry : readLog(log)) {
                hit = hit || (entry.function == call.function && entry.ordinal == call.ordinal &&
                              entry.error == error &&
                              outputOf(entry.file, root, program.outputs) == call.file);
            }
            EXPECT_TRUE(hit) << what << ": the fault missed";
            EXPECT_EQ(result.status, program.failure) << what;
            const std::string programName = program.argv[0].substr(program.argv[0].rfind('/') + 1);
            EXPECT_EQ(result.err.compare(0, programName.size() + 2, programName + ": "), 0)
                << what << ": " << result.err;
            bool named = false;
            for (const std::string& file : namedFor(call.file, program.outputs))
                named = named || result.err.find(" " + nameOf(program, file) + ": " +
                                                 std::strerror(error) + "\n") != std::string::npos;
            EXPECT_TRUE(named) << what << ": " << result.err;
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << what << ": " << result.err;
            EXPECT_EQ(snapshot(), before) << what;
        }
    }
}

// The data of every file is flushed and synced, and the file closed, before any file is renamed
// into place: otherwise a crash could leave a destination empty or a world half new.
TEST_F(WritesTest, FilesAreSyncedAndClosedBeforeTheyAreRenamed) {
    int runs = 0;
    for (const Program& program : PROGRAMS) {
        if (!program.stages)
            continue;
        TempDir caseDir;
        program.prepare();
        const std::string root = realPath(caseDir.path);
        const std::vector<Entry> calls = record(program, "order" + std::to_string(runs++));
        std::size_t firstRename = calls.size();
        std::size_t lastClose = 0;
        for (const std::string& output : program.outputs) {
            if (appendedInPlace(output))
                continue;
            const std::string what = std::string(program.what) + ", " + output;
            std::size_t renamed = calls.size();
            for (std::size_t i = 0; i < calls.size(); i++) {
                if (calls[i].function == "rename" && calls[i].other == root + "/" + output)
                    renamed = i;
            }
            ASSERT_LT(renamed, calls.size()) << what << ": never renamed into place";
            const std::string temp = calls[renamed].file;
            EXPECT_NE(temp, root + "/" + output) << what;
            std::size_t written = calls.size(), synced = calls.size(), closed = calls.size();
            for (std::size_t i = 0; i < renamed; i++) {
                if (calls[i].file != temp)
                    continue;
                if (calls[i].function == "write")
                    written = i;
                if (calls[i].function == "fsync" && written < calls.size())
                    synced = i;
                if (calls[i].function == "close" && synced < calls.size())
                    closed = i;
            }
            ASSERT_LT(written, calls.size()) << what << ": no data written before the rename";
            EXPECT_LT(written, synced) << what << ": not synced after the last write";
            EXPECT_LT(synced, closed) << what << ": not closed after the sync";
            firstRename = std::min(firstRename, renamed);
            lastClose = std::max(lastClose, closed);
            // A rename lives in the directory, which a power cut can lose unless it is synced;
            // before the next rename there, as the record of a commit must be on the disk
            // before any file it names moves.
            const std::string dir = directoryOf(output);
            const std::string fullDir = dir == "." ? root : root + "/" + dir;
            bool dirSynced = false;
            for (std::size_t i = renamed + 1; i < calls.size() && !dirSynced; i++) {
                dirSynced =
                    calls[i].function == "fsync" && calls[i].file == fullDir && calls[i].error == 0;
                if (calls[i].function == "rename" &&
                    calls[i].other.compare(0, fullDir.size() + 1, fullDir + "/") == 0)
                    break;
            }
            EXPECT_TRUE(dirSynced) << what << ": the directory is not synced after the rename";
        }
        EXPECT_LT(lastClose, firstRename) << program.what << ": a file renamed before all closed";
    }
}

// A fatal signal just after any rename of a run ends it, by that signal, with the earlier files
// or the new ones in place, never a mix, and no temporary file left.
TEST_F(WritesTest, ASignalAfterAnyRenameLeavesTheEarlierFilesOrTheNew) {
    int runs = 0;
    for (const Program& program : PROGRAMS) {
        if (!program.stages || !program.endsBySignal)
            continue;
        std::vector<long> renames;
        std::map<std::string, std::string> after;
        {
            TempDir caseDir;
            program.prepare();
            for (const Entry& entry : record(program, "signal" + std::to_string(runs++))) {
                if (entry.function == "rename")
                    renames.push_back(entry.ordinal);
            }
            after = snapshot();
        }
        EXPECT_FALSE(renames.empty()) << program.what;
        for (const long ordinal : renames) {
            const std::string what =
                std::string(program.what) + ", SIGTERM after rename " + std::to_string(ordinal);
            TempDir caseDir;
            program.prepare();
            const auto before = snapshot();
            const Result result =
                runShimmed(program, logs.path + "/" + std::to_string(runs++),
                           "rename:" + std::to_string(ordinal) + ":0:" + std::to_string(SIGTERM));
            EXPECT_EQ(result.status, -1) << what << ": " << result.err;
            const auto now = snapshot();
            EXPECT_TRUE(now == before || now == after) << what;
        }
    }
}

// After the run's files are in place, removing the files they replaced is the last step: a fatal
// signal after any removal still removes every temporary name that is left, whichever was
// forgotten first.
TEST_F(WritesTest, ASignalAfterAnyRemovalLeavesTheNewFilesAndNoTemporaryOne) {
    int runs = 0;
    for (const Program& program : PROGRAMS) {
        if (!program.stages || !program.endsBySignal)
            continue;
        std::vector<long> unlinks;
        std::map<std::string, std::string> after;
        {
            TempDir caseDir;
            program.prepare();
            for (const Entry& entry : record(program, "unlink" + std::to_string(runs++))) {
                if (entry.function == "unlink")
                    unlinks.push_back(entry.ordinal);
            }
            after = snapshot();
        }
        EXPECT_FALSE(unlinks.empty()) << program.what;
        for (const long ordinal : unlinks) {
            const std::string what =
                std::string(program.what) + ", SIGTERM after unlink " + std::to_string(ordinal);
            TempDir caseDir;
            program.prepare();
            const Result result =
                runShimmed(program, logs.path + "/" + std::to_string(runs++),
                           "unlink:" + std::to_string(ordinal) + ":0:" + std::to_string(SIGTERM));
            EXPECT_EQ(result.signal, SIGTERM) << what << ": " << result.err;
            EXPECT_EQ(snapshot(), after) << what;
        }
    }
}

// The handler is not cut short by a second fatal signal: it removes every temporary file and
// ends the run by the signal that came first.
TEST_F(WritesTest, ASecondSignalWaitsUntilTheHandlerHasEndedTheRun) {
    const Program& worldgen = PROGRAMS[0];
    TempDir caseDir;
    worldgen.prepare();
    // Both files are staged and the map synced: the moment before the record of their commit is
    // written.
    long lastSync = 0;
    for (const Entry& entry : record(worldgen, "record")) {
        if (entry.function == "fsync" && entry.file.find("/.map.") != std::string::npos)
            lastSync = entry.ordinal;
    }
    ASSERT_GT(lastSync, 0);
    worldWithEarlierFiles();
    const auto before = snapshot();
    const std::string term = "fsync:" + std::to_string(lastSync) + ":0:" + std::to_string(SIGTERM);
    Result result = runShimmed(worldgen, logs.path + "/term", term);
    ASSERT_EQ(result.signal, SIGTERM) << result.err;
    std::vector<long> removals;
    for (const Entry& entry : readLog(logs.path + "/term")) {
        if (entry.function == "unlink")
            removals.push_back(entry.ordinal);
    }
    ASSERT_EQ(removals.size(), 2u) << "the handler removes the staged seed and map";
    EXPECT_EQ(snapshot(), before);

    for (const long removal : removals) {
        for (const int second : {SIGINT, SIGHUP, SIGPIPE}) {
            const std::string what = std::string(strsignal(second)) +
                                     " after the handler's unlink " + std::to_string(removal);
            result = runShimmed(worldgen, logs.path + "/" + what,
                                term + ",unlink:" + std::to_string(removal) +
                                    ":0:" + std::to_string(second));
            EXPECT_EQ(result.signal, SIGTERM) << what;
            EXPECT_EQ(snapshot(), before) << what;
        }
    }
}

// A file system that cannot exchange two names (EINVAL: FAT, some network file systems) gets a
// rename instead, for either file or both, and the run still moves both into place.
TEST_F(WritesTest, WithoutExchangeTheFilesAreRenamedIntoPlace) {
    for (const Program& program : {PROGRAMS[0], PROGRAMS[1]}) {
        TempDir caseDir;
        program.prepare();
        const std::string root = realPath(caseDir.path);
        long seedRename = 0, mapRename = 0;
        for (const Entry& entry : record(program, std::string(program.what) + " record")) {
            if (entry.function == "rename" && entry.other == root + "/world/seed")
                seedRename = entry.ordinal;
            if (entry.function == "rename" && entry.other == root + "/world/map")
                mapRename = entry.ordinal;
        }
        ASSERT_GT(seedRename, 0) << program.what;
        ASSERT_GT(mapRename, seedRename) << program.what;
        const auto after = snapshot();
        // The rename that follows a refused exchange comes next, so it shifts the map's by one.
        const struct {
            const char* what;
            std::vector<long> refused;
        } cases[] = {
            {"the seed's", {seedRename}},
            {"the map's", {mapRename}},
            {"both", {seedRename, mapRename + 1}},
        };
        for (const auto& c : cases) {
            const std::string what = std::string(program.what) + ", " + c.what + " refused";
            program.prepare();
            std::string faults;
            for (const long ordinal : c.refused)
                faults += (faults.empty() ? "" : ",") + std::string("rename:") +
                          std::to_string(ordinal) + ":" + std::to_string(EINVAL);
            const std::string log = logs.path + "/" + what;
            const Result result = runShimmed(program, log, faults);
            std::size_t refused = 0;
            for (const Entry& entry : readLog(log)) {
                if (entry.function == "rename" && entry.error == EINVAL)
                    refused++;
            }
            EXPECT_EQ(refused, c.refused.size()) << what << ": the fault missed";
            EXPECT_EQ(result.status, 0) << what << ": " << result.err;
            EXPECT_EQ(result.err, "") << what;
            EXPECT_EQ(snapshot(), after) << what;
        }
    }
}

// A file that appears after new looked at DIR and before new makes it is someone else's: new
// makes its files only where none is, says so, and leaves that file as it is. The run is stopped
// by SIGSTOP after the call before it opens game/mods, the file appears, and the run goes on.
TEST_F(WritesTest, NewLeavesAFileThatAppearsWhileItRuns) {
    const std::vector<std::string> argv = {TESSALOAM, "new", "w"};
    Entry before;
    {
        TempDir recordDir;
        const std::string mods = realPath(".") + "/w/game/mods";
        const std::string log = logs.path + "/new record";
        ASSERT_EQ(runShimmed({"new", argv, {}, nullptr}, log).status, 0);
        const std::vector<Entry> calls = readLog(log);
        const auto open = std::find_if(calls.begin(), calls.end(), [&](const Entry& entry) {
            return entry.function == "open" && entry.file == mods;
        });
        ASSERT_NE(open, calls.end());
        ASSERT_NE(open, calls.begin());
        before = *(open - 1);
    }
    TempDir caseDir;

    const int out = ::open("out", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(out, 0);
    const pid_t pid = spawn(argv,
                            {std::string("LD_PRELOAD=") + FAULTS,
                             "TESSALOAM_FAULTS=" + before.function + ":" +
                                 std::to_string(before.ordinal) + ":0:" + std::to_string(SIGSTOP),
                             "ASAN_OPTIONS=verify_asan_link_order=0"},
                            out, out);
    close(out);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    writeFile("w/game/mods", "mine\n");
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    EXPECT_EQ(waitExit(pid, 10000), 1);
    EXPECT_EQ(readFile("out"),
              std::string("tessaloam: cannot create w/game/mods: ") + std::strerror(EEXIST) + "\n");
    EXPECT_EQ(readFile("w/game/mods"), "mine\n");
    EXPECT_FALSE(fileExists("w/mods/tessaloam"));
}

// A seed moved into place where there was none is taken back when the map cannot follow it, so
// that no seed names a world that is not there.
TEST_F(WritesTest, AFailedMapLeavesNoSeedWhereThereWasNone) {
    const struct {
        const char* what;
        bool earlierMap;
    } cases[] = {{"no earlier files", false}, {"an earlier map alone", true}};
    for (const auto& c : cases) {
        TempDir caseDir;
        makeWorkingDir(shippedDefinitions());
        if (c.earlierMap)
            writeFile("world/map", "earlier map");
        const std::string root = realPath(caseDir.path);
        long mapRename = 0;
        for (const Entry& entry : record(PROGRAMS[0], std::string(c.what) + " record")) {
            if (entry.function == "rename" && entry.error == 0 &&
                entry.other == root + "/world/map")
                mapRename = entry.ordinal;
        }
        ASSERT_GT(mapRename, 0) << c.what;
        std::remove("world/seed");
        if (c.earlierMap)
            writeFile("world/map", "earlier map");
        else
            std::remove("world/map");
        const auto before = snapshot();
        const Result result =
            runShimmed(PROGRAMS[0], logs.path + "/" + c.what,
                       "rename:" + std::to_string(mapRename) + ":" + std::to_string(EIO));
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.err,
                  std::string("worldgen: cannot write world/map: ") + std::strerror(EIO) + "\n")
            << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
    }
}

// When the map cannot be moved into place and the seed cannot be moved back either, the map's
// reason is the one to report: the seed's rollback is a consequence, not the cause. The record of
// the commit stays, with the new map it names, so that the next run finishes it and the seed
// names the map again.
TEST_F(WritesTest, AFailedRollbackKeepsTheReasonOfTheMap) {
    const Program& worldgen = PROGRAMS[0];
    TempDir caseDir;
    worldgen.prepare();
    const std::string root = realPath(caseDir.path);
    long mapRename = 0;
    for (const Entry& entry : record(worldgen, "record")) {
        if (entry.function == "rename" && entry.other == root + "/world/map")
            mapRename = entry.ordinal;
    }
    ASSERT_GT(mapRename, 0) << "the map was never renamed into place";
    const std::string seed = readFile("world/seed"), map = readFile("world/map");
    worldWithEarlierFiles();
    const std::string log = logs.path + "/fault";
    const Result result =
        runShimmed(worldgen, log,
                   "rename:" + std::to_string(mapRename) + ":" + std::to_string(EIO) +
                       ",rename:" + std::to_string(mapRename + 1) + ":" + std::to_string(ENOSPC));
    bool rollbackFailed = false;
    for (const Entry& entry : readLog(log)) {
        rollbackFailed =
            rollbackFailed || (entry.function == "rename" && entry.ordinal == mapRename + 1 &&
                               entry.error == ENOSPC && entry.other == root + "/world/seed");
    }
    EXPECT_TRUE(rollbackFailed) << "the fault missed the seed's rollback";
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              std::string("worldgen: cannot write world/map: ") + std::strerror(EIO) + "\n");
    EXPECT_EQ(readFile("world/seed"), seed);
    EXPECT_TRUE(fileExists("world/.commit"));
    EXPECT_EQ(listDir("world").size(), 5u);
    const Result next = run({TESSALOAM, "generate"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(listDir("world"), (std::set<std::string>{"history", "map", "seed"}));
    EXPECT_EQ(readFile("world/seed"), seed);
    EXPECT_EQ(readFile("world/map"), map);
}

// Once every file is in place, what is left to remove is still removed or said: a record that
// stays would have the next check report a stopped run, and a replaced file that stays is a
// leftover. The new world stays in place.
TEST_F(WritesTest, AFailedRemovalAfterTheCommitIsSaid) {
    for (const Program& program : {PROGRAMS[0], PROGRAMS[1]}) {
        std::vector<Entry> removals;
        std::map<std::string, std::string> after;
        {
            TempDir caseDir;
            program.prepare();
            const std::string root = realPath(caseDir.path);
            for (const Entry& entry : record(program, std::string(program.what) + " record")) {
                if (entry.function == "unlink" &&
                    entry.file.compare(0, root.size() + 7, root + "/world/") == 0)
                    removals.push_back(entry);
            }
            after = snapshot();
        }
        // The record, then the earlier seed and map that the exchanges moved aside.
        ASSERT_EQ(removals.size(), 3u) << program.what;
        const std::string programName = program.argv[0].substr(program.argv[0].rfind('/') + 1);
        for (const Entry& removal : removals) {
            const std::string name = removal.file.substr(removal.file.rfind('/') + 1);
            const std::string what = std::string(program.what) + ", unlink of " + name;
            TempDir caseDir;
            program.prepare();
            const Result result =
                runShimmed(program, logs.path + "/" + what,
                           "unlink:" + std::to_string(removal.ordinal) + ":" + std::to_string(EIO));
            EXPECT_EQ(result.status, 1) << what;
            const std::string reason = std::string(": ") + std::strerror(EIO) + "\n";
            if (name == ".commit") {
                EXPECT_EQ(result.err, programName + ": cannot remove world/.commit" + reason)
                    << what;
            } else {
                const std::string earlier = name.compare(0, 6, ".seed.") == 0 ? "seed" : "map";
                const std::string start = programName + ": cannot remove world/." + earlier + ".";
                const std::string end = ".tmp, the earlier world/" + earlier + reason;
                EXPECT_TRUE(result.err.size() == start.size() + 6 + end.size() &&
                            result.err.compare(0, start.size(), start) == 0 &&
                            result.err.compare(start.size() + 6, end.size(), end) == 0)
                    << what << ": " << result.err;
            }
            EXPECT_EQ(readFile("world/seed"), after["world/seed"]) << what;
            EXPECT_EQ(readFile("world/map"), after["world/map"]) << what;
        }
    }
}

// A commit that is taken back removes its record, and the removal is synced before the run ends:
// a record that a power cut brought back would name new files that are gone, and stop every
// writer after it.
TEST_F(WritesTest, TheRecordOfACommitTakenBackIsRemovedForGood) {
    TempDir caseDir;
    makeWorkingDir(shippedDefinitions());
    const std::string root = realPath(caseDir.path);
    long mapRename = 0;
    for (const Entry& entry : record(PROGRAMS[0], "record")) {
        if (entry.function == "rename" && entry.error == 0 && entry.other == root + "/world/map")
            mapRename = entry.ordinal;
    }
    ASSERT_GT(mapRename, 0);
    std::remove("world/seed");
    std::remove("world/map");
    const std::string log = logs.path + "/fault";
    const Result result = runShimmed(
        PROGRAMS[0], log, "rename:" + std::to_string(mapRename) + ":" + std::to_string(EIO));
    ASSERT_EQ(result.status, 1) << result.err;
    const std::vector<Entry> calls = readLog(log);
    std::size_t removed = calls.size();
    bool synced = false;
    for (std::size_t i = 0; i < calls.size(); i++) {
        if (calls[i].function == "unlink" && calls[i].file == root + "/world/.commit")
            removed = i;
        synced = synced || (i > removed && calls[i].function == "fsync" &&
                            calls[i].file == root + "/world" && calls[i].error == 0);
    }
    ASSERT_LT(removed, calls.size()) << "the record was not removed";
    EXPECT_TRUE(synced) << "world/ was not synced after the record's removal";
    EXPECT_EQ(listDir("world"), std::set<std::string>{});
}

// Without an exchange, a file taken back is renamed to its temporary name again, which the
// signal handler must know of: a signal right then removes it, and nothing is left.
TEST_F(WritesTest, ASignalAfterAFileIsTakenBackLeavesNothing) {
    TempDir caseDir;
    makeWorkingDir(shippedDefinitions());
    const std::string root = realPath(caseDir.path);
    long mapRename = 0;
    for (const Entry& entry : record(PROGRAMS[0], "record")) {
        if (entry.function == "rename" && entry.error == 0 && entry.other == root + "/world/map")
            mapRename = entry.ordinal;
    }
    ASSERT_GT(mapRename, 0);
    std::remove("world/seed");
    std::remove("world/map");
    const std::string mapFails = "rename:" + std::to_string(mapRename) + ":" + std::to_string(EIO);
    long takenBack = 0;
    for (const Entry& entry :
         (runShimmed(PROGRAMS[0], logs.path + "/back", mapFails), readLog(logs.path + "/back"))) {
        if (entry.function == "rename" && entry.file == root + "/world/seed")
            takenBack = entry.ordinal;
    }
    ASSERT_GT(takenBack, mapRename) << "the seed was not taken back";
    const Result result = runShimmed(PROGRAMS[0], logs.path + "/signal",
                                     mapFails + ",rename:" + std::to_string(takenBack) +
                                         ":0:" + std::to_string(SIGTERM));
    EXPECT_EQ(result.signal, SIGTERM) << result.err;
    EXPECT_EQ(listDir("world"), std::set<std::string>{});
}

// The worlds of the tests of a stopped run: the earlier one, of seed 7; the one that the stopped
// run, generate --seed 8, makes; and the one worldgen makes at the shim's clock.
struct Worlds {
    std::string earlier, made, clock;
};

const char* const CLOCK_SEED = "1000000000";

Worlds worlds() {
    TempDir scratch;
    makeWorkingDir(shippedDefinitions());
    Worlds worlds;
    for (const auto& [seed, map] :
         {std::pair<const char*, std::string*>{"8", &worlds.made}, {"7", &worlds.earlier}}) {
        // At one clock, so that every case starts from the same history.
        if (runAtClock({TESSALOAM, "generate", "--seed", seed}, FIXED_CLOCK, 1000000000).status !=
            0)
            throw std::runtime_error("generate failed");
        *map = readFile("world/map");
    }
    if (runAtClock({WORLDGEN}, FIXED_CLOCK, std::atoll(CLOCK_SEED)).status != 0)
        throw std::runtime_error("worldgen failed");
    worlds.clock = readFile("world/map");
    return worlds;
}

void earlierWorld(const Worlds& worlds) {
    makeWorkingDir(shippedDefinitions());
    writeFile("world/seed", "7");
    writeFile("world/map", worlds.earlier);
}

// The temporary files that world/.commit names, none when there is no record.
std::set<std::string> recordedFiles() {
    std::set<std::string> named;
    if (!fileExists("world/.commit"))
        return named;
    std::vector<std::string> fields;
    std::istringstream text(readFile("world/.commit"));
    for (std::string field; std::getline(text, field, '\0');)
        fields.push_back(field);
    for (std::size_t i = 1; i + 2 < fields.size(); i += 3)
        named.insert(fields[i]);
    return named;
}

const Program STOPPED = {"tessaloam generate --seed 8",
                         {TESSALOAM, "generate", "--seed", "8"},
                         {"world/seed", "world/map", "world/.commit"},
                         nullptr};
const Program FINISHING = {"tessaloam generate",
                           {TESSALOAM, "generate"},
                           {"world/seed", "world/map", "world/.commit"},
                           nullptr};
const Program WORLDGEN_RUN = {"worldgen", {WORLDGEN}, {"world/seed", "world/map"}, nullptr};

class StoppedRunTest : public WritesTest {
  protected:
    Worlds made = worlds();

    // What a stopped run leaves is whole: each file the earlier one or the new one. check says
    // exactly that, and names as leftovers only files that no record needs; nothing it says
    // calls the world stale.
    void expectACheckThatTellsTheTruth(const std::string& what) {
        const std::string seed = readFile("world/seed"), map = readFile("world/map");
        EXPECT_TRUE(seed == "7" || seed == "8") << what << ": " << seed;
        EXPECT_TRUE(map == made.earlier || map == made.made) << what;
        const std::set<std::string> recorded = recordedFiles();
        const Result result = run({TESSALOAM, "check"});
        EXPECT_EQ(result.err, "") << what;
        std::istringstream lines(result.out);
        int records = 0;
        for (std::string line; std::getline(lines, line);) {
            const std::string stopped = "world/.commit: warning: a run of worldgen or tessaloam "
                                        "generate was stopped while it replaced world/seed and "
                                        "world/map: ";
            const std::string::size_type colon = line.find(": warning: a run that was writing ");
            const std::string left = " was interrupted and left this file; it can be removed";
            // An append stopped halfway: the next change cuts it back.
            const std::string cutShort = ": warning: the last entry is cut short";
            if (line.compare(0, stopped.size(), stopped) == 0) {
                records++;
                EXPECT_EQ(line.find("is gone"), std::string::npos) << what << ": " << line;
            } else if (colon != std::string::npos && line.size() > left.size() &&
                       line.compare(line.size() - left.size(), left.size(), left) == 0) {
                const std::string file = line.substr(0, colon);
                EXPECT_TRUE(fileExists(file)) << what << ": " << line;
                EXPECT_EQ(recorded.count(file), 0u)
                    << what << ": a file the record needs: " << line;
            } else if (line.compare(0, 13, "world/history") == 0 &&
                       line.find(cutShort) != std::string::npos) {
                EXPECT_TRUE(fileExists("world/history")) << what;
            } else {
                ADD_FAILURE() << what << ": " << line;
            }
        }
        EXPECT_EQ(records, recorded.empty() ? 0 : 1) << what << "\n" << result.out;
        EXPECT_EQ(result.status, result.out.empty() ? 0 : 1) << what;
    }

    // The next run finishes first: then its seed names its map, and nothing else is left.
    void expectTheNextRunToFinish(const std::string& what, bool generate) {
        const bool madeWins = !recordedFiles().empty() || readFile("world/seed") == "8";
        const Result result = generate
                                  ? run(FINISHING.argv)
                                  : runAtClock({WORLDGEN}, FIXED_CLOCK, std::atoll(CLOCK_SEED));
        EXPECT_EQ(result.status, 0) << what << ": " << result.err;
        EXPECT_EQ(result.err, "") << what;
        EXPECT_EQ(result.out, "") << what;
        // generate settles the history against the world it finished and adds its entry, so
        // that check finds them agreeing; worldgen leaves a history as it was.
        std::set<std::string> files = {"map", "seed"};
        if (generate || fileExists("world/history"))
            files.insert("history");
        EXPECT_EQ(listDir("world"), files) << what;
        if (generate) {
            const Result checked = run({TESSALOAM, "check"});
            EXPECT_EQ(checked.out, "") << what;
        }
        if (!generate) {
            EXPECT_EQ(readFile("world/seed"), CLOCK_SEED) << what;
            EXPECT_EQ(readFile("world/map"), made.clock) << what;
        } else {
            EXPECT_EQ(readFile("world/seed"), madeWins ? "8" : "7") << what;
            EXPECT_EQ(readFile("world/map"), madeWins ? made.made : made.earlier) << what;
        }
    }

    // Runs program under the shim with fault (FUNCTION:ORDINAL:ERRNO[:SIGNAL]); the record of the
    // run is in log.
    Result runWith(const Program& program, const std::string& log, const Entry& call, int error,
                   int signal) {
        return runShimmed(program, log,
                          call.function + ":" + std::to_string(call.ordinal) + ":" +
                              std::to_string(error) +
                              (signal != 0 ? ":" + std::to_string(signal) : ""));
    }

    // The program was ended by SIGKILL right after the call, and by nothing before it.
    void expectKilledAfter(const Result& result, const std::string& log, const Entry& call,
                           const std::string& what) {
        EXPECT_EQ(result.status, -1) << what << ": " << result.err;
        const std::vector<Entry> calls = readLog(log);
        ASSERT_FALSE(calls.empty()) << what;
        EXPECT_EQ(calls.back().function, call.function) << what;
        EXPECT_EQ(calls.back().ordinal, call.ordinal) << what;
    }
};

// As a power cut would stop it, a run is stopped by SIGKILL after each call it makes once it
// begins to write world/: what it leaves is whole, check tells it as it is, and the next run,
// worldgen or generate in turn, finishes it before anything else.
TEST_F(StoppedRunTest, ARunKilledAfterAnyCallLeavesAWorldThatTheNextRunFinishes) {
    std::vector<Entry> calls;
    {
        TempDir caseDir;
        earlierWorld(made);
        const std::string root = realPath(caseDir.path);
        bool writing = false;
        for (const Entry& entry : record(STOPPED, "record")) {
            writing = writing || (entry.writing &&
                                  entry.file.compare(0, root.size() + 7, root + "/world/") == 0);
            if (writing)
                calls.push_back(entry);
        }
        ASSERT_EQ(readFile("world/seed"), "8");
    }
    ASSERT_GT(calls.size(), 10u);
    int runs = 0;
    for (const Entry& call : calls) {
        const std::string what = "SIGKILL after " + call.function + " " +
                                 std::to_string(call.ordinal) + " on " + call.file;
        TempDir caseDir;
        earlierWorld(made);
        const std::string log = logs.path + "/kill" + std::to_string(runs);
        expectKilledAfter(runWith(STOPPED, log, call, 0, SIGKILL), log, call, what);
        expectACheckThatTellsTheTruth(what);
        expectTheNextRunToFinish(what, runs++ % 2 == 0);
    }
}

// The run that finishes a stopped one can be stopped too, after any call of it, or fail at any
// call: the run after it still finishes the first.
TEST_F(StoppedRunTest, FinishingAStoppedRunSurvivesAKillOrAFailureAtEveryCall) {
    // Stopped between the two renames: the seed new, the map old.
    long seedRename = 0;
    {
        TempDir caseDir;
        earlierWorld(made);
        const std::string root = realPath(caseDir.path);
        for (const Entry& entry : record(STOPPED, "record")) {
            if (entry.function == "rename" && entry.other == root + "/world/seed")
                seedRename = entry.ordinal;
        }
    }
    ASSERT_GT(seedRename, 0);
    const Entry afterTheSeed = {"rename", seedRename, 0, true, "", ""};
    auto stoppedHalfway = [&](const std::string& log) {
        earlierWorld(made);
        (void)runWith(STOPPED, log, afterTheSeed, 0, SIGKILL);
        ASSERT_EQ(readFile("world/seed"), "8");
        ASSERT_EQ(readFile("world/map"), made.earlier);
        ASSERT_TRUE(fileExists("world/.commit"));
    };

    std::vector<Entry> calls;
    {
        TempDir caseDir;
        stoppedHalfway(logs.path + "/halfway");
        const std::string root = realPath(caseDir.path);
        // From the first look at the record to the first file of its own.
        bool finishing = false;
        for (const Entry& entry : record(FINISHING, "finishing")) {
            if (entry.function == "mkstemp")
                break;
            finishing = finishing || entry.file == root + "/world/.commit";
            if (finishing)
                calls.push_back(entry);
        }
        for (Entry& entry : calls)
            entry.other = outputOf(entry.file, root, FINISHING.outputs);
        ASSERT_EQ(readFile("world/map"), made.made);
    }
    ASSERT_GT(calls.size(), 3u);
    int runs = 0;
    for (const Entry& call : calls) {
        for (const bool kill : {true, false}) {
            // Finishing closes only what it read and the directories it synced, where a failing
            // close loses nothing.
            if (!kill && call.function == "close")
                continue;
            const std::string what = std::string(kill ? "SIGKILL after " : "failing ") +
                                     call.function + " " + std::to_string(call.ordinal) + " on " +
                                     call.file;
            TempDir caseDir;
            const std::string log = logs.path + "/finish" + std::to_string(runs);
            stoppedHalfway(log + ".stopped");
            const int error = kill ? 0 : errorFor(call.function);
            const Result result = runWith(FINISHING, log, call, error, kill ? SIGKILL : 0);
            if (kill) {
                expectKilledAfter(result, log, call, what);
            } else if (call.function != "unlink" || result.status != 0) {
                // Removing a file that is no longer needed may fail unsaid: the next run does it.
                EXPECT_EQ(result.status, 1) << what;
                EXPECT_EQ(result.err.compare(0, 11, "tessaloam: "), 0)
                    << what << ": " << result.err;
                // The file whose call failed, or the one a directory's sync was for.
                bool named = call.other.empty();
                for (const std::string& file : namedFor(call.other, FINISHING.outputs))
                    named = named || result.err.find(" " + file + ": ") != std::string::npos;
                EXPECT_TRUE(named) << what << ": " << result.err;
                const std::string reason = std::string(": ") + std::strerror(error) + "\n";
                EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << what << result.err;
                EXPECT_TRUE(result.err.size() > reason.size() &&
                            result.err.compare(result.err.size() - reason.size(), reason.size(),
                                               reason) == 0)
                    << what << ": " << result.err;
            }
            expectACheckThatTellsTheTruth(what);
            expectTheNextRunToFinish(what, runs++ % 2 == 0);
        }
    }
}

// The rename that finishes a stopped run is synced before anything else is done in the
// directory, as the run's own renames are.
TEST_F(StoppedRunTest, TheRenameThatFinishesAStoppedRunIsSynced) {
    TempDir caseDir;
    earlierWorld(made);
    const std::string root = realPath(caseDir.path);
    long seedRename = 0;
    for (const Entry& entry : record(STOPPED, "record")) {
        if (entry.function == "rename" && entry.other == root + "/world/seed")
            seedRename = entry.ordinal;
    }
    ASSERT_GT(seedRename, 0);
    earlierWorld(made);
    (void)runWith(STOPPED, logs.path + "/stopped", {"rename", seedRename, 0, true, "", ""}, 0,
                  SIGKILL);
    ASSERT_TRUE(fileExists("world/.commit"));
    const std::vector<Entry> calls = record(FINISHING, "finishing");
    std::size_t finished = calls.size();
    for (std::size_t i = 0; i < calls.size() && calls[i].function != "mkstemp"; i++) {
        if (calls[i].function == "rename" && calls[i].other == root + "/world/map")
            finished = i;
    }
    ASSERT_LT(finished, calls.size()) << "the stopped run's map was never moved into place";
    bool synced = false;
    for (std::size_t i = finished + 1; i < calls.size() && !synced; i++) {
        if (calls[i].function != "fsync" &&
            calls[i].file.compare(0, root.size() + 6, root + "/world") == 0 && calls[i].writing)
            break;
        synced =
            calls[i].function == "fsync" && calls[i].file == root + "/world" && calls[i].error == 0;
    }
    EXPECT_TRUE(synced) << "world/ was not synced after the finishing rename";
    EXPECT_EQ(readFile("world/map"), made.made);
}

// Finishing a stopped run removes the earlier file that its exchange left under the temporary
// name; a removal that fails is said, though the world is whole.
TEST_F(StoppedRunTest, AFailedRemovalWhileFinishingIsSaid) {
    TempDir caseDir;
    earlierWorld(made);
    const std::string root = realPath(caseDir.path);
    long seedRename = 0;
    for (const Entry& entry : record(STOPPED, "record")) {
        if (entry.function == "rename" && entry.other == root + "/world/seed")
            seedRename = entry.ordinal;
    }
    ASSERT_GT(seedRename, 0);
    const auto stopped = [&] {
        earlierWorld(made);
        (void)runWith(STOPPED, logs.path + "/stopped", {"rename", seedRename, 0, true, "", ""}, 0,
                      SIGKILL);
        ASSERT_TRUE(fileExists("world/.commit"));
    };
    stopped();
    std::string seedTemp;
    for (const std::string& file : recordedFiles()) {
        if (file.compare(0, 12, "world/.seed.") == 0)
            seedTemp = file;
    }
    ASSERT_FALSE(seedTemp.empty());
    long removal = 0;
    for (const Entry& entry : record(FINISHING, "finishing")) {
        if (removal == 0 && entry.function == "unlink" && entry.file == root + "/" + seedTemp)
            removal = entry.ordinal;
    }
    ASSERT_GT(removal, 0) << "the earlier seed was never removed";
    stopped();
    seedTemp.clear();
    for (const std::string& file : recordedFiles()) {
        if (file.compare(0, 12, "world/.seed.") == 0)
            seedTemp = file;
    }
    const Result result =
        runWith(FINISHING, logs.path + "/fault", {"unlink", removal, 0, true, "", ""}, EIO, 0);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tessaloam: cannot remove " + seedTemp +
                              ", the earlier world/seed: " + std::strerror(EIO) + "\n");
    EXPECT_EQ(readFile("world/seed"), "8");
    EXPECT_EQ(readFile("world/map"), made.made);
}

// An exchange would swap the directory out and leave it under the temporary name.
TEST_F(WritesTest, ScreenshotIntoADirectoryChangesNothing) {
    TempDir caseDir;
    colourfulWorld();
    ASSERT_EQ(mkdir("shots", 0755), 0);
    writeFile("shots/earlier.png", "earlier screenshot");
    const auto before = snapshot();
    const Result result = run({SCREENSHOT, "shots"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              std::string("screenshot: cannot write shots: ") + std::strerror(EISDIR) + "\n");
    EXPECT_EQ(snapshot(), before);
}

// A directory that takes the picture's place while render writes it stays where it is: an
// exchange would swap it out and leave it under the temporary name. The shim stops render once
// its temporary file exists, and the directory is made then.
TEST_F(WritesTest, RenderLeavesADirectoryThatTookThePicturesPlace) {
    TempDir caseDir;
    worldWithEarlierPicture();
    ASSERT_EQ(unlink("world/map.png"), 0);
    const std::string errPath = logs.path + "/directory.err";
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(errFd, 0);
    const pid_t pid = spawn({TESSALOAM, "render"},
                            {std::string("LD_PRELOAD=") + FAULTS,
                             "TESSALOAM_FAULTS=mkstemp:1:0:" + std::to_string(SIGSTOP),
                             "ASAN_OPTIONS=verify_asan_link_order=0"},
                            -1, errFd);
    close(errFd);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_EQ(mkdir("world/map.png", 0755), 0);
    writeFile("world/map.png/mine", "kept");
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    EXPECT_EQ(waitExit(pid, 30000), 1);
    EXPECT_EQ(readFile(errPath), std::string("tessaloam: cannot write world/map.png: ") +
                                     std::strerror(EISDIR) + "\n");
    EXPECT_EQ(listDir("world"), (std::set<std::string>{"map", "map.html", "map.png", "seed"}));
    EXPECT_EQ(listDir("world/map.png"), std::set<std::string>{"mine"});
}

// The table leaves standard output to the shell: a full device behind it must still fail.
TEST_F(WritesTest, CommandsIntoAFullStandardOutputFail) {
    makeWorkingDir(shippedDefinitions());
    ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "7"}).status, 0);
    // Something for check to report.
    writeFile("world/seed", "x");
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"nodes"}, 1},
        {{"show"}, 1},
        // check's 1 would say that it found problems, not that nobody heard of them.
        {{"check"}, 2},
        {{"--help"}, 1},
        {{"--version"}, 1},
        {{"help", "render"}, 1},
        {{"new", "another"}, 1},
        {{"find", "--limit=3"}, 1},
        {{"find", "--count"}, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full",
                                         TESSALOAM};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Result result = run(argv);
        EXPECT_EQ(result.status, c.status) << c.args[0];
        EXPECT_EQ(result.err, std::string("tessaloam: cannot write standard output: ") +
                                  std::strerror(ENOSPC) + "\n")
            << c.args[0];
    }
}

// A device that fails once and then takes writes again leaves the last flush succeeding: only
// the stream's error flag still tells that part of the output was lost.
TEST_F(WritesTest, AStandardOutputWriteThatFailsOnceIsStillReported) {
    makeWorkingDir(shippedDefinitions());
    ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "7"}).status, 0);
    // Reports enough for several writes.
    writeFile("game/mods", "tessaloam\n\n\n\n");
    const struct {
        std::vector<std::string> argv;
        int status;
        bool laterWritesGoThrough; // show writes its picture at once; render stops at the error
    } cases[] = {
        {{TESSALOAM, "nodes"}, 1, true},
        {{TESSALOAM, "check"}, 2, true},
        {{TESSALOAM, "show"}, 1, false},
        {{TESSALOAM, "render", "-"}, 1, false},
        // find stops at the first lost line: what follows would no longer be what it says.
        {{TESSALOAM, "find", "--limit=200"}, 1, false},
        // Help is an answer too: the write that failed came before the last flush, which
        // succeeds. A command's help is written at once.
        {{TESSALOAM, "--help"}, 1, true},
        {{TESSALOAM, "help", "render"}, 1, false},
        {{TESSALOAM, "find", "--help"}, 1, false},
    };
    for (const auto& c : cases) {
        const std::string what = c.argv[1];
        const Result result =
            run(c.argv, {std::string("LD_PRELOAD=") + FAULTS, "TESSALOAM_FAULT_STDOUT=1",
                         "TESSALOAM_FAULT_BUFFER=64", "TESSALOAM_FAULTS=write:1:28",
                         "ASAN_OPTIONS=verify_asan_link_order=0"});
        EXPECT_EQ(result.status, c.status) << what;
        EXPECT_EQ(result.err, std::string("tessaloam: cannot write standard output: ") +
                                  std::strerror(ENOSPC) + "\n")
            << what;
        if (c.laterWritesGoThrough) {
            EXPECT_FALSE(result.out.empty()) << what;
        }
    }
}

// Runs with reads through a stream buffer of 16 bytes, so that every file the program reads
// takes several reads, and one can fail after the file's first bytes came in.
Result runReading(const std::vector<std::string>& argv, const std::string& log,
                  const std::string& faults = "") {
    return run(argv, {std::string("LD_PRELOAD=") + FAULTS + ":" + FIXED_CLOCK,
                      "TESSALOAM_TEST_TIME=1000000000", "TESSALOAM_FAULT_LOG=" + log,
                      "TESSALOAM_FAULTS=" + faults, "TESSALOAM_FAULT_BUFFER=16", "DISPLAY=:invalid",
                      "ASAN_OPTIONS=verify_asan_link_order=0"});
}

// The ordinals of the reads of a file, relative to root, that a run of argv makes.
std::vector<long> readsOf(const std::vector<std::string>& argv, const std::string& file,
                          const std::string& log) {
    (void)runReading(argv, log);
    const std::string path = realPath(".") + "/" + file;
    std::vector<long> reads;
    for (const Entry& entry : readLog(log)) {
        if (entry.function == "read" && entry.file == path)
            reads.push_back(entry.ordinal);
    }
    return reads;
}

// Whether the read that a fault was to fail did fail, on that file.
bool readFailed(const std::string& log, long ordinal, const std::string& file) {
    const std::string path = realPath(".") + "/" + file;
    for (const Entry& entry : readLog(log)) {
        if (entry.function == "read" && entry.ordinal == ordinal)
            return entry.error == EIO && entry.file == path;
    }
    return false;
}

// A read that fails is the failing device's error, never the end of the file: the first read,
// one in the middle of a line, or the last, which would have found the end, where a list,
// world or seed cut short would pass for a whole one. Nothing is written.
TEST_F(WritesTest, AReadErrorOnTheListTheWorldOrTheSeedIsReportedAsOne) {
    const struct {
        std::vector<std::string> argv;
        const char* file;
        int status;
        const char* err;
        const char* out;
    } readers[] = {
        {{WORLDGEN}, "game/mods", 1, "worldgen: cannot read game/mods: REASON\n", ""},
        {{VIEWER}, "game/mods", 1, "viewer: cannot read game/mods: REASON\n", ""},
        {{VIEWER}, "world/map", 1, "viewer: cannot read world/map: REASON\n", ""},
        // check's 2: it could not do its work at all.
        {{TESSALOAM, "check"}, "game/mods", 2, "tessaloam: cannot read game/mods: REASON\n", ""},
        {{TESSALOAM, "check"}, "world/map", 1, "", "world/map: warning: cannot be read: REASON\n"},
        {{TESSALOAM, "check"},
         "world/seed",
         1,
         "",
         "world/seed: warning: cannot be read: REASON\n"},
        {{TESSALOAM, "nodes"}, "game/mods", 1, "tessaloam: cannot read game/mods: REASON\n", ""},
        {{TESSALOAM, "render"}, "world/map", 1, "tessaloam: cannot read world/map: REASON\n", ""},
        // What the file that render would replace holds decides whether it may.
        {{TESSALOAM, "render"},
         "world/map.png",
         1,
         "tessaloam: will not write a PNG over world/map.png: cannot tell what it holds (REASON); "
         "use --force to replace it\n",
         ""},
        {{TESSALOAM, "show"}, "world/map", 1, "tessaloam: cannot read world/map: REASON\n", ""},
        {{TESSALOAM, "generate"}, "game/mods", 1, "tessaloam: cannot read game/mods: REASON\n", ""},
        {{TESSALOAM, "generate"},
         "world/seed",
         1,
         "tessaloam: cannot read world/seed: REASON\n",
         ""},
    };
    auto expected = [](std::string text) {
        const auto at = text.find("REASON");
        if (at != std::string::npos)
            text.replace(at, 6, std::strerror(EIO));
        return text;
    };
    int runs = 0;
    for (const auto& reader : readers) {
        TempDir caseDir;
        makeWorkingDir(shippedDefinitions());
        ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "7"}).status, 0);
        // So that every run of render finds the same file in its place.
        ASSERT_EQ(run({TESSALOAM, "render"}).status, 0);
        const std::vector<long> reads =
            readsOf(reader.argv, reader.file, logs.path + "/" + std::to_string(runs++));
        ASSERT_GE(reads.size(), 2u) << reader.argv[0] << " " << reader.file;
        std::vector<long> failing = {reads.front(), reads.back()};
        // And one in the middle of a file that takes more, where a line has begun that the file
        // does not end.
        if (reads.size() > 2)
            failing.push_back(reads[reads.size() / 2]);
        for (const long ordinal : failing) {
            const std::string what = reader.argv[0].substr(reader.argv[0].rfind('/') + 1) + " " +
                                     (reader.argv.size() > 1 ? reader.argv[1] : "") + ", read " +
                                     std::to_string(ordinal) + " on " + reader.file;
            const auto before = snapshot();
            const std::string log = logs.path + "/" + std::to_string(runs++);
            const Result result =
                runReading(reader.argv, log, "read:" + std::to_string(ordinal) + ":5");
            EXPECT_TRUE(readFailed(log, ordinal, reader.file)) << what << ": the fault missed";
            EXPECT_EQ(result.status, reader.status) << what;
            EXPECT_EQ(result.err, expected(reader.err)) << what;
            EXPECT_EQ(result.out, expected(reader.out)) << what;
            EXPECT_EQ(snapshot(), before) << what;
        }
    }

    // A last line without its newline is told only once the file was read whole: after a read
    // error that would have found the end, check says nothing of it.
    TempDir caseDir;
    makeWorkingDir(shippedDefinitions());
    ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "7"}).status, 0);
    std::string map = readFile("world/map");
    map.pop_back();
    writeFile("world/map", map);
    const std::vector<long> reads = readsOf({TESSALOAM, "check"}, "world/map", logs.path + "/cut");
    ASSERT_FALSE(reads.empty());
    const std::string log = logs.path + "/cut fault";
    const Result result =
        runReading({TESSALOAM, "check"}, log, "read:" + std::to_string(reads.back()) + ":5");
    EXPECT_TRUE(readFailed(log, reads.back(), "world/map")) << "the fault missed";
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              std::string("world/map: warning: cannot be read: ") + std::strerror(EIO) + "\n");
}

// A mod file that a read error cuts short keeps the nodes of its lines before the error, so that
// the mods after it get the ids they would get from a file that ends there; the program says so
// and goes on.
TEST_F(WritesTest, AModCutShortByAReadErrorKeepsItsEarlierNodesAndTheRunGoesOn) {
    makeWorkingDir(shippedDefinitions());
    writeFile("game/mods", "tessaloam\nlater\n");
    writeFile("mods/later", "stone #010203\n");
    const Result clean = run({TESSALOAM, "nodes"});
    ASSERT_EQ(clean.status, 0) << clean.err;
    std::vector<std::string> base;
    std::istringstream lines(clean.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\ttessaloam:") != std::string::npos)
            base.push_back(line + "\n");
    }
    const std::string warning =
        std::string(": cannot read mods/tessaloam: ") + std::strerror(EIO) + "\n";

    const std::vector<long> reads =
        readsOf({TESSALOAM, "nodes"}, "mods/tessaloam", logs.path + "/r");
    const std::string definitions = shippedDefinitions();
    // Every read but the one that finds the end fills the whole buffer.
    ASSERT_EQ(reads.size(), (definitions.size() + 15) / 16 + 1);
    for (std::size_t i = 0; i < reads.size(); i++) {
        const std::string what = "read " + std::to_string(i + 1) + " of the mod";
        const std::string log = logs.path + "/" + what;
        const Result result =
            runReading({TESSALOAM, "nodes"}, log, "read:" + std::to_string(reads[i]) + ":5");
        EXPECT_TRUE(readFailed(log, reads[i], "mods/tessaloam")) << what << ": the fault missed";
        EXPECT_EQ(result.status, 0) << what;
        EXPECT_EQ(result.err, "tessaloam" + warning) << what;
        const std::string before = definitions.substr(0, i * 16);
        const auto kept = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
        std::string expected;
        for (std::size_t k = 0; k < kept; k++)
            expected += base[k];
        expected += std::to_string(kept) + "\tlater:stone\t#010203\n";
        EXPECT_EQ(result.out, expected) << what;
    }

    // What check saw of a mod cut short is its lines before the error, not a last line that
    // lacks its newline.
    {
        TempDir checkDir;
        makeWorkingDir(shippedDefinitions());
        writeFile("game/mods", "tessaloam\nlater\n");
        std::string later;
        for (int i = 0; i < 10; i++)
            later += "n" + std::to_string(i) + " #010203\n";
        writeFile("mods/later", later);
        ASSERT_EQ(run({TESSALOAM, "check"}).status, 0);
        const std::vector<long> checkReads =
            readsOf({TESSALOAM, "check"}, "mods/later", logs.path + "/check record");
        ASSERT_GE(checkReads.size(), 3u);
        for (std::size_t i = 0; i + 1 < checkReads.size(); i++) {
            const std::string what = "check, read " + std::to_string(i + 1) + " of a mod";
            const Result result = runReading({TESSALOAM, "check"}, logs.path + "/" + what,
                                             "read:" + std::to_string(checkReads[i]) + ":5");
            EXPECT_EQ(result.status, 1) << what;
            EXPECT_EQ(result.err, std::string("tessaloam: cannot read mods/later: ") +
                                      std::strerror(EIO) + "\n")
                << what;
            EXPECT_EQ(result.out, "") << what;
        }
    }

    // Each program goes on: worldgen writes the world of the nodes it kept, check and the viewer
    // carry on, the viewer as far as the display it lacks here.
    ASSERT_EQ(runAtClock({WORLDGEN}, FIXED_CLOCK, 1000000000).status, 0);
    const auto world = snapshot("world");
    writeFile("world/map", "earlier map");
    const struct {
        std::vector<std::string> argv;
        int status;
        const char* err; // the start of standard error, after the program's name
    } programs[] = {
        {{WORLDGEN}, 0, ""},
        {{TESSALOAM, "generate", "--seed", "1000000000"}, 0, ""},
        {{TESSALOAM, "check"}, 1, ""},
        {{VIEWER}, 1, "freeglut"},
    };
    for (const auto& program : programs) {
        const std::string name = program.argv[0].substr(program.argv[0].rfind('/') + 1);
        const std::vector<long> ordinals =
            readsOf(program.argv, "mods/tessaloam", logs.path + "/record " + name);
        ASSERT_FALSE(ordinals.empty()) << name;
        const std::string log = logs.path + "/fault " + name;
        const Result result =
            runReading(program.argv, log, "read:" + std::to_string(ordinals.back()) + ":5");
        EXPECT_TRUE(readFailed(log, ordinals.back(), "mods/tessaloam")) << name;
        EXPECT_EQ(result.status, program.status) << name << ": " << result.err;
        const std::string prefix =
            (name == "worldgen" || name == "viewer" ? name : "tessaloam") + warning + program.err;
        EXPECT_EQ(result.err.compare(0, prefix.size(), prefix), 0) << name << ": " << result.err;
        if (program.status == 0) {
            EXPECT_EQ(result.err, prefix) << name;
            // generate's world is worldgen's, with its entry in a history beside it.
            auto written = snapshot("world");
            if (name == "tessaloam") {
                EXPECT_EQ(written.erase("history"), 1u) << name;
            }
            EXPECT_EQ(written, world) << name;
        }
    }
}

// A base mod cut short before its first line leaves the world's names undefined because of the
// read error, and the message that stops the run says so; the world stays as it was.
TEST_F(WritesTest, ABaseModCutShortIsWhyTheWorldsNamesAreMissing) {
    TempDir caseDir;
    makeWorkingDir(shippedDefinitions());
    ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "3"}).status, 0);
    const std::string eio = std::strerror(EIO);
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{WORLDGEN},
          std::vector<std::string>{TESSALOAM, "generate", "--seed", "7"}}) {
        const std::string name = argv[0].substr(argv[0].rfind('/') + 1);
        const std::vector<long> reads = readsOf(argv, "mods/tessaloam", logs.path + "/r " + name);
        ASSERT_FALSE(reads.empty()) << name;
        const auto before = snapshot();
        const std::string log = logs.path + "/f " + name;
        const Result result = runReading(argv, log, "read:" + std::to_string(reads[0]) + ":5");
        EXPECT_TRUE(readFailed(log, reads[0], "mods/tessaloam")) << name;
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_EQ(result.err, name + ": cannot read mods/tessaloam: " + eio + "\n" + name +
                                  ": mods define neither tessaloam:air nor tessaloam:unknown, "
                                  "since mods/tessaloam cannot be read: " +
                                  eio + "\n")
            << name;
        EXPECT_EQ(snapshot(), before) << name;
    }
}

// Once the registry is full nothing more could be kept, so the programs read no further: not the
// rest of the mod that filled it, nor the rest of the list, nor the mods it names.
TEST_F(WritesTest, AFullRegistryEndsTheReading) {
    TempDir caseDir;
    makeWorkingDir(shippedDefinitions());
    std::string full;
    for (int i = 0; i < 1000; i++)
        full += "n" + std::to_string(i) + " #010203\n";
    std::string beyond;
    for (int i = 0; i < 2000; i++)
        beyond += "more #010203\n";
    writeFile("mods/big", full + beyond);
    writeFile("mods/more", beyond);
    // The base mod first, for the names worldgen needs.
    std::string list = "tessaloam\nbig\n";
    for (int i = 0; i < 500; i++)
        list += "more\n";
    writeFile("game/mods", list);
    const std::string root = realPath(".");
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{TESSALOAM, "nodes"}, std::vector<std::string>{WORLDGEN}}) {
        const std::string name = argv[0].substr(argv[0].rfind('/') + 1);
        const std::string log = logs.path + "/" + name;
        const Result result = runReading(argv, log);
        EXPECT_EQ(result.status, 0) << name << ": " << result.err;
        long listReads = 0, bigReads = 0, moreOpens = 0;
        for (const Entry& entry : readLog(log)) {
            listReads += entry.function == "read" && entry.file == root + "/game/mods";
            bigReads += entry.function == "read" && entry.file == root + "/mods/big";
            moreOpens += entry.function == "open" && entry.file == root + "/mods/more";
        }
        // Reads of 16 bytes: the first of the list holds both lines.
        EXPECT_EQ(listReads, 1) << name;
        EXPECT_LE(bigReads, static_cast<long>(full.size() / 16 + 1)) << name;
        EXPECT_EQ(moreOpens, 0) << name;
    }
}

} // namespace

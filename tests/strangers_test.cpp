// A working directory from someone else, as an archive unpacks it: its links and its record of a
// commit are the sender's. No program writes over a file outside it that holds something else,
// nor over a file that the programs read or own, whatever was decided before the write.
#include "support.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void makeLink(const std::string& target, const std::string& path) {
    if (symlink(target.c_str(), path.c_str()) != 0)
        throw std::runtime_error("symlink " + path + ": " + std::strerror(errno));
}

std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr)
        throw std::runtime_error("realpath " + path + ": " + std::strerror(errno));
    return resolved;
}

// A home directory with a working directory in it, "work", which is the working directory while
// the object lives: what lies beside "work" is outside it.
class Home {
  public:
    Home() {
        if (mkdir("work", 0755) != 0 || chdir("work") != 0)
            throw std::runtime_error(std::string("work: ") + std::strerror(errno));
        makeWorkingDir(shippedDefinitions());
    }
    ~Home() {
        if (chdir("..") != 0)
            std::abort();
    }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;

    // Where a file of the home is, as the messages name it.
    std::string at(const std::string& name) const { return path + "/" + name; }
    // The whole home, the working directory included.
    std::map<std::string, std::string> tree() const { return snapshot(".."); }

  private:
    TempDir home;
    const std::string path = realPath(home.path);
};

const std::vector<std::string> WRITERS[] = {{WORLDGEN}, {TESSALOAM, "generate", "--seed", "3"}};

std::string programOf(const std::vector<std::string>& argv) {
    return argv[0].substr(argv[0].rfind('/') + 1);
}

std::string willNotWrite(const std::string& name, const std::string& target,
                         const std::string& holds) {
    return "will not write " + name + ": it leads to " + target + ", which " + holds +
           "; remove the link to make a new world";
}

// The history is appended in place: a link at its name is refused by tessaloam generate whatever
// it leads to, before anything is written, and check says so; worldgen, which writes no
// history, goes on.
TEST(StrangersTest, ALinkedHistoryIsNeverAppendedTo) {
    const struct {
        const char* what;
        const char* contents; // nullptr: the link leads to nothing
    } cases[] = {
        {"a history", "tessaloam history\nworld 0 0000000000000000\n"},
        {"an empty file", ""},
        {"nothing", nullptr},
    };
    const std::string refusal = "will not write world/history: it is a symbolic link, and a "
                                "history is appended in place; remove the link, or put the file "
                                "it leads to in its place";
    for (const auto& c : cases) {
        Home home;
        if (c.contents != nullptr)
            writeFile("../history", c.contents);
        makeLink("../../history", "world/history");
        const auto before = home.tree();
        const Result generated = run({TESSALOAM, "generate", "--seed", "3"});
        EXPECT_EQ(generated.status, 1) << c.what;
        EXPECT_EQ(generated.err, "tessaloam: " + refusal + "\n") << c.what;
        EXPECT_EQ(home.tree(), before) << c.what;
        const Result checked = run({TESSALOAM, "check"});
        EXPECT_NE(checked.out.find("world/history: warning: tessaloam generate and tessaloam "
                                   "serve " +
                                   refusal + "\n"),
                  std::string::npos)
            << c.what << ": " << checked.out;
        const Result generatedByWorldgen = run({WORLDGEN});
        EXPECT_EQ(generatedByWorldgen.status, 0) << c.what << ": " << generatedByWorldgen.err;
        EXPECT_EQ(c.contents != nullptr ? readFile("../history") : "",
                  c.contents != nullptr ? c.contents : "")
            << c.what;
    }
}

// A world file that is a link out of the working directory is replaced only where the file it
// leads to is missing, empty or of its kind; else worldgen and generate write nothing, and check
// says it the same way.
TEST(StrangersTest, ALinkOutIsFollowedOnlyToASeedAMapOrNothing) {
    const struct {
        const char* file;
        const char* contents; // nullptr: missing
        const char* holds;    // nullptr: written
    } cases[] = {
        {"world/seed", nullptr, nullptr},
        {"world/seed", "", nullptr},
        {"world/seed", "7", nullptr},
        {"world/seed", "-2147483648\n", nullptr},
        {"world/seed", "123456789012345678901234567890", nullptr},
        {"world/seed", "export PS1='$ '\n", "holds something else (text)"},
        {"world/seed", "7\n\n", "holds something else (text)"},
        {"world/seed", "-", "holds something else (text)"},
        {"world/seed", "7 8", "holds something else (text)"},
        {"world/seed", "\n7", "holds something else (text)"},
        {"world/seed", "7\x01", "holds something else (data)"},
        {"world/map", nullptr, nullptr},
        {"world/map", "", nullptr},
        {"world/map", "1 2 \n-3 4 \n", nullptr},
        {"world/map", "5", nullptr},
        {"world/map", "1  -2\n\n3", nullptr},
        {"world/map", "PATH=/bin\n", "holds something else (text)"},
        {"world/map", "1 2\r\n", "holds something else (text)"},
        {"world/map", "1 - 2\n", "holds something else (text)"},
        {"world/map", "1-2\n", "holds something else (text)"},
        {"world/map", "1\t2\n", "holds something else (text)"},
        {"world/map", "1 2 -", "holds something else (text)"},
        {"world/map", "1 \x7f", "holds something else (data)"},
    };
    for (const auto& c : cases) {
        for (const std::vector<std::string>& writer : WRITERS) {
            const std::string what =
                programOf(writer) + ", " + c.file + " to " +
                (c.contents ? "\"" + std::string(c.contents) + "\"" : "nothing");
            Home home;
            const std::string name = std::string(c.file).substr(6);
            if (c.contents != nullptr)
                writeFile("../" + name, c.contents);
            makeLink("../../" + name, c.file);
            const auto before = home.tree();
            const std::string log = "/tmp/tessaloam-strangers-log." + std::to_string(getpid());
            const Result result =
                run(writer, {std::string("LD_PRELOAD=") + FAULTS, "TESSALOAM_FAULT_LOG=" + log});
            const std::string calls = fileExists(log) ? readFile(log) : "";
            std::remove(log.c_str());
            if (c.holds != nullptr) {
                const std::string refusal = willNotWrite(c.file, home.at(name), c.holds);
                EXPECT_EQ(result.status, 1) << what;
                EXPECT_EQ(result.err, programOf(writer) + ": " + refusal + "\n") << what;
                EXPECT_EQ(home.tree(), before) << what;
                // Refused before anything is written, not only put back.
                EXPECT_EQ(calls.find("\tw\t" + home.at("")), std::string::npos) << what << ":\n"
                                                                                << calls;
                const Result checked = run({TESSALOAM, "check"});
                EXPECT_EQ(checked.status, 1) << what;
                const std::string writers = name == "map"
                                                ? "worldgen, tessaloam generate and tessaloam serve"
                                                : "worldgen and tessaloam generate";
                EXPECT_NE(checked.out.find(std::string(c.file) + ": warning: " + writers + " " +
                                           refusal + "\n"),
                          std::string::npos)
                    << what << ": " << checked.out;
            } else {
                EXPECT_EQ(result.status, 0) << what << ": " << result.err;
                EXPECT_EQ(result.err, "") << what;
                EXPECT_EQ(readFile(c.file), readFile("../" + name)) << what;
                if (writer.size() > 1 && name == "seed") {
                    EXPECT_EQ(readFile("../seed"), "3") << what;
                }
                EXPECT_EQ(listDir(".."), (std::set<std::string>{"work", name})) << what;
            }
        }
    }
}

// The rule is judged on the whole path: world/ itself a link to a directory elsewhere leads its
// files there, and a text named map there is no more a world's than a link's target would be.
TEST(StrangersTest, AWorldDirectoryThatIsALinkIsJudgedAsALinkedFile) {
    const struct {
        const char* file;
        const char* contents;
        const char* holds; // nullptr: written
    } cases[] = {
        {"map", "1 2 \n", nullptr},
        {"map", "", nullptr},
        {"map", "my notes\n", "holds something else (text)"},
        {"seed", "7", nullptr},
        {"seed", "#!/bin/sh\n", "holds something else (text)"},
    };
    for (const auto& c : cases) {
        for (const std::vector<std::string>& writer : WRITERS) {
            const std::string what = programOf(writer) + ", " + c.file + " \"" + c.contents + "\"";
            Home home;
            ASSERT_EQ(mkdir("../elsewhere", 0755), 0);
            ASSERT_EQ(rmdir("world"), 0) << std::strerror(errno);
            makeLink("../elsewhere", "world");
            writeFile(std::string("../elsewhere/") + c.file, c.contents);
            const auto before = home.tree();
            const Result result = run(writer);
            if (c.holds != nullptr) {
                EXPECT_EQ(result.status, 1) << what;
                EXPECT_EQ(result.err,
                          programOf(writer) + ": " +
                              willNotWrite(std::string("world/") + c.file,
                                           home.at(std::string("elsewhere/") + c.file), c.holds) +
                              "\n")
                    << what;
                EXPECT_EQ(home.tree(), before) << what;
            } else {
                EXPECT_EQ(result.status, 0) << what << ": " << result.err;
                // tessaloam generate keeps its history with the world it wrote; worldgen none.
                std::set<std::string> written{"map", "seed"};
                if (programOf(writer) == "tessaloam")
                    written.insert("history");
                EXPECT_EQ(listDir("../elsewhere"), written) << what;
            }
        }
    }
}

// What no rename could replace rightly is no world file either: a FIFO or a device outside is
// left as it is.
TEST(StrangersTest, ALinkOutToAFileThatIsNotRegularIsNotFollowed) {
    for (const std::vector<std::string>& writer : WRITERS) {
        Home home;
        ASSERT_EQ(mkfifo("../fifo", 0644), 0);
        makeLink("../../fifo", "world/map");
        // Not read, which would wait for a writer.
        const auto before = snapshot();
        const Result result = run(writer);
        EXPECT_EQ(result.status, 1) << writer[0];
        EXPECT_EQ(result.err,
                  programOf(writer) + ": " +
                      willNotWrite("world/map", home.at("fifo"), "is not a regular file") + "\n");
        EXPECT_EQ(snapshot(), before) << writer[0];
        EXPECT_EQ(listDir(".."), (std::set<std::string>{"fifo", "work"})) << writer[0];
        struct stat info;
        EXPECT_EQ(lstat("../fifo", &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
}

// check names a world file that leads out of the working directory, and where, as a note: no
// problem in itself. One that leads to a place inside it is not worth a line.
TEST(StrangersTest, CheckNotesAWorldThatLeadsOutOfTheWorkingDirectory) {
    Home home;
    ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "5"}).status, 0);
    ASSERT_EQ(std::rename("world/map", "../map"), 0);
    ASSERT_EQ(mkdir("store", 0755), 0);
    ASSERT_EQ(std::rename("world/seed", "store/seed"), 0);
    makeLink("../../map", "world/map");
    makeLink("../store/seed", "world/seed");
    Result result = run({TESSALOAM, "check"});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out,
              "world/map: note: leads to " + home.at("map") + ", outside the working directory\n");
    // Through a chain, and in colour as GCC gives its notes.
    ASSERT_EQ(std::remove("world/seed"), 0);
    ASSERT_EQ(std::rename("store/seed", "../seed"), 0);
    makeLink(home.at("link"), "world/seed");
    makeLink("seed", "../link");
    result = run({TESSALOAM, "check", "--color=always"});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out, "\033[1mworld/seed:\033[0m \033[1;36mnote:\033[0m leads to " +
                              home.at("seed") +
                              ", outside the working directory\n"
                              "\033[1mworld/map:\033[0m \033[1;36mnote:\033[0m leads to " +
                              home.at("map") + ", outside the working directory\n");
    EXPECT_EQ(result.err, "");
}

// A world file linked to the working directory itself ("world/map -> ../map"): what a stopped
// run left beside the target is named from there, as the user would name it.
TEST(StrangersTest, CheckNamesALeftoverBesideATargetInTheWorkingDirectory) {
    Home home;
    ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "5"}).status, 0);
    ASSERT_EQ(std::rename("world/map", "map"), 0);
    makeLink("../map", "world/map");
    writeFile(".map.Ab3dE9.tmp", "0 1 2\n");
    const Result result = run({TESSALOAM, "check"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out.rfind("./.map.Ab3dE9.tmp: warning: ", 0), 0u) << result.out;
    EXPECT_EQ(result.err, "");
}

// The inode of the file that holds the given path now.
std::string inodeOf(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        throw std::runtime_error("lstat " + path + ": " + std::strerror(errno));
    return std::to_string(info.st_ino);
}

std::string record(const std::vector<std::string>& fields) {
    std::string text;
    for (const std::string& field : fields)
        text += field + '\0';
    return text;
}

// A record finishes only the files that its finishing run writes: world/seed and world/map, or
// the files their links lead to now. Another, a header that is not the record's, or a temporary
// file that is not the one the run wrote: worldgen and generate touch nothing, and check says
// why the same way.
TEST(StrangersTest, ARecordIsFinishedOnlyForTheFilesOfTheWorld) {
    const std::string header = "tessaloam commit 1";
    const std::string foreign =
        ", which is not world/seed, world/map, world/edits or world/history nor a file that their "
        "links lead to";
    const std::string refuse =
        ": worldgen, tessaloam generate and tessaloam serve refuse to run until it is removed (rm "
        "world/.commit)";
    const struct {
        const char* what;
        // Makes the record and what it names; the home is the working directory's parent.
        std::string (*make)(const Home& home);
        std::string reason;    // after "cannot finish world/.commit: "; PATH is the home's
        std::string checkSays; // after "world/.commit: warning: "
    } cases[] = {
        {"a file of another user",
         [](const Home& home) {
             writeFile("../.canary.aaaaaa.tmp", "theirs");
             writeFile("../canary", "mine");
             return record({"tessaloam commit 1", home.at(".canary.aaaaaa.tmp"), home.at("canary"),
                            inodeOf("../.canary.aaaaaa.tmp")});
         },
         "it names PATH/canary" + foreign +
             "; look at it, and remove it (rm world/.commit) to go on",
         "names PATH/canary" + foreign + refuse},
        {"the mod list",
         [](const Home&) {
             writeFile("game/.mods.aaaaaa.tmp", "theirs\n");
             return record({"tessaloam commit 1", "game/.mods.aaaaaa.tmp", "game/mods",
                            inodeOf("game/.mods.aaaaaa.tmp")});
         },
         "it names game/mods" + foreign + "; look at it, and remove it (rm world/.commit) to go on",
         "names game/mods" + foreign + refuse},
        {"a mod, after the world",
         [](const Home&) {
             writeFile("world/.seed.aaaaaa.tmp", "4");
             writeFile("mods/.tessaloam.bbbbbb.tmp", "air #000000\n");
             return record({"tessaloam commit 1", "world/.seed.aaaaaa.tmp", "world/seed",
                            inodeOf("world/.seed.aaaaaa.tmp"), "mods/.tessaloam.bbbbbb.tmp",
                            "mods/tessaloam", inodeOf("mods/.tessaloam.bbbbbb.tmp")});
         },
         "it names mods/tessaloam" + foreign +
             "; look at it, and remove it (rm world/.commit) to go on",
         "names mods/tessaloam" + foreign + refuse},
        {"the file a link led to once",
         [](const Home&) {
             writeFile("../.map.aaaaaa.tmp", "1 \n");
             return record({"tessaloam commit 1", "../.map.aaaaaa.tmp", "../map",
                            inodeOf("../.map.aaaaaa.tmp")});
         },
         "it names ../map" + foreign + "; look at it, and remove it (rm world/.commit) to go on",
         "names ../map" + foreign + refuse},
        {"another header",
         [](const Home&) {
             writeFile("world/.seed.aaaaaa.tmp", "4");
             const std::string text = record({"tessaloam commit 2", "world/.seed.aaaaaa.tmp",
                                              "world/seed", inodeOf("world/.seed.aaaaaa.tmp")});
             // Else check would name it as a leftover too.
             (void)std::remove("world/.seed.aaaaaa.tmp");
             return text;
         },
         "it is not a record of a commit; look at it, and remove it to go on",
         "is not a record of a commit that worldgen or tessaloam generate can finish: both "
         "refuse to run until it is removed"},
        {"a header alone", [](const Home&) { return record({"tessaloam commit 1"}); },
         "it is not a record of a commit; look at it, and remove it to go on",
         "is not a record of a commit that worldgen or tessaloam generate can finish: both "
         "refuse to run until it is removed"},
        {"a temporary file of another inode",
         [](const Home&) {
             writeFile("world/.seed.aaaaaa.tmp", "4");
             const std::string text = record({"tessaloam commit 1", "world/.seed.aaaaaa.tmp",
                                              "world/seed", inodeOf("world/.seed.aaaaaa.tmp")});
             writeFile("world/other", "4");
             if (std::rename("world/other", "world/.seed.aaaaaa.tmp") != 0)
                 throw std::runtime_error("rename");
             return text;
         },
         "world/.seed.aaaaaa.tmp, the new world/seed, is not the file that the stopped run "
         "wrote; remove world/.commit to keep the files as they are",
         "a run of worldgen or tessaloam generate was stopped while it replaced world/seed: the "
         "new world/seed, world/.seed.aaaaaa.tmp, is not the file that the stopped run wrote; "
         "worldgen and tessaloam generate refuse to run until this record is removed, which "
         "keeps the files as they are"},
        // Renamed into place, it would make world/map a link for the next writer to write through.
        {"a staged file that is a link",
         [](const Home&) {
             writeFile("../canary", "mine");
             if (symlink("../../canary", "world/.map.aaaaaa.tmp") != 0)
                 throw std::runtime_error("symlink");
             return record({"tessaloam commit 1", "world/.map.aaaaaa.tmp", "world/map",
                            inodeOf("world/.map.aaaaaa.tmp")});
         },
         "world/.map.aaaaaa.tmp, the new world/map, is not the file that the stopped run "
         "wrote; remove world/.commit to keep the files as they are",
         "a stroke being saved was stopped while it replaced world/map: the new world/map, "
         "world/.map.aaaaaa.tmp, is not the file that the stopped run wrote; worldgen and "
         "tessaloam generate refuse to run until this record is removed, which keeps the files as "
         "they are"},
    };
    for (const auto& c : cases) {
        for (const std::vector<std::string>& writer : WRITERS) {
            const std::string what = std::string(c.what) + ", " + programOf(writer);
            Home home;
            ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "5"}).status, 0);
            const std::string text = c.make(home);
            // The record is written after the files, which a record of another inode changes.
            writeFile("world/.commit", text);
            auto fill = [&](std::string line) {
                for (auto at = line.find("PATH"); at != std::string::npos; at = line.find("PATH"))
                    line.replace(at, 4, home.at("").substr(0, home.at("").size() - 1));
                return line;
            };
            const auto before = home.tree();
            const Result result = run(writer);
            EXPECT_EQ(result.status, 1) << what;
            EXPECT_EQ(result.err,
                      programOf(writer) + ": cannot finish world/.commit: " + fill(c.reason) + "\n")
                << what;
            EXPECT_EQ(home.tree(), before) << what;
            const Result checked = run({TESSALOAM, "check"});
            EXPECT_EQ(checked.status, 1) << what;
            EXPECT_EQ(checked.out, "world/.commit: warning: " + fill(c.checkSays) + "\n") << what;
        }
    }
}

// The file that world/map leads to now is one that the run writes: a record of it is finished.
TEST(StrangersTest, ARecordOfTheFileALinkLeadsToIsFinished) {
    Home home;
    ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "5"}).status, 0);
    ASSERT_EQ(mkdir("store", 0755), 0);
    ASSERT_EQ(std::rename("world/map", "store/map"), 0);
    makeLink("../store/map", "world/map");
    writeFile("store/.map.aaaaaa.tmp", "1 2 \n");
    writeFile("world/.commit", record({"tessaloam commit 1", "store/.map.aaaaaa.tmp", "store/map",
                                       inodeOf("store/.map.aaaaaa.tmp")}));
    const Result result = run({TESSALOAM, "generate"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(listDir("store"), std::set<std::string>{"map"});
    EXPECT_EQ(listDir("world"), (std::set<std::string>{"history", "map", "seed"}));
    EXPECT_EQ(readFile("world/seed"), "5");
}

// render refuses every file that the mod list leads to, in mods/ or not, and the names that the
// programs own: the record of a commit, and any staged name, which the next writer removes.
TEST(StrangersTest, RenderWritesOverNoFileTheProgramsReadOrOwn) {
    const std::string own = "; name another FILE";
    const std::string listed = "it is the definitions of the mod ../extra, which game/mods lists";
    const std::string staged =
        "it is a name that the programs write a file under before they move it into place, and "
        "remove";
    const std::string record =
        "it is the record of a commit that worldgen and tessaloam generate leave when they are "
        "stopped";
    const struct {
        std::vector<std::string> args;
        void (*make)();
        std::string refusal;
    } cases[] = {
        {{"render", "--force", "extra"},
         [] { writeFile("extra", "stone #808080\n"); },
         "will not write a PNG over extra: " + listed + own},
        {{"render", "extra.html"},
         [] {
             writeFile("extra.html", "");
             writeFile("game/mods", "tessaloam\n../extra.html\n");
         },
         "will not write a page over extra.html: it is the definitions of the mod ../extra.html, "
         "which game/mods lists" +
             own},
        {{"render", "-f", "out.png"},
         [] {
             writeFile("extra", "");
             makeLink("extra", "out.png");
         },
         "will not write a PNG over out.png: " + listed + own},
        {{"render", "extra"},
         [] {},
         "will not write a PNG to extra: it would be the definitions of the mod ../extra, which "
         "game/mods lists" +
             own},
        {{"render", "world/.commit"},
         [] {},
         "will not write a PNG to world/.commit: " + record + own},
        {{"render", "-f", "world/../world/.commit"},
         [] { writeFile("world/.commit", "whatever a stopped run left"); },
         "will not write a PNG to world/../world/.commit: " + record + own},
        {{"render", "record.png"},
         [] { makeLink("world/.commit", "record.png"); },
         "will not write a PNG to record.png: " + record + own},
        {{"render", "world/.map.keepme.tmp"},
         [] {},
         "will not write a PNG to world/.map.keepme.tmp: " + staged + own},
        {{"render", "-f", "out/.pic.png.AbC123.tmp"},
         [] {
             mkdir("out", 0755);
             writeFile("out/.pic.png.AbC123.tmp", "");
         },
         "will not write a PNG to out/.pic.png.AbC123.tmp: " + staged + own},
        {{"render", "--format=html", "page"},
         [] { makeLink(".page.html.abcdef.tmp", "page"); },
         "will not write a page to page: " + staged + own},
    };
    for (const auto& c : cases) {
        const std::string what = shown(c.args);
        TempDir caseDir;
        makeWorkingDir(shippedDefinitions());
        writeFile("game/mods", "tessaloam\n../extra\n");
        ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "5"}).status, 0);
        c.make();
        const auto before = snapshot();
        const std::string log = "/tmp/tessaloam-strangers-log." + std::to_string(getpid());
        const Result result = run(
            tessaloam(c.args), {std::string("LD_PRELOAD=") + FAULTS, "TESSALOAM_FAULT_LOG=" + log});
        const std::string calls = fileExists(log) ? readFile(log) : "";
        std::remove(log.c_str());
        EXPECT_EQ(result.status, 1) << what;
        EXPECT_EQ(result.err, "tessaloam: " + c.refusal + "\n") << what;
        EXPECT_EQ(snapshot(), before) << what;
        // Refused before anything is staged, not only put back.
        EXPECT_EQ(calls.find("\tw\t" + realPath(".")), std::string::npos) << what << ":\n" << calls;
    }
}

struct Call {
    std::string function;
    long ordinal;
    std::string file;
};

std::vector<Call> callsOf(const std::string& log) {
    std::vector<Call> calls;
    std::istringstream lines(readFile(log));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        calls.push_back(
            {fields.at(0), std::stol(fields.at(1)), fields.size() > 5 ? fields[5] : fields.at(4)});
    }
    return calls;
}

// The ordinal of the first call of function on file (for a rename, the file it moves onto).
long ordinalOf(const std::vector<Call>& calls, const std::string& function,
               const std::string& file) {
    for (const Call& call : calls) {
        if (call.function == function && call.file == file)
            return call.ordinal;
    }
    throw std::runtime_error("no " + function + " of " + file);
}

// A tree without the files that a run stages, which it removes when it ends.
std::map<std::string, std::string> withoutStaged(std::map<std::string, std::string> tree) {
    for (auto file = tree.begin(); file != tree.end();) {
        const std::string name = file->first.substr(file->first.rfind('/') + 1);
        const bool staged = name == ".commit" || (name[0] == '.' && name.size() > 4 &&
                                                  name.compare(name.size() - 4, 4, ".tmp") == 0);
        file = staged ? tree.erase(file) : std::next(file);
    }
    return tree;
}

// Runs argv under the fault shim, which stops the process after the given call; meanwhile
// changes the files, then lets it go on.
Result runChangingAfter(const std::vector<std::string>& argv, const std::string& call,
                        const std::function<void()>& change, const std::string& faults = "") {
    const std::string err = "/tmp/tessaloam-strangers." + std::to_string(getpid());
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        setenv("LD_PRELOAD", FAULTS, 1);
        setenv(
            "TESSALOAM_FAULTS",
            (call + ":0:" + std::to_string(SIGSTOP) + (faults.empty() ? "" : "," + faults)).c_str(),
            1);
        const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status;
    if (waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) {
        waitpid(pid, nullptr, 0);
        throw std::runtime_error("the run did not stop at " + call);
    }
    change();
    kill(pid, SIGCONT);
    waitpid(pid, &status, 0);
    Result result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = readFile(err);
    std::remove(err.c_str());
    return result;
}

// What render writes over is decided on the file that is really replaced when it is replaced:
// a link put in the picture's place while the world loads, or the picture's name made the mod
// list's while the picture is written, changes nothing.
TEST(StrangersTest, RenderDecidesOnTheFileItReallyReplaces) {
    const struct {
        const char* what;
        const char* stopAfter; // the call, by its function and the file in the working directory
        void (*change)();
        std::string err;
        std::string picture = "out.png";
        std::string faults = ""; // more, for the shim
    } cases[] = {
        {"a link to the mod list put where the picture goes", "close world/map",
         [] { makeLink("game/mods", "out.png"); },
         "will not write a PNG over out.png: it is the mod list; name another FILE"},
        {"a link into mods/ put where the picture goes", "close world/map",
         [] { makeLink("mods/new", "out.png"); },
         "will not write a PNG to out.png: it would be in mods/, with the mods' definitions; name "
         "another FILE"},
        {"the picture's name made the mod list's", "fsync .out.png",
         [] { ASSERT_EQ(link("game/mods", "out.png"), 0); },
         "will not write a PNG over out.png: it is the mod list; name another FILE"},
        {"the picture's name made the world's", "fsync .out.png",
         [] { ASSERT_EQ(link("world/map", "out.png"), 0); },
         "will not write a PNG over out.png: it is the world; name another FILE"},
        {"the picture's name made a text's", "fsync .out.png",
         [] { writeFile("out.png", "mine\n"); },
         "will not write a PNG over out.png: it holds something else (text); use --force to "
         "replace it"},
        // Where no exchange can be made, the look comes just before the rename.
        {"the same where names cannot be exchanged", "fsync .out.png",
         [] { writeFile("out.png", "mine\n"); },
         "will not write a PNG over out.png: it holds something else (text); use --force to "
         "replace it",
         "out.png", "rename:1:22"},
        {"the picture's directory moved into mods/", "fsync out/.pic.png",
         [] {
             ASSERT_EQ(std::rename("out", "mods/out"), 0);
             makeLink("mods/out", "out");
         },
         "will not write a PNG to out/pic.png: it would be in mods/, with the mods' definitions; "
         "name another FILE",
         "out/pic.png"},
    };
    for (const auto& c : cases) {
        TempDir caseDir;
        ASSERT_EQ(mkdir("work", 0755), 0);
        ASSERT_EQ(chdir("work"), 0);
        makeWorkingDir(shippedDefinitions());
        ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "5"}).status, 0);
        ASSERT_EQ(mkdir("out", 0755), 0);
        const std::string root = realPath(".");
        const std::string log = realPath("..") + "/calls";
        ASSERT_EQ(run({TESSALOAM, "render", c.picture},
                      {std::string("LD_PRELOAD=") + FAULTS, "TESSALOAM_FAULT_LOG=" + log})
                      .status,
                  0);
        std::remove(c.picture.c_str());
        const std::string stop = c.stopAfter;
        const std::string function = stop.substr(0, stop.find(' '));
        const std::string file = root + "/" + stop.substr(stop.find(' ') + 1);
        long ordinal = 0;
        for (const Call& call : callsOf(log)) {
            if (ordinal == 0 && call.function == function &&
                call.file.compare(0, file.size(), file) == 0)
                ordinal = call.ordinal;
        }
        ASSERT_GT(ordinal, 0) << c.what;
        std::remove(log.c_str());
        std::map<std::string, std::string> changed;
        const Result result = runChangingAfter(
            {TESSALOAM, "render", c.picture}, function + ":" + std::to_string(ordinal),
            [&] {
                c.change();
                changed = withoutStaged(snapshot());
            },
            c.faults);
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.err, "tessaloam: " + c.err + "\n") << c.what;
        EXPECT_EQ(snapshot(), changed) << c.what;
        ASSERT_EQ(chdir(".."), 0);
    }
}

// The same of worldgen: a world file that a link leads to is looked at once more on what the
// commit replaced, and a world taken back is the earlier one.
TEST(StrangersTest, WorldgenDecidesOnTheFileItReallyReplaces) {
    TempDir caseDir;
    ASSERT_EQ(mkdir("work", 0755), 0);
    ASSERT_EQ(chdir("work"), 0);
    makeWorkingDir(shippedDefinitions());
    ASSERT_EQ(run({TESSALOAM, "generate", "--seed", "5"}).status, 0);
    ASSERT_EQ(std::rename("world/map", "../map"), 0);
    makeLink("../../map", "world/map");
    const std::string root = realPath(".");
    const std::string log = realPath("..") + "/calls";
    ASSERT_EQ(
        run({WORLDGEN}, {std::string("LD_PRELOAD=") + FAULTS, "TESSALOAM_FAULT_LOG=" + log}).status,
        0);
    const long recorded = ordinalOf(callsOf(log), "rename", root + "/world/.commit");
    std::remove(log.c_str());
    std::map<std::string, std::string> changed;
    const Result result =
        runChangingAfter({WORLDGEN}, "rename:" + std::to_string(recorded + 1), [&] {
            writeFile("../text", "PATH=/bin\n");
            ASSERT_EQ(std::rename("../text", "../map"), 0);
            changed = withoutStaged(snapshot(".."));
        });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "worldgen: " +
                              willNotWrite("world/map", realPath("..") + "/map",
                                           "holds something else (text)") +
                              "\n");
    EXPECT_EQ(snapshot(".."), changed);
    ASSERT_EQ(chdir(".."), 0);
}

} // namespace
